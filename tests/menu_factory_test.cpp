/*
 * Checks that each window type number is turned into the right kind of menu, and that slow builds
 * run behind a busy screen that is gone again afterwards. Most tests lay out a fake card under the
 * fixture's root, ask for a menu, and compare its rows and the text logged to stdout. Later tests
 * go through whole windows, to see which row is remembered per folder and what survives a save and
 * restore. The global tables for recent games, custom emulators and folder positions are shared
 * state, so they are swapped out before use and swapped back after.
 */
#include "screens/menu_factory.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/recent_list.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "runtime/storage.h"
#include "screens/actions.h"
#include "screens/file_browser.h"
#include "screens/game_detail.h"
#include "screens/icon_menu.h"
#include "screens/menu_window.h"
#include "screens/rom_list.h"
#include "tests/nav_fixture.h"

namespace {

// One expected carousel entry: the title id, the icon path shown on focus, and the window type
// that the entry opens.
struct Icon {
    int titleId;
    const char* focusIcon;
    int opens;
};

// The ASSERT lines leave only this helper, not the calling test. They come first because the loop
// dereferences the menu and indexes want by the menu's count, so a longer menu would read past the
// end of the vector.
void expectIcons(IconMenu* m, const std::vector<Icon>& want) {
    ASSERT_NE(nullptr, m);
    ASSERT_EQ((int)want.size(), m->count());
    for (int i = 0; i < m->count(); i++) {
        IconItem* it = m->iconAt(i);
        EXPECT_EQ(want[i].titleId, it->titleId) << i;
        EXPECT_EQ(want[i].focusIcon, it->focusIcon) << i;
        EXPECT_EQ(want[i].opens, it->windowType) << i;
        EXPECT_EQ("skin/mian-nav-bg-f.png", it->focusBg) << i;
        EXPECT_EQ("skin/mian-nav-bg-n.png", it->normalBg) << i;
        // A null data pointer means that the icon carries no emulator, unlike the custom emulator
        // icons, which point at their table entry.
        EXPECT_EQ(nullptr, it->data) << i;
    }
}

// Gives each test empty recent and custom emulator tables and freshly loaded built-in systems. A
// test may change these tables freely, but folderPositions is not covered and must be swapped by
// the test that uses it.
class MenuFactory : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        // The members start empty, so this swap both parks the real contents and leaves the global
        // list empty in one step.
        savedRecent.swap(recentList);
        savedEmus.swap(customEmulators);
        loadBuiltinSystems();
    }
    void TearDown() override {
        // The same swap again puts the parked contents back. Whatever the test added moves into
        // the member and is destroyed with the fixture.
        savedRecent.swap(recentList);
        savedEmus.swap(customEmulators);
        NavFixture::TearDown();
    }
    std::list<RecentItem> savedRecent;
    std::vector<EmuInfo> savedEmus;
};

// The order is the order in the carousel. Each entry reads title id, focus icon, opened type, so
// the first has title 1 and opens window type 2.
const std::vector<Icon> kMainWithoutRecent = {
    {1, "skin/nav-favorite-f.png", 2},  {105, "skin/nav-search-f.png", 27},
    {0, "skin/nav-simulator-f.png", 1}, {2, "skin/nav-game-f.png", 3},
    {19, "skin/nav-file-f.png", 4},     {15, "skin/nav-setting-f.png", 16},
};

TEST_F(MenuFactory, MainNavigationOffersPlaylistOnlyAfterAGame) {
    // createMenu returns a raw pointer that the caller has to delete, hence the unique_ptr around
    // each result.
    std::unique_ptr<ListMenu> m(createMenu(WT_MAIN, ".", ""));
    expectIcons(dynamic_cast<IconMenu*>(m.get()), kMainWithoutRecent);
    EXPECT_EQ(CAROUSEL_MODE, m->listMode());

    // One entry is enough to change the carousel. The menu is then built again, as the list is
    // looked at during the build.
    recentList.push_back(RecentItem{"Tetris", "", "/mnt/SDCARD/Roms/GB/Tetris.gb", "", 9});
    m.reset(createMenu(WT_MAIN, ".", ""));
    std::vector<Icon> withRecent = kMainWithoutRecent;
    // The playlist entry goes in front, so every other icon moves up by one place and the count
    // grows from six to seven.
    withRecent.insert(withRecent.begin(), {18, "skin/nav-playlist-f.png", 19});
    expectIcons(dynamic_cast<IconMenu*>(m.get()), withRecent);
}

