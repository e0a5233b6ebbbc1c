#include "screens/actions.h"

#include <cstdio>

#include "library/favourites.h"
#include "library/recent_list.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "screens/player_lists.h"
#include "ui/ime_window.h"
#include "ui/list_menu.h"
#include "ui/window.h"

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
    // Games start once launching is built.
    return -1;
}

int EmuAction::showDetail(ListItem*, int) {
    return -1;
}

// ---- Search and favourites

namespace {

constexpr int kSearchTitle = 105;  // "Search": the keyboard's title and its search key

void pushOrDrop(QuorixWindow* window) {
    if (windowStack)
        windowStack->emplace_back(window);
    else
        delete window;
}

}  // namespace

int SearchAction::dowork(const std::string& text) {
    MenuWindow* window = new MenuWindow(kSearchTitle, listType, emu);
    window->setSearchString(text);
    window->onShow();
    pushOrDrop(window);
    return -1;
}

int GlobalSearchAction::dowork(const std::string& text) {
    MenuWindow* window = new MenuWindow(kSearchTitle, WT_GLOBAL_SEARCH, (EmuInfo*)nullptr);
    window->setSearchString(text);
    window->onShow();
    pushOrDrop(window);
    return -1;
}

int PopupSearchIME::dowork(const std::string&) {
    queueWindow(new ImeWindow(kSearchTitle, new SearchAction(listType, emu), kSearchTitle));
    return RESULT_CLOSE_ANY;
}

int ClearFavoriteAction::dowork(const std::string&) {
    if (removeFavouritesFile(favouritesPath()) && menu) menu->clear();
    return 1;
}

int ClearRecentAction::dowork(const std::string&) {
    clearRecentList(&recentList);
    if (menu) menu->clear();
    return 1;
}

int AddFavoriteAction::dowork(const std::string&) {
    printf("add favorite\n");
    Favourite f;
    if (!favouriteOfRow(item, mWinType, &f)) return 1;
    printf("add to favorite label %s, launch %s, type %d, rompath %s, imgpath %s\n",
           f.label.c_str(), f.launch.c_str(), f.type, f.rompath.c_str(), f.imgpath.c_str());
    std::string line = appendedFavouriteLine(f);
    printf("%s\n", line.c_str());
    if (appendFavouriteLine(favouritesPath(), line)) item->favourite = true;
    return 1;
}

int RemoveFavoriteAction::dowork(const std::string&) {
    if (!item) {
        printf("remove favorite error: no row\n");
        return 1;
    }
    item->removed = true;
    return 1;
}
