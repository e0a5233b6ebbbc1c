/*
 * Turns a window type into the list that window shows. createMenu looks the type up, the ten
 * built-in systems by range and the rest in a table, and calls the builder it finds, either
 * directly or while a second thread shows the busy screen. loadSystemList does the same for a
 * custom emulator, which its type alone cannot identify. Both threads use scanProgress, so for a
 * game list its counters are reset before the busy thread starts. The builders read the global
 * catalogues and show what has been loaded into them by then.
 */
#include "screens/menu_factory.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "library/catalogue.h"
#include "library/recent_list.h"
#include "library/systems.h"
#include "platform/root.h"
#include "runtime/storage.h"
#include "screens/file_browser.h"
#include "screens/hardware_test.h"
#include "screens/icon_menu.h"
#include "screens/info_pages.h"
#include "screens/player_lists.h"
#include "screens/rom_list.h"
#include "screens/settings_page.h"
#include "ui/keys.h"

namespace {

constexpr const char* kFocusPlate = "skin/mian-nav-bg-f.png";
constexpr const char* kNormalPlate = "skin/mian-nav-bg-n.png";

// One icon of the two carousels.
struct IconSpec {
    int titleId;            // UI text of the label and of the opened window's title
    const char* focusIcon;  // drawn when the icon is the current one
    const char* normalIcon;
    int opens;              // window type the icon opens
    bool needsRecentGames;  // shown only while the recent list is not empty
};

// With an empty recent list the first entry is skipped and six of the seven icons remain, so an
// icon's position in the carousel is not its index here.
const IconSpec kMainIcons[] = {
    {18, "skin/nav-playlist-f.png", "skin/nav-playlist-n.png", WT_RECENT, true},
    {1, "skin/nav-favorite-f.png", "skin/nav-favorite-n.png", WT_FAVOURITES, false},
    {105, "skin/nav-search-f.png", "skin/nav-search-n.png", WT_GLOBAL_SEARCH, false},
    {0, "skin/nav-simulator-f.png", "skin/nav-simulator-n.png", WT_SYSTEMS, false},
    {2, "skin/nav-game-f.png", "skin/nav-game-n.png", WT_APPS, false},
    {19, "skin/nav-file-f.png", "skin/nav-file-n.png", WT_FILES, false},
    {15, "skin/nav-setting-f.png", "skin/nav-setting-n.png", WT_SETTINGS, false},
};

// GBA comes before MD here, unlike the system-id order.
const IconSpec kSystemIcons[] = {
    {3, "skin/nav-arcade-f.png", "skin/nav-arcade-n.png", SYSTEM_ARCADE, false},
    {4, "skin/nav-neo-f.png", "skin/nav-neo-n.png", SYSTEM_NEOGEO, false},
    {5, "skin/nav-nes-f.png", "skin/nav-nes-n.png", SYSTEM_FC, false},
    {6, "skin/nav-sfc-f.png", "skin/nav-sfc-n.png", SYSTEM_SFC, false},
    {7, "skin/nav-gbc-f.png", "skin/nav-gbc-n.png", SYSTEM_GB, false},
    {8, "skin/nav-gba-f.png", "skin/nav-gba-n.png", SYSTEM_GBA, false},
    {9, "skin/nav-md-f.png", "skin/nav-md-n.png", SYSTEM_MD, false},
    {11, "skin/nav-gg-f.png", "skin/nav-gg-n.png", SYSTEM_MS, false},
    {13, "skin/nav-pce-f.png", "skin/nav-pce-n.png", SYSTEM_PCE, false},
    {12, "skin/nav-ps-f.png", "skin/nav-ps-n.png", SYSTEM_PS, false},
};

void addIcons(IconMenu* menu, const IconSpec* specs, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const IconSpec& s = specs[i];
        // Tested only while the carousel is being filled: a recent list that fills or empties
        // later changes nothing until the carousel is built again.
        if (s.needsRecentGames && recentList.empty()) continue;
        menu->addItem(new IconItem(s.titleId, s.focusIcon, kFocusPlate, s.normalIcon, kNormalPlate,
                                   s.opens, nullptr, 0));
    }
}

// The parameters are unnamed because nothing here depends on them; they are there to fit
// ListBuilder.
ListMenu* buildMainNavigation(int, const std::string&, const std::string&) {
    IconMenu* menu = new IconMenu();
    addIcons(menu, kMainIcons, sizeof kMainIcons / sizeof kMainIcons[0]);
    return menu;
}