// The opened types do not simply count up: the sixth icon opens 11 and the seventh 10, and
// likewise 13 comes before 14 but after 12. Position and type must therefore be checked together.
TEST_F(MenuFactory, SystemsCarouselListsTheTenSystemsThenTheCustomEmulators) {
    const std::vector<Icon> systems = {
        {3, "skin/nav-arcade-f.png", 5}, {4, "skin/nav-neo-f.png", 6},
        {5, "skin/nav-nes-f.png", 7},    {6, "skin/nav-sfc-f.png", 8},
        {7, "skin/nav-gbc-f.png", 9},    {8, "skin/nav-gba-f.png", 11},
        {9, "skin/nav-md-f.png", 10},    {11, "skin/nav-gg-f.png", 12},
        {13, "skin/nav-pce-f.png", 13},  {12, "skin/nav-ps-f.png", 14},
    };
    std::unique_ptr<ListMenu> m(createMenu(WT_SYSTEMS, ".", ""));
    expectIcons(dynamic_cast<IconMenu*>(m.get()), systems);

    for (const char* label : {"MAME", "Pico"}) {
        EmuInfo e;
        e.label = label;
        e.icon = std::string("/mnt/SDCARD/Emus/") + label + "/n.png";
        e.iconsel = std::string("/mnt/SDCARD/Emus/") + label + "/f.png";
        customEmulators.push_back(e);
    }
    // Built only after both emulators are in the vector. The icons keep pointers to its elements,
    // and a later push_back could move those elements and leave the pointers dangling.
    m.reset(createMenu(WT_SYSTEMS, ".", ""));
    IconMenu* icons = dynamic_cast<IconMenu*>(m.get());
    ASSERT_EQ(12, icons->count());
    for (int i = 0; i < 2; i++) {
        // The ten built-in systems take indexes 0 to 9, so the custom emulators sit at 10 and 11
        // in table order.
        IconItem* it = icons->iconAt(10 + i);
        EXPECT_EQ(customEmulators[i].label, it->label);
        EXPECT_STREQ(customEmulators[i].label.c_str(), it->text());
        // With no title id the shown text has to come from the label, which is why text() is
        // compared with it above.
        EXPECT_EQ(-1, it->titleId);
        EXPECT_EQ(customEmulators[i].iconsel, it->focusIcon);
        EXPECT_EQ(customEmulators[i].icon, it->normalIcon);
        EXPECT_EQ(24, it->windowType);
        // The icon borrows the table's element. ownsData must stay 0, or deleting the menu would
        // try to free memory that belongs to the vector.
        EXPECT_EQ(&customEmulators[i], it->data);
        EXPECT_EQ(0, it->ownsData);
    }
}

// The favourites, apps, files and recent lists are slow to build and get a busy screen, the
// others none.
TEST_F(MenuFactory, TypesWithoutTheirListYetGiveNone) {
    struct Case {
        int type;
        bool busyScreen;
    };
    const Case cases[] = {
        {-1, false}, {2, true},   {3, true},   {15, false}, {17, false}, {19, true},  {21, false},
        {22, false}, {24, false}, {26, false}, {27, false}, {28, false}, {99, false},
    };
    for (const Case& c : cases) {
        // The busy screen logs its type to stdout, so the captured text tells whether one was used
        // even when no menu comes back.
        testing::internal::CaptureStdout();
        std::unique_ptr<ListMenu> m(createMenu(c.type, ".", ""));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, m.get()) << c.type;
        EXPECT_EQ(0, scanProgress.busy.load()) << c.type;
        // The newline at the end of the searched text matters: without it, type 2 would also be
        // found in a line for type 21 or 27.
        EXPECT_EQ(c.busyScreen,
                  out.find("sdata->type is " + std::to_string(c.type) + "\n") != std::string::npos)
            << c.type;
    }
}

