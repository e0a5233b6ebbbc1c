/*
 * Carries out what a chosen list or popup row does, and opens the detail page of rows that have
 * one. Game and app rows start their program through the launch helpers, while folder, search and
 * detail paths build a window for windowStack. Popup rows act on a borrowed menu or item, or queue
 * a keyboard or dialog and pass it an action to run. The number dowork returns tells the caller
 * how to go on, so 0, 1, 4 and -1 are not interchangeable.
 */
#include "screens/actions.h"

#include <unistd.h>

#include <cstdio>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/launch.h"
#include "library/recent_list.h"
#include "runtime/files.h"
#include "screens/game_detail.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "screens/player_lists.h"
#include "ui/dialog.h"
#include "ui/ime_window.h"
#include "ui/list_menu.h"
#include "ui/text_menu.h"
#include "ui/window.h"

namespace {

constexpr int kDetailTitle = 84;   // "GAMEINFO"
constexpr int kSearchTitle = 105;  // "Search"

// The detail page slides in over a picture of the list as it is now.
int openDetailPage(GameDetailWindow* page) {
    // onShow and the snapshot come before the page joins the stack. Without a stack nothing would
    // take the page over, so it is deleted here and the caller gets -1.
    page->onShow();
    page->setSnapshot(backSurface);
    if (!windowStack) {
        delete page;
        return -1;
    }
    windowStack->emplace_back(page);
    return 0;
}

}  // namespace

EmuAction::EmuAction(EmuInfo* emu, const std::string& label, const std::string& romPath,
                     const std::string& imgPath, int winType, bool detail, int isDir)
    : Action(winType),
      emu(emu),
      imgPath(imgPath),
      romPath(romPath),
      label(label),
      detail(detail),
      isDir(isDir) {}

int EmuAction::dowork(const std::string& name) {
    // Folders are handled before the emulator check, so a sub-folder row opens even when emu is
    // null. The folder opened is dirName; name is only logged.
    if (isDir) {
        printf("load dir %s, %s\n", name.c_str(), dirName.c_str());
        MenuWindow* window = new MenuWindow(mWinType, emu);
        window->setPath(dirName);
        window->onShow();
        if (windowStack)
            windowStack->emplace_back(window);
        else
            delete window;
        return 0;
    }
    // The custom emulator branch dereferences emu, so a game row without one has to stop here.
    if (!emu) return -1;
    if (mWinType == WT_CUSTOM_EMULATOR)
        return launchWithEmulatorScript(label, *emu, romPath, imgPath, WT_CUSTOM_EMULATOR);
    if (mWinType == WT_GLOBAL_SEARCH) return launchSearchResult(label, emu, romPath, imgPath);
    return launchRom(label, romPath, imgPath, mWinType);
}

int EmuAction::showDetail(ListItem* item, int index) {
    if (!detail || isDir) return -1;
    auto* page = new GameDetailWindow(kDetailTitle, WT_DETAIL, label, emu ? emu->label : "",
                                      romPath, imgPath, index, mWinType, item && item->favourite);
    page->setEmulator(emu);
    return openDetailPage(page);
}

AppAction::AppAction(AppInfo* app, bool detail, int winType)
    : Action(winType), app(app), detail(detail) {}

int AppAction::dowork(const std::string&) {
    return app ? launchApp(*app, mWinType) : -1;
}

int AppAction::showDetail(ListItem* item, int index) {
    if (!detail || !app) return -1;
    return openDetailPage(
        new GameDetailWindow(kDetailTitle, WT_DETAIL, app->label, item ? item->name : app->label,
                             app->launch, app->iconsel, index, mWinType, item && item->favourite));
}

int ClearFavoriteAction::dowork(const std::string&) {
    const std::string path = favouritesPath();
    // The rows are cleared only once the file is really gone, so a failed removal leaves the list
    // as it was. sync flushes the deletion to storage before the popup closes. The result is 1
    // either way.
    if (pathExists(path) && removeFavouritesFile(path)) {
        if (menu) menu->clear();
        sync();
    }
    return 1;
}

int ClearRecentAction::dowork(const std::string&) {
    clearRecentList(&recentList);
    if (menu) menu->clear();
    return 1;
}

int AddFavoriteAction::dowork(const std::string&) {
    printf("add favorite\n");
    // Only rows of the apps, a system's or a custom emulator's list name what a favourite
    // holds; anything else is logged and writes nothing.
    if (!favouriteTypeOk(mWinType)) return 1;
    FavouritesAppend file;
    if (!file.open(favouritesPath())) return 1;
    Favourite f;
    if (!favouriteOfRow(item, mWinType, &f)) return 1;
    if (f.type != kAppFavouriteType)
        printf("add to favorite label %s, launch %s, type %d, rompath %s, imgpath %s\n",
               f.label.c_str(), f.launch.c_str(), f.type, f.rompath.c_str(), f.imgpath.c_str());
    // The row is marked only after its line was added to the file, so a failed write leaves it
    // unmarked.
    if (file.add(appendedFavouriteLine(f))) item->favourite = true;
    return 1;
}

int RemoveFavoriteAction::dowork(const std::string&) {
    if (item) item->removed = true;
    return 1;
}

int SearchAction::dowork(const std::string& text) {
    // The list's type comes from this class's own winType; the inherited mWinType is -1 here.
    MenuWindow* window = new MenuWindow(kSearchTitle, winType, emu);
    window->setSearchString(text);
    showAndPushWindow(window);
    return -1;
}

int GlobalSearchAction::dowork(const std::string& text) {
    MenuWindow* window = new MenuWindow(kSearchTitle, WT_GLOBAL_SEARCH, (EmuInfo*)nullptr);
    window->setSearchString(text);
    showAndPushWindow(window);
    return -1;
}

int PopupSearchIME::dowork(const std::string&) {
    queueWindow(new ImeWindow(kSearchTitle, new SearchAction(winType, emu), kSearchTitle));
    return 4;
}

int PopupDialogAction::dowork(const std::string&) {
    // release empties onOk, so the dialog becomes the only holder of the action.
    queueWindow(new DialogWindow(titleId, textId, onOk.release()));
    return 4;
}

int PopupProgressAction::dowork(const std::string&) {
    queueWindow(new ProgressDialog(textId, job.release()));
    return 4;
}