ListMenu* buildSystemsCarousel(int, const std::string&, const std::string&) {
    IconMenu* menu = new IconMenu();
    addIcons(menu, kSystemIcons, sizeof kSystemIcons / sizeof kSystemIcons[0]);
    printf("game %d\n", (int)customEmulators.size());
    // Each icon gets the address of the catalogue's own entry, with ownsData 0 so that it does not
    // free it. The entries must therefore stay where they are while a carousel refers to them.
    for (EmuInfo& emu : customEmulators)
        menu->addItem(new IconItem(emu.label, emu.iconsel, kFocusPlate, emu.icon, kNormalPlate,
                                   WT_CUSTOM_EMULATOR, &emu, 0));
    return menu;
}

// A system card keeps its games on the second partition.
ListMenu* buildFileBrowser(int, const std::string&, const std::string&) {
    return new FileBrowserMenu(rootedPath(isSystemCard() ? "/mnt/P2EXT" : "/mnt/SDCARD"));
}

ListMenu* buildSettings(int, const std::string&, const std::string&) {
    return createSettingMenu();
}
ListMenu* buildDeviceInfo(int, const std::string&, const std::string&) {
    return new DeviceInfoMenu();
}
ListMenu* buildLanguages(int, const std::string&, const std::string&) {
    const std::vector<LanguageListItem>& list = getLanguageList();
    // A choice needs at least two languages; with fewer the result is null and the window gets no
    // list.
    return list.size() >= 2 ? new LanguageMenu(list) : nullptr;
}
ListMenu* buildThemes(int, const std::string&, const std::string&) {
    return new ThemeMenu();
}
ListMenu* buildHardwareTest(int, const std::string&, const std::string&) {
    return createHardwareTestMenu();
}

using ListBuilder = ListMenu* (*)(int type, const std::string& ppath, const std::string& search);

// Whether a type's list is built behind a busy screen.
enum class Busy {
    None,    // quick to build
    Plain,   // the busy screen without a counter
    System,  // a built-in system's folder: the busy screen with the scan counter
};

// What each window type hosts. A null builder gives no list (the window then reacts to B only);
// the favourites, apps, files, recent, ROM and settings lists plug in here.
struct MenuKind {
    int type;
    Busy busy;
    ListBuilder build;
};

ListMenu* buildFavourites(int, const std::string&, const std::string&) {
    return createFavouriteMenu(favouritesPath());
}

ListMenu* buildApps(int, const std::string&, const std::string&) {
    return createAppsMenu(apps);
}

ListMenu* buildRecentGames(int, const std::string&, const std::string&) {
    return createRecentMenu(recentList);
}

const MenuKind kMenuKinds[] = {
    {WT_MAIN, Busy::None, buildMainNavigation},
    {WT_SYSTEMS, Busy::None, buildSystemsCarousel},
    {WT_FAVOURITES, Busy::Plain, buildFavourites},
    {WT_APPS, Busy::Plain, buildApps},
    {WT_FILES, Busy::Plain, buildFileBrowser},
    {WT_RECENT, Busy::Plain, buildRecentGames},
    {WT_SETTINGS, Busy::None, buildSettings},
    {WT_DEVICE_INFO, Busy::None, buildDeviceInfo},
    {WT_HARDWARE_TEST, Busy::None, buildHardwareTest},
    {WT_LANGUAGES, Busy::None, buildLanguages},
    {WT_THEMES, Busy::None, buildThemes},
};

// A built-in system's game list.
ListMenu* buildRomList(int type, const std::string& ppath, const std::string& search) {
    // The type doubles as the index, so type 7 takes entry 2. Nothing is checked here, because
    // buildSystemList compares the index with the catalogue's size before it calls the builder.
    return create_rom_browser_menu(&builtinSystems[type - WT_FIRST_SYSTEM], type, ppath, search);
}
const ListBuilder kSystemListBuilder = buildRomList;
// A custom emulator's game list.
using EmulatorListBuilder = ListMenu* (*)(EmuInfo* emu, int type, const std::string& ppath,
                                          const std::string& search);
ListMenu* buildEmulatorList(EmuInfo* emu, int type, const std::string& ppath,
                            const std::string& search) {
    return create_rom_browser_menu(emu, type, ppath, search);
}
const EmulatorListBuilder kEmulatorListBuilder = buildEmulatorList;

const MenuKind* menuKind(int type) {
    // Tested first because kMenuKinds has no rows for 5 to 14. They share one entry, whose type of
    // 0 is not compared with anything.
    if (type >= WT_FIRST_SYSTEM && type <= WT_LAST_SYSTEM) {
        static const MenuKind system = {0, Busy::System, kSystemListBuilder};
        return &system;
    }
    for (const MenuKind& k : kMenuKinds)
        if (k.type == type) return &k;
    // WT_GLOBAL_SEARCH and WT_CUSTOM_EMULATOR end up here; MenuWindow::onShow makes their lists
    // without createMenu.
    return nullptr;
}