// FILE browses the card, or the second partition of a system card, behind the busy screen.
TEST_F(MenuFactory, FilesBrowseTheCardRoot) {
    // Both roots hold a file from the start, each with its own name, so the single row found shows
    // which root was browsed.
    root.write("/mnt/SDCARD/card.nes", "x");
    root.write("/mnt/P2EXT/second.nes", "x");
    // The plain card has to come first, because the second pass adds the partitions and the KERNEL
    // file to the same tree and nothing removes them.
    for (bool systemCard : {false, true}) {
        if (systemCard) {
            root.mkdir("/sys/block/mmcblk0/mmcblk0p1");
            root.mkdir("/sys/block/mmcblk0/mmcblk0p2");
            root.write("/mnt/SDCARD/KERNEL", "k");
        }
        testing::internal::CaptureStdout();
        std::unique_ptr<ListMenu> m(createMenu(WT_FILES, ".", ""));
        std::string out = testing::internal::GetCapturedStdout();
        auto* browser = dynamic_cast<FileBrowserMenu*>(m.get());
        ASSERT_NE(nullptr, browser) << systemCard;
        EXPECT_EQ(browser->dirCache().paths().front(),
                  root.at(systemCard ? "/mnt/P2EXT" : "/mnt/SDCARD"));
        ASSERT_EQ(1, browser->count()) << out;
        EXPECT_EQ(systemCard ? "second.nes" : "card.nes",
                  static_cast<ListItem*>(browser->getItem(0))->name);
        EXPECT_NE(std::string::npos, out.find("sdata->type is 4\n")) << out;
        EXPECT_EQ(0, scanProgress.busy.load());
    }
}

// Every built-in system lists its folder's games, built behind the busy screen with its counter.
TEST_F(MenuFactory, BuiltinSystemsGiveTheirGameLists) {
    root.write("/mnt/SDCARD/Roms/FC/Contra.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Hack.nes", "x");
    // Types 5 to 14 map to table indexes 0 to 9, so type 7 is entry 2, the system whose folder is
    // FC.
    for (int type = 5; type <= 14; type++) {
        testing::internal::CaptureStdout();
        std::unique_ptr<ListMenu> m(createMenu(type, ".", ""));
        std::string out = testing::internal::GetCapturedStdout();
        auto* list = dynamic_cast<DBCachedTextMenu*>(m.get());
        ASSERT_NE(nullptr, list) << type;
        EXPECT_EQ(&builtinSystems[type - 5], list->emu()) << type;
        EXPECT_EQ(type, list->winType());
        // Type 7 shows two rows, the file Contra.nes and the folder Hacks. The other systems have
        // no games here, yet still give a list with no rows rather than null.
        EXPECT_EQ(type == 7 ? 2 : 0, list->count()) << type;
        EXPECT_NE(std::string::npos, out.find("sdata->type is " + std::to_string(type) + "\n"))
            << type;
        EXPECT_EQ(0, scanProgress.busy.load()) << type;
    }
    testing::internal::CaptureStdout();
    // The path is relative to the system's own folder. Inside Hacks only Hack.nes is left, hence
    // one row.
    std::unique_ptr<ListMenu> sub(createMenu(7, "Hacks", ""));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(1, sub->count());
    EXPECT_EQ("Hacks", static_cast<DBCachedTextMenu*>(sub.get())->ppath());
}

TEST_F(MenuFactory, BuiltinSystemOutsideTheTableGivesNone) {
    // With an empty table, type 7 still works out to index 2, which is now out of range. The build
    // must report it and return null instead of reading the entry.
    builtinSystems.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, createMenu(7, ".", ""));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("default emu invalid index 2\n"));
    EXPECT_EQ(0, scanProgress.busy.load());
}

