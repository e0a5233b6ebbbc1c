/*
 * Builds action objects by hand, runs dowork or showDetail on them, and checks both the returned
 * code and what the call left behind. The effects show up in shared state: the window stack, the
 * pending windows, the recent list and files under the temporary root. Popup actions are expected
 * to queue a window and leave the stack alone, while detail and search actions push onto the stack
 * directly. The recent list and the deletion counter outlive a single test, so the fixture resets
 * them before each one.
 */
#include "screens/actions.h"

#include <gtest/gtest.h>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/recent_list.h"
#include "library/systems.h"
#include "screens/game_detail.h"
#include "screens/menu_window.h"
#include "tests/nav_fixture.h"
#include "ui/dialog.h"
#include "ui/ime_window.h"
#include "ui/text_menu.h"

namespace {

// Counts runs of the Tracked destructor, which is how a test sees whether an action is still owned
// by something.
int deleted = 0;

// An action that tells when it is deleted.
class Tracked : public Action {
  public:
    ~Tracked() override { deleted++; }
    int dowork(const std::string&) override { return 1; }
};

class ActionsTest : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        root.mkdir("/tmp");
        root.mkdir("/mnt/SDCARD/Roms/GBA");
        loadBuiltinSystems();
        recentList.clear();
        deleted = 0;
    }
    void TearDown() override {
        recentList.clear();
        NavFixture::TearDown();
    }
    std::string rom(const std::string& consolePath) const { return root.at(consolePath); }
};

TEST_F(ActionsTest, GameRowsLaunchByTheirListsType) {
    EmuInfo custom;
    custom.label = "NGP";
    custom.launch = rom("/mnt/SDCARD/Emus/NGP/launch.sh");
    struct Case {
        const char* name;
        EmuInfo* emu;
        int winType;
        std::string rom;
        int result;
        int recentType;  // 0: no entry
    };
    // Types 7 and 24 are recorded as they stand, but a search hit has list type 27 and is recorded
    // under another: 11 for the hit in the GBA folder, 24 for the one with a custom emulator. The
    // last hit gives -1 and must leave no entry.
    const Case cases[] = {
        {"a FC game", &builtinSystems[2], 7, rom("/mnt/SDCARD/Roms/FC/m.nes"), 3, 7},
        {"a custom emulator's game", &custom, 24, rom("/mnt/SDCARD/Roms/NGP/s.ngp"), 3, 24},
        {"a search hit under GBA", &builtinSystems[6], 27, rom("/mnt/SDCARD/Roms/GBA/p.gba"), 3,
         11},
        {"a search hit of a custom emulator", &custom, 27, rom("/mnt/SDCARD/Roms/NGP/s.ngp"), 3,
         24},
        {"a search hit in no system's folder", &builtinSystems[0], 27, rom("/elsewhere/x.bin"), -1,
         0},
    };
    for (const Case& c : cases) {
        // An entry left by the previous case would make the size and front checks below
        // meaningless.
        recentList.clear();
        EmuAction action(c.emu, "Game", c.rom, "", c.winType, true, 0);
        EXPECT_TRUE(action.canFavourite()) << c.name;
        EXPECT_EQ(c.result, action.dowork("Game")) << c.name;
        if (c.recentType) {
            // This has to stop the test on failure, because front() on an empty list is undefined.
            ASSERT_EQ(1u, recentList.size()) << c.name;
            EXPECT_EQ(c.recentType, recentList.front().type) << c.name;
        } else {
            EXPECT_TRUE(recentList.empty()) << c.name;
        }
    }
}

TEST_F(ActionsTest, DetailPagesOpenOnlyForRowsThatHaveThem) {
    // Neither of the first two rows has a page: this game passes false as the sixth argument, and
    // the folder below passes 1 as the last.
    EmuAction noDetail(&builtinSystems[2], "G", "/r/g.nes", "", 7, false, 0);
    ListItem row("G", nullptr, nullptr, false);
    EXPECT_EQ(-1, noDetail.showDetail(&row, 0));
    EmuAction folder(&builtinSystems[2], "Sub", "/r/Sub", "/r/Sub", 7, false, 1);
    EXPECT_FALSE(folder.canFavourite());
    EXPECT_EQ(-1, folder.showDetail(&row, 0));
    EXPECT_TRUE(stack.empty());

    // The favourite mark is set on the row, not on the action, so showDetail has to carry it from
    // there to the page.
    row.favourite = true;
    EmuAction game(&builtinSystems[2], "Mario", "/r/m.nes", "/i/m.png", 7, true, 0);
    EXPECT_EQ(0, game.showDetail(&row, 4));
    ASSERT_EQ(1u, stack.size());
    auto* page = dynamic_cast<GameDetailWindow*>(stack.back().get());
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(17, page->type());
    EXPECT_EQ(84, page->titleId());
    EXPECT_EQ("Mario", page->name());
    EXPECT_EQ(4, page->gameIndex());
    EXPECT_TRUE(page->favourite());

    AppInfo app{"Clock", "/a/i.png", "/a/is.png", root.at("/mnt/SDCARD/Apps/Clock/run.sh"), ""};
    AppAction withDetail(&app, true, 3);
    EXPECT_EQ(0, withDetail.showDetail(&row, 1));
    // back() now returns the app's page instead of the game's. For an app, the launch path fills
    // the page's ROM path and the selected icon its thumbnail.
    auto* appPage = dynamic_cast<GameDetailWindow*>(stack.back().get());
    ASSERT_NE(nullptr, appPage);
    EXPECT_EQ(app.launch, appPage->romPath());
    EXPECT_EQ("/a/is.png", appPage->thumbPath());
    AppAction without(&app, false, 3);
    EXPECT_EQ(-1, without.showDetail(&row, 1));
    // Running the app gives 3, the same code as a game launch, and puts the app at the front of
    // the recent list.
    EXPECT_EQ(3, withDetail.dowork("Clock"));
    EXPECT_EQ(app.launch, recentList.front().launch);
}

