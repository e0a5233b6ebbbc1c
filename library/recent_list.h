// The recent-games list: the last twenty games and apps started, newest first, kept in
// "/mnt/SDCARD/Roms/recentlist.json" between runs.
#pragma once
#include <cstddef>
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

constexpr size_t kRecentListMax = 20;

// Newest first.
extern std::list<RecentItem> recentList;

// Adds an entry at the front (or the back), first removing the same game (label, ROM path and
// type, when a ROM path is given, even an empty one) or the same app (added without one: label
// and launch path, among entries without a ROM path), and dropping one entry at the other end
// when the list is full. -1 without a list, label or launch path; otherwise 1.
int Add2RecentList(std::list<RecentItem>* list, const char* label, const char* launch,
                   const char* rompath, const char* imgpath, int type, bool front);
// Erases the first entry with the ROM path: 1, 0 when none matched, -1 without a list.
int removeRecentByRompath(std::list<RecentItem>* list, const char* rompath);
// Appends the file's entries, keeping the newest twenty; the file is read line by line (a NUL byte
// ending a line as a line feed does, a line longer than 8191 bytes skipped as it passes) until
// twenty entries are in or 4 MiB were looked at. The number of entries afterwards, or -1.
int loadRecentList(std::list<RecentItem>* list);
// Writes the file safely, leaving out an entry whose line is longer than the reader takes, so that
// what is written always loads again; 0.
int saveRecentList(std::list<RecentItem>* list);
// Empties the list and removes the file; 0.
int clearRecentList(std::list<RecentItem>* list);

// The file's one line for an entry, without its newline.
std::string recentItemLine(const RecentItem& item);