// A built-in list on a system card first mounts the second partition and reads its gamelists;
// a card without them still gets its list.
TEST_F(MenuFactory, BuiltinListOnASystemCardMountsTheSecondPartitionFirst) {
    // The first two fields set up the card, the last two say what the log must show: the mount
    // line, and the line for a missing platform list.
    struct Case {
        bool systemCard, platformList;
        bool mounted, failLine;
    };
    for (Case c : {Case{false, false, false, false}, Case{true, false, true, true},
                   Case{true, true, true, false}}) {
        // Clears what the previous case left, so that a system card or platform list does not leak
        // into the next one. The mounts file is simply written anew.
        for (const char* p : {"/sys", "/mnt", "/usr"}) root.remove(p);
        root.write("/proc/mounts", "/dev/mmcblk0p2 /mnt/P2EXT ext4 rw 0 0\n");
        if (c.systemCard) {
            root.mkdir("/sys/block/mmcblk0/mmcblk0p1");
            root.mkdir("/sys/block/mmcblk0/mmcblk0p2");
            root.write("/mnt/SDCARD/KERNEL", "k");
        }
        if (c.platformList) {
            root.mkdir("/mnt/P2EXT/games");
            root.write("/usr/quorin/res/oplatform.json",
                       R"({"list": [{"checkpath": "games", "mame": "xml/mame.xml"}]})");
        }
        // Loaded again for each case because the tree under the root has just been rebuilt.
        loadBuiltinSystems();
        testing::internal::CaptureStdout();
        std::unique_ptr<ListMenu> list(createMenu(7, ".", ""));
        std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(out);
        EXPECT_NE(nullptr, list);
        EXPECT_EQ(c.mounted, out.find("/mnt/P2EXT mounted\n") != std::string::npos);
        EXPECT_EQ(c.failLine, out.find("initOtherPlatformSDCardPath fail\n") != std::string::npos);
        EXPECT_NE(std::string::npos, out.find("sdata->type is 7\n")) << "the list is built";
        // The path in the platform list is joined to the partition's mount point, giving
        // /mnt/P2EXT/xml/mame.xml. Without a platform list the result is an empty string, not an
        // error.
        EXPECT_EQ(c.platformList ? root.at("/mnt/P2EXT/xml/mame.xml") : "", getP2EXTXmlPath(5));
        EXPECT_EQ(0, scanProgress.busy.load());
    }
}

TEST_F(MenuFactory, CustomEmulatorWithoutRomFolderGetsNoBusyScreen) {
    EmuInfo e;
    e.label = "Pico";
    testing::internal::CaptureStdout();
    // Neither a null emulator nor one without a ROM path gives a list. Both calls share one
    // capture with the valid call below, so the log can be checked for exactly one busy screen.
    EXPECT_EQ(nullptr, loadSystemList(nullptr, 24, "", ""));
    EXPECT_EQ(nullptr, loadSystemList(&e, 24, "", ""));
    e.rompath = root.at("/mnt/SDCARD/Roms/PICO");
    root.write("/mnt/SDCARD/Roms/PICO/sub/a.nes", "x");
    std::unique_ptr<ListMenu> list(loadSystemList(&e, 24, "sub", ""));
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, list->count());
    size_t first = out.find("sdata->type is 24\n");
    EXPECT_NE(std::string::npos, first) << "the emulator with a folder shows a busy screen";
    // Searching from one past the first hit finds a second busy screen, if there was one.
    EXPECT_EQ(std::string::npos, out.find("sdata->type is", first + 1)) << "the others do not";
    EXPECT_NE(std::string::npos, out.find("load files in " + e.rompath + " sub\n"));
    EXPECT_EQ(0, scanProgress.busy.load());
}