ListMenu* buildSystemList(const MenuKind& kind, int type, const std::string& ppath,
                          const std::string& search) {
    scanProgress.done = 0;
    // Raised before the partition is mounted, so every way out from here on has to end the busy
    // state.
    scanProgress.busy = 1;
    // A system card keeps its gamelists on the second partition.
    if (isSystemCard()) {
        mountP2EXT();
        // A result of 0 stands for failure. It is only logged, and the list is built all the same.
        if (initOtherPlatformSDCardPath() == 0) printf("initOtherPlatformSDCardPath fail\n");
    }
    // Type 5 gives index 0 and type 14 index 9. The cast would turn a type below 5 into a huge
    // number, so the one comparison covers both ends.
    size_t index = (size_t)(type - WT_FIRST_SYSTEM);
    if (index >= builtinSystems.size()) {
        printf("default emu invalid index %d\n", type - WT_FIRST_SYSTEM);
        // This way out skips runUnderBusyScreen and its endBusyWork, so the flag is lowered by
        // hand.
        scanProgress.busy = 0;
        return nullptr;
    }
    const EmuInfo& entry = builtinSystems[index];
    LoadArgs args;
    clearLoadArgs(&args);
    args.type = type;
    args.rompath = entry.rompath.c_str();
    args.label = systemLabel(type);
    scanProgress.total = 0;
    scanProgress.done = 0;
    ListMenu* list = nullptr;
    // The locals can be captured by reference because the work runs on this thread and the busy
    // thread is joined before the call returns.
    runUnderBusyScreen(&args, [&] {
        if (kind.build) list = kind.build(type, ppath, search);
    });
    return list;
}

// Removes the key events queued while the main thread was busy; other events stay.
void dropQueuedKeys() {
    // SDL_PeepEvents looks only at the queue, so waiting input is pumped into it first; otherwise
    // keys pressed during the work could still turn up later.
    SDL_PumpEvents();
    SDL_Event ev[16];
    int n;
    // Takes out up to 16 key events at a time until none match: 40 waiting events go in rounds of
    // 16, 16 and 8. An error gives -1 and ends the loop as well.
    while ((n = SDL_PeepEvents(ev, 16, SDL_GETEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK)) > 0)
        for (int i = 0; i < n; i++) noteDroppedEvent(ev[i]);
}

}  // namespace

LoadArgs* clearLoadArgs(LoadArgs* args) {
    if (args) *args = LoadArgs();
    return args;
}

void runUnderBusyScreen(LoadArgs* args, const std::function<void()>& work) {
    // Raised before the thread exists, so that the thread cannot start out with the flag still
    // down.
    scanProgress.busy = 1;
    SDL_Thread* thread = SDL_CreateThread(scanProgressThread, args);
    work();
    // Comes before the wait, since the busy thread is meant to last as long as the work does. If
    // no thread could be created, the work has run without a busy screen and there is nothing to
    // wait for.
    endBusyWork();
    if (thread) SDL_WaitThread(thread, nullptr);
    // Done last, so that keys pressed while the busy thread was ending are dropped too.
    dropQueuedKeys();
}

// Null comes back for a type without an entry, for a system index beyond the catalogue and when
// the builder itself gives none, so callers have to test the result.
ListMenu* createMenu(int type, const std::string& ppath, const std::string& search) {
    const MenuKind* kind = menuKind(type);
    if (!kind) return nullptr;
    switch (kind->busy) {
        case Busy::None:
            return kind->build ? kind->build(type, ppath, search) : nullptr;
        case Busy::System:
            return buildSystemList(*kind, type, ppath, search);
        case Busy::Plain:
            // The plain kinds carry on below the switch. They fill in the type alone, without a
            // label or folder.
            break;
    }
    LoadArgs args;
    clearLoadArgs(&args);
    args.type = type;
    ListMenu* list = nullptr;
    runUnderBusyScreen(&args, [&] {
        if (kind->build) list = kind->build(type, ppath, search);
    });
    return list;
}

ListMenu* loadSystemList(EmuInfo* emu, int type, const std::string& ppath,
                         const std::string& search) {
    scanProgress.done = 0;
    // Checked before any thread starts, so an emulator without a ROM folder never brings up the
    // busy screen.
    if (!emu || emu->rompath.empty()) return nullptr;
    printf("load files in %s %s\n", emu->rompath.c_str(), ppath.c_str());
    LoadArgs args;
    clearLoadArgs(&args);
    args.type = type;
    args.label = emu->label.c_str();
    scanProgress.total = 0;
    scanProgress.done = 0;
    ListMenu* list = nullptr;
    runUnderBusyScreen(&args, [&] { list = kEmulatorListBuilder(emu, type, ppath, search); });
    return list;
}