TEST_F(ActionsTest, PopupActionsQueueTheirWindowAndCloseThePopup) {
    PopupDialogAction dialog(79, 80, new Tracked);
    EXPECT_EQ(4, dialog.dowork(""));
    ASSERT_EQ(1u, pendingWindows.size());
    EXPECT_NE(nullptr, dynamic_cast<DialogWindow*>(pendingWindows.back().get()));
    EXPECT_EQ(0, deleted) << "the dialog owns the action now";
    // Discarding the queue destroys the dialog and the action it took over, so the counter moves
    // from 0 to 1.
    discardPendingWindows();
    EXPECT_EQ(1, deleted);
    {
        // dowork is not called here, so the popup action still owns the second Tracked and deletes
        // it at the closing brace, taking the count to 2.
        PopupDialogAction unused(79, 80, new Tracked);
    }
    EXPECT_EQ(2, deleted) << "an action never handed on is deleted with its popup row";

    PopupProgressAction progress(53, new GeneralAction(-1, donoting_action, nullptr));
    EXPECT_EQ(4, progress.dowork(""));
    EXPECT_NE(nullptr, dynamic_cast<ProgressDialog*>(pendingWindows.back().get()));
    PopupSearchIME search(7, &builtinSystems[2]);
    EXPECT_EQ(4, search.dowork(""));
    ASSERT_EQ(1u, pendingWindows.size()) << "a new queued window replaces the pending one";
    EXPECT_NE(nullptr, dynamic_cast<ImeWindow*>(pendingWindows.back().get()));
    EXPECT_TRUE(stack.empty()) << "popup actions show nothing themselves";
}

TEST_F(ActionsTest, TheSearchKeyOpensResultsOverTheKeyboard) {
    SearchAction search(26, nullptr);
    // The -1 does not mean failure here: the results window is pushed during the call and takes
    // its type, 26, from the action.
    EXPECT_EQ(-1, search.dowork("MARIO"));
    ASSERT_EQ(1u, stack.size());
    auto* results = dynamic_cast<MenuWindow*>(stack.back().get());
    ASSERT_NE(nullptr, results);
    EXPECT_EQ(105, results->titleId());
    EXPECT_EQ(26, results->type());
}

TEST_F(ActionsTest, ListActionsChangeTheirRowsAndFiles) {
    TextMenu menu(false, 5);
    menu.addItem(new ListItem("a", nullptr, nullptr, false));
    // The same action runs twice: first without a favourites file, where it returns 1 but keeps
    // the row, and again once AddFavoriteAction has written one.
    ClearFavoriteAction clearFavs(&menu, 2);
    EXPECT_EQ(1, clearFavs.dowork(""));
    EXPECT_EQ(1, menu.count()) << "no favourites file: the list stays";

    EmuAction game(&builtinSystems[2], "Mario", root.at("/mnt/SDCARD/Roms/FC/m.nes"), "", 7,
                   true, 0);
    ListItem row("Mario", nullptr, &game, false);
    AddFavoriteAction add(&row, 7);
    EXPECT_EQ(1, add.dowork(""));
    EXPECT_TRUE(row.favourite);
    std::vector<Favourite> favs;
    // Reading the file back proves that the favourite reached the disk and not just the row.
    ASSERT_EQ(FavouritesRead::Ok, readFavourites(favouritesPath(), favs));
    ASSERT_EQ(1u, favs.size());
    EXPECT_EQ("Mario", favs[0].label);
    EXPECT_EQ(game.romPath, favs[0].rompath);
    EXPECT_EQ(7, favs[0].type);

    // With a file present the menu is emptied, row "a" included although it was never made a
    // favourite, and the file goes too.
    EXPECT_EQ(1, clearFavs.dowork(""));
    EXPECT_EQ(0, menu.count());
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/favourite2.json"));

    // The favourites file is already gone at this point, yet the action still returns 1 and marks
    // the row.
    RemoveFavoriteAction remove(&row, 2);
    EXPECT_EQ(1, remove.dowork(""));
    EXPECT_TRUE(row.removed);

    // The menu was emptied above, so it needs a new row for the clearing to show.
    menu.addItem(new ListItem("b", nullptr, nullptr, false));
    Add2RecentList(&recentList, "b", "", "/r/b", "", 7, true);
    // Saving first gives the action a stored copy to remove as well as the list in memory.
    saveRecentList(&recentList);
    ClearRecentAction clearRecent(&menu, 19);
    EXPECT_EQ(1, clearRecent.dowork(""));
    EXPECT_TRUE(recentList.empty());
    EXPECT_EQ(0, menu.count());
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/recentlist.json"));
}

}  // namespace