// Each folder of a custom emulator reopens on the row the player left it at; search results of
// its list open on that row too, but never replace it.
TEST_F(MenuFactory, CustomEmulatorListReopensOnTheRowLeft) {
    std::vector<FolderPosition> savedPositions;
    savedPositions.swap(folderPositions);
    EmuInfo e;
    e.label = "Pico";
    e.rompath = root.at("/mnt/SDCARD/Roms/PICO");
    // Numbers 10 to 21 all have two digits, so sorting by name and by number gives the same order.
    // Ten of the names contain "game1" and two do not, which makes the later search a real filter.
    for (int i = 0; i < 12; i++)
        root.write("/mnt/SDCARD/Roms/PICO/game" + std::to_string(10 + i) + ".p8", "x");
    root.write("/mnt/SDCARD/Roms/PICO/sub/a.p8", "x");
    root.write("/mnt/SDCARD/Roms/PICO/sub/b.p8", "x");
    // Opens the list, notes the row it opened on, moves down and leaves.
    // With inList, the player then searches inside the list and moves on its results.
    auto visit = [&](const std::string& ppath, const std::string& search, int moves,
                     const char* inList = nullptr) {
        // Each visit uses a new window, so the only thing that can carry a row from one visit to
        // the next is folderPositions.
        MenuWindow w(WT_CUSTOM_EMULATOR, &e);
        w.setPath(ppath);
        w.setSearchString(search);
        // Stays -1 if no menu was built, since the early return below leaves only the inner
        // lambda. The caller's comparison then fails without touching a null menu.
        int opened = -1;
        captured([&] {
            w.onShow();
            if (!w.menu()) return;
            opened = w.menu()->currentIndex();
            for (int i = 0; i < moves; i++) w.menu()->next();
            if (inList) {
                EXPECT_GT(w.menu()->search(inList), 0);
                EXPECT_EQ(inList, w.menu()->searchString());
                // Moves within the results, so that a row wrongly kept from them would differ from
                // the folder's own row.
                for (int i = 0; i < 2; i++) w.menu()->next();
            }
            w.onHide();
        });
        return opened;
    };
    EXPECT_EQ(0, visit("", "", 7));
    EXPECT_EQ(0, visit("sub", "", 1)) << "another folder has a place of its own";
    // The first visit opened on row 0 and moved down seven times, so the same folder now opens on
    // row 7, although the sub-folder was visited in between.
    EXPECT_EQ(7, visit("", "", 0));
    EXPECT_EQ(1, visit("sub", "", 0));
    EXPECT_EQ(7, visit("", "g", 2)) << "search results open on the folder's row";
    EXPECT_EQ(7, visit("", "", 0)) << "and leave the folder's row as it was";
    EXPECT_EQ(7, visit("", "", 0, "game1"));
    EXPECT_EQ(7, visit("", "", 0)) << "a search inside the list leaves the folder's row too";
    FolderPosition p;
    // A result of 0 means found. The key is the full folder path, the ROM path followed by the
    // sub-folder.
    EXPECT_EQ(0, getFolderPosition(folderPositions, e.rompath + "/sub", p));
    EXPECT_EQ(1, p.pos);
    // The top level is kept under the ROM folder itself, and with its page as well as its row.
    setFolderPosition(folderPositions, e.rompath, 9, 6, 10);
    {
        MenuWindow w(WT_CUSTOM_EMULATOR, &e);
        captured([&] { w.onShow(); });
        ASSERT_NE(nullptr, w.menu());
        EXPECT_EQ(9, w.menu()->currentIndex());
        EXPECT_EQ(6, w.menu()->pageStart());
        EXPECT_EQ(10, w.menu()->pageEnd());
        captured([&] { w.onHide(); });
    }
    ASSERT_EQ(0, getFolderPosition(folderPositions, e.rompath, p));
    // Showing and hiding the window without moving must write back the same row and page, not a
    // page worked out afresh.
    EXPECT_EQ((std::vector<int>{9, 6, 10}), (std::vector<int>{p.pos, p.start, p.end}));
    savedPositions.swap(folderPositions);
}

