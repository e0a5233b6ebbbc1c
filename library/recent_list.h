// The recent-games list.
#pragma once
#include <list>
#include <string>

// One game or app that was started.
struct RecentItem {
    std::string label;    // the name shown
    std::string launch;   // launch path: empty for built-in systems
    std::string rompath;  // empty for apps
    std::string imgpath;  // thumbnail, may be empty
    int type = 0;         // launch type: 5..14 built-in system, 24 custom emulator, 3 app
};

// Newest first.
extern std::list<RecentItem> recentList;

void loadRecentList();
void saveRecentList();
