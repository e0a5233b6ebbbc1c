// The saved window stack ("/tmp/state.json", from one run to the next) and the table of list
// positions per ROM folder ("/mnt/romwinidx.json").
#pragma once
#include <string>
#include <vector>

#include "ui/window.h"

struct FolderPosition {
    std::string rompath;  // a ROM folder, optionally followed by "/" and a sub-folder name
    int pos = 0;          // cursor row
    int start = 0;        // first row of the page
    int end = 0;          // last row of the page
};

// Newest first, one entry per folder, at most kFolderPositionsMax entries.
extern std::vector<FolderPosition> folderPositions;
constexpr size_t kFolderPositionsMax = 200;

extern const char* const kStateFile;
// Each restored window builds its list; the menus never open a stack half as deep.
constexpr int kRestoredWindowsMax = 16;
extern const char* const kFolderPositionFile;

// The windows that can be restored are built by the screens; they install the maker at start-up.
// It returns null for a type it cannot build.
using RestoredWindowMaker = QuorixWindow* (*)(int titleId, int type);
void setRestoredWindowMaker(RestoredWindowMaker maker);

// Writes the stack, bottom first, to the (console) path, leaving out floating windows (popups,
// notices, dialogs); nothing for an empty stack.
void saveWindows(WindowStack& stack, const char* path);
// Rebuilds and pushes the saved windows (never a floating one), the bottom kRestoredWindowsMax of
// them at most; the file is removed as soon as it is read, so that a window that fails while
// restoring is not restored again. The number of windows pushed.
int restoreWindows(WindowStack& stack);

// The key of a list's position: its ROM folder, followed by "/" and the sub-folder when the list
// shows one ("" and "." are the top level).
std::string folderPositionKey(const std::string& rompath, const std::string& ppath);
// Sets a folder's position and makes it the newest entry.
void setFolderPosition(std::vector<FolderPosition>& table, const std::string& key, int pos,
                       int start, int end);
// 0 and the record filled when the folder is in the table, else -1 and the record untouched.
int getFolderPosition(const std::vector<FolderPosition>& table, const std::string& key,
                      FolderPosition& out);
// Reads the position file into the table; the number of entries taken from it.
int loadFolderPositions(std::vector<FolderPosition>& table);
// Writes the table safely, dropping the oldest entries when it would not load again.
void saveFolderPositions(std::vector<FolderPosition>& table);