// A list inside a sub-folder comes back after a restart in that folder, on its row, whatever the
// length of the folder's name; the top level saves no folder.
TEST_F(MenuFactory, ASubFolderListComesBackInItsFolderOnItsRow) {
    root.mkdir("/tmp");
    for (const char* folder : {"C", "Hacks"})
        for (int i = 0; i < 4; i++)
            root.write("/mnt/SDCARD/Roms/FC/" + std::string(folder) + "/" + folder +
                           std::to_string(i) + ".nes",
                       "x");
    // These make the top level's third row a game: with the folders C and Hacks listed first, row
    // 2 is Top0.nes.
    for (int i = 0; i < 4; i++)
        root.write("/mnt/SDCARD/Roms/FC/Top" + std::to_string(i) + ".nes", "x");
    // The ROM path of the row at the cursor, once the list's worker has read it.
    auto romAtCursor = [](MenuWindow* w) -> std::string {
        ListMenu* list = w->menu();
        if (!list) return "no list";
        // Rows are filled in by a worker, so this polls up to 400 times with 5 ms between, about
        // two seconds, before giving up.
        for (int i = 0; i < 400 && !list->getItem(list->currentIndex()); i++) SDL_Delay(5);
        auto* row = static_cast<ListItem*>(list->getItem(list->currentIndex()));
        // The cast gives null for a row that does not start a game, such as a folder, and the
        // caller then gets "no game".
        auto* game = row ? dynamic_cast<EmuAction*>(row->theaction) : nullptr;
        return game ? game->romPath : "no game";
    };
    // Restoring needs a maker that turns saved entries into windows. It is a global setting, so it
    // is cleared again at the end.
    setRestoredWindowMaker(makeRestoredWindow);
    const struct {
        const char* ppath;
        const char* saved;  // the "ppath" written, null for none
    } cases[] = {{"C", "C"}, {"Hacks", "Hacks"}, {"", nullptr}, {".", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ppath '") + c.ppath + "'");
        auto* w = new MenuWindow(SYSTEM_FC, &builtinSystems[SYSTEM_FC - 5]);
        w->setPath(c.ppath);
        // From here the stack owns the window, and w is only borrowed until freeAllWindows.
        stack.emplace_back(w);
        captured([&] { w->onShow(); });
        ASSERT_NE(nullptr, w->menu());
        for (int i = 0; i < 2; i++) w->menu()->next();
        const std::string left = romAtCursor(w);
        // Without this check, a failed lookup before saving and another after restoring would both
        // give "no game" and compare equal.
        ASSERT_NE(std::string::npos, left.find(".nes")) << left;
        captured([&] { saveWindows(stack, "/tmp/state.json"); });
        cJSON* doc = cJSON_Parse(root.read("/tmp/state.json").c_str());
        cJSON* saved =
            cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "list"), 0), "ppath");
        // A missing key is turned into "(none)" first, because a std::string must not be built
        // from a null pointer. The text belongs to the document, so it is compared before the
        // document is deleted.
        EXPECT_EQ(std::string(c.saved ? c.saved : "(none)"),
                  std::string(saved ? saved->valuestring : "(none)"));
        cJSON_Delete(doc);
        // The old window has to go first, so that what comes back can only stem from the saved
        // file.
        captured([&] { freeAllWindows(stack); });

        int restored = 0;
        captured([&] { restored = restoreWindows(stack); });
        ASSERT_EQ(1, restored);
        auto* back = dynamic_cast<MenuWindow*>(stack.back().get());
        ASSERT_NE(nullptr, back);
        ASSERT_NE(nullptr, back->menu());
        EXPECT_EQ(2, back->menu()->currentIndex());
        EXPECT_EQ(left, romAtCursor(back)) << "the same game under the cursor";
        captured([&] { freeAllWindows(stack); });
    }
    setRestoredWindowMaker(nullptr);
}

// Only a custom emulator's list keeps a folder's row: a built-in system's sub-folder, opened with
// its system, reopens at its first row and leaves the table as it was.
TEST_F(MenuFactory, BuiltinFolderWindowsKeepNoFolderPosition) {
    std::vector<FolderPosition> savedPositions;
    savedPositions.swap(folderPositions);
    for (int i = 0; i < 8; i++)
        root.write("/mnt/SDCARD/Roms/FC/Hacks/Hack" + std::to_string(i) + ".nes", "x");
    EmuInfo* fc = &builtinSystems[7 - 5];
    // The first visit leaves the list on row 5. The second must open on row 0 again, which shows
    // that nothing was remembered.
    for (int visit = 0; visit < 2; visit++) {
        MenuWindow w(7, fc);
        w.setPath("Hacks");
        captured([&] {
            w.onShow();
            ASSERT_NE(nullptr, w.menu());
            EXPECT_EQ(8, w.menu()->count());
            EXPECT_EQ(0, w.menu()->currentIndex()) << visit;
            for (int i = 0; i < 5; i++) w.menu()->next();
            w.onHide();
        });
    }
    EXPECT_TRUE(folderPositions.empty());
    savedPositions.swap(folderPositions);
}

