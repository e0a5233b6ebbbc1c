// The actions behind list rows that the game library builds.
#pragma once
#include <string>

#include "ui/action.h"

class ListItem;
class ListMenu;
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

// ---- Search and favourites: the keyboard's actions and the favourite rows of the popups.

// Opens the result window of a search in one system's list (the keyboard stays below it).
class SearchAction : public Action {
  public:
    SearchAction(int listType, EmuInfo* emu) : Action(-1), listType(listType), emu(emu) {}
    // Pushes the result window; -1, so that the keyboard stays open below it.
    int dowork(const std::string& text) override;

    int listType;  // the type of the list searched
    EmuInfo* emu;  // null for lists without an emulator (borrowed)
};

// Opens the global search results of the typed text.
class GlobalSearchAction : public Action {
  public:
    GlobalSearchAction() : Action(-1) {}
    int dowork(const std::string& text) override;
};

// The popup row "Search": queues a keyboard whose search key runs a new SearchAction.
class PopupSearchIME : public Action {
  public:
    PopupSearchIME(int listType, EmuInfo* emu) : Action(-1), listType(listType), emu(emu) {}
    // Returns 4: the popup closes and the keyboard shows next.
    int dowork(const std::string& name) override;

    int listType;  // the type of the list searched
    EmuInfo* emu;
};

// A popup action on the list of the window it was opened over (borrowed).
class MenuAction : public Action {
  public:
    MenuAction(ListMenu* menu, int winType) : Action(winType), menu(menu) {}
    ListMenu* menu;
};

// A popup action on the row the popup was opened on (borrowed).
class MenuItemAction : public Action {
  public:
    MenuItemAction(ListItem* item, int winType) : Action(winType), item(item) {}
    ListItem* item;
};

// Removes the favourites file and empties the favourites list; 1.
class ClearFavoriteAction : public MenuAction {
  public:
    using MenuAction::MenuAction;
    int dowork(const std::string& name) override;
};

// Empties the recent list, its file and its window's list; 1.
class ClearRecentAction : public MenuAction {
  public:
    using MenuAction::MenuAction;
    int dowork(const std::string& name) override;
};

// Appends the row to the favourites file and marks it; 1. The type is the list's: 3 apps, 5..14
// a built-in system, 24 a custom emulator.
class AddFavoriteAction : public MenuItemAction {
  public:
    using MenuItemAction::MenuItemAction;
    int dowork(const std::string& name) override;
};

// Marks the favourites row removed; the window drops it and rewrites the file when it closes; 1.
class RemoveFavoriteAction : public MenuItemAction {
  public:
    using MenuItemAction::MenuItemAction;
    int dowork(const std::string& name) override;
};
