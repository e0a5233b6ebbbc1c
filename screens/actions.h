// The actions behind list rows that the game library builds.
#pragma once
#include <string>

#include "ui/action.h"

class ListItem;
struct EmuInfo;

// A row of a game list: a game of a system or custom emulator, or one of its sub-folders.
class EmuAction : public Action {
  public:
    EmuAction(EmuInfo* emu, const std::string& label, const std::string& romPath,
              const std::string& imgPath, int winType, bool detail, int isDir);

    // A folder row opens the sub-folder's list window and returns 0.
    int dowork(const std::string& name) override;
    int showDetail(ListItem* item, int index) override;
    bool canFavourite() override { return !isDir; }

    EmuInfo* emu;         // an element of builtinSystems or customEmulators (borrowed)
    std::string imgPath;  // thumbnail path, may be empty
    std::string romPath;
    std::string label;    // the title shown for the row
    bool detail;          // whether showDetail opens the detail page
    int isDir;            // 1 for a folder row, 0 for a game
    std::string dirName;  // a folder row's folder name, set by the row's creator
};