TEST_F(MenuFactory, ClearLoadArgsEmptiesEveryField) {
    LoadArgs a;
    a.type = 9;
    a.rompath = "x";
    a.label = "y";
    a.reserved = 3;
    // The function hands back its argument, and null passes straight through, as the last line
    // checks. All fields are set to other values first so that the clearing is visible.
    EXPECT_EQ(&a, clearLoadArgs(&a));
    EXPECT_EQ(0, a.type);
    EXPECT_EQ(nullptr, a.rompath);
    EXPECT_EQ(nullptr, a.label);
    EXPECT_EQ(0, a.reserved);
    EXPECT_EQ(nullptr, clearLoadArgs(nullptr));
}

// Keys pressed while the main thread builds a list must not act on the window beneath once the
// build is over; the workers' user events must still arrive.
TEST_F(MenuFactory, BusyScreenDropsKeysPressedDuringTheWork) {
    LoadArgs args;
    clearLoadArgs(&args);
    args.type = 7;
    bool sawBusy = false;
    runUnderBusyScreen(&args, [&] {
        // The flag must be 1 while the work runs and 0 once it has returned, so it is read from
        // inside the work.
        sawBusy = scanProgress.busy.load() == 1;
        press(key_right);
        press(key_a);
        // Placed between key presses, so that dropping the keys on both sides must leave this one
        // event in the queue.
        pushUserEvent(event_refresh);
        press(key_b);
        SDL_Delay(350);  // long enough for the busy screen to show
    });
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(0, scanProgress.busy.load());
    // SDL_PeepEvents does not gather new input itself, so pending input is pumped into the queue
    // first. The buffer has room for several events, so a key that survived would show in the
    // count.
    SDL_PumpEvents();
    SDL_Event ev[8];
    int n = SDL_PeepEvents(ev, 8, SDL_GETEVENT, SDL_ALLEVENTS);
    ASSERT_EQ(1, n);
    EXPECT_EQ(SDL_USEREVENT, ev[0].type);
    EXPECT_EQ(event_refresh, ev[0].user.code);
}

// B held down during the build and let go after it: the window the build opened must not take
// that release for a B of its own.
TEST_F(MenuFactory, AButtonPressedDuringTheWorkDoesNotActWhenLetGoAfterIt) {
    LoadArgs args;
    clearLoadArgs(&args);
    args.type = 7;
    SDL_Event down;
    memset(&down, 0, sizeof down);
    down.type = down.key.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = SDLK_LCTRL;
    // Only the press happens during the work. Its release is queued afterwards, when the busy
    // screen is already over.
    runUnderBusyScreen(&args, [&] { SDL_PushEvent(&down); });
    press(key_b);  // the release
    // Queued behind the release as a marker: if the release is swallowed, this is the first code
    // read. It also keeps waitKeyEvent from waiting on an empty queue.
    pushUserEvent(event_refresh);
    EXPECT_EQ(event_refresh, waitKeyEvent()) << "the release acted";
    // Only the one release is ignored. A complete press after it has to come through.
    press(key_b);
    EXPECT_EQ(key_b, waitKeyEvent()) << "a later B acts again";
}

TEST_F(MenuFactory, RootWindowIsTheMainCarouselWithTheLogo) {
    std::unique_ptr<QuorixWindow> w(makeRootWindow());
    MenuWindow* root = dynamic_cast<MenuWindow*>(w.get());
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(107, root->titleId());
    EXPECT_EQ(0, root->type());
    // The window has no menu until it is shown. The count of six below relies on the fixture
    // having emptied the recent list.
    root->onShow();
    ASSERT_NE(nullptr, dynamic_cast<IconMenu*>(root->menu()));
    EXPECT_EQ(6, root->menu()->count());
    root->onHide();
}

}  // namespace
