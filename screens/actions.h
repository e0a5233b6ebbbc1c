// The actions behind list rows that the game library builds.
#pragma once
#include <memory>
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

struct AppInfo;
class ListMenu;

// A row of the apps, favourites or recent lists that starts an app.
class AppAction : public Action {
  public:
    AppAction(AppInfo* app, bool detail, int winType);
    int dowork(const std::string& name) override;
    int showDetail(ListItem* item, int index) override;
    bool canFavourite() override { return true; }

    AppInfo* app;  // an element of the apps list (borrowed)
    bool detail;   // whether showDetail opens the detail page
};

// A popup row acting on the whole list of the window that opened the popup.
class MenuAction : public Action {
  public:
    MenuAction(ListMenu* menu, int winType) : Action(winType), menu(menu) {}
    ListMenu* menu;  // borrowed
};

// Removes the favourites file and empties the list: 1.
class ClearFavoriteAction : public MenuAction {
  public:
    using MenuAction::MenuAction;
    int dowork(const std::string& name) override;
};

// Empties the recent list, its file and the list: 1.
class ClearRecentAction : public MenuAction {
  public:
    using MenuAction::MenuAction;
    int dowork(const std::string& name) override;
};

// A popup row acting on the row the popup was opened on.
class MenuItemAction : public Action {
  public:
    MenuItemAction(ListItem* item, int winType) : Action(winType), item(item) {}
    ListItem* item;  // borrowed
};

// Appends the row's game or app to the favourites and marks the row: 1.
class AddFavoriteAction : public MenuItemAction {
  public:
    using MenuItemAction::MenuItemAction;
    int dowork(const std::string& name) override;
};

// Marks the row removed; the favourites window drops it and rewrites the file: 1.
class RemoveFavoriteAction : public MenuItemAction {
  public:
    using MenuItemAction::MenuItemAction;
    int dowork(const std::string& name) override;
};

// The keyboard's search key: opens the results of one list for the typed text over the
// keyboard, which stays below them (-1).
class SearchAction : public Action {
  public:
    SearchAction(int winType, EmuInfo* emu) : Action(-1), winType(winType), emu(emu) {}
    int dowork(const std::string& text) override;
    int winType;
    EmuInfo* emu;  // null for lists without an emulator
};

// The same over every list: the global search results (-1).
class GlobalSearchAction : public Action {
  public:
    GlobalSearchAction() : Action(-1) {}
    int dowork(const std::string& text) override;
};

// Queues the search keyboard of a list and closes the popup: 4.
class PopupSearchIME : public Action {
  public:
    PopupSearchIME(int winType, EmuInfo* emu) : Action(-1), winType(winType), emu(emu) {}
    int dowork(const std::string& name) override;
    int winType;
    EmuInfo* emu;
};

// Queues a confirmation dialog that runs onOk, and closes the popup: 4. The action is owned
// until the dialog takes it.
class PopupDialogAction : public Action {
  public:
    PopupDialogAction(int titleId, int textId, Action* onOk)
        : Action(-1), titleId(titleId), textId(textId), onOk(onOk) {}
    int dowork(const std::string& name) override;
    int titleId;
    int textId;
    std::unique_ptr<Action> onOk;
};

// Queues a progress dialog that runs the job once on its worker, and closes the popup: 4. The
// job is owned until the dialog takes it.
class PopupProgressAction : public Action {
  public:
    PopupProgressAction(int textId, GeneralAction* job) : Action(-1), textId(textId), job(job) {}
    int dowork(const std::string& name) override;
    int textId;
    std::unique_ptr<GeneralAction> job;
};
