/*
 * Drives the game detail page by queueing a key with press() and calling handleInput(), whose
 * result is -1 while the page stays, 1 when it is to close and 3 once a start command is written.
 * The page steps through the rows of the list window below it on the stack, which it looks up in
 * tick(), so a test that steps ticks first. Launch tests read the command from /tmp/cmd_to_run.sh
 * under the fixture's root and the new entry from recentList. Emulators, systems, apps and
 * languages are globals, which the tests that fill them set back or clear at their end.
 */
#include "screens/game_detail.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <climits>

#include "data/builtin_texts.h"
#include "library/catalogue.h"
#include "library/recent_list.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "tests/nav_fixture.h"
#include "ui/float_window.h"
#include "ui/lang.h"
#include "ui/text_menu.h"

namespace {

// Frames shown by the slide animations, counted by the callback below; SetUp zeroes it, so the
// totals a test expects start from 0.
int presents = 0;
void countPresent() {
    presents++;
}

// Sets up an FC emulator and builds rows and windows for the tests. The rows' actions are given
// the address of emu, so emu has to stay in place as long as they are in use.
class GameDetailTest : public NavFixture {
  protected:
    // The base class goes first, as root is used right after it. /tmp must exist under root before
    // a launch writes its command there, and recentList is global, so it is emptied for the tests
    // that expect exactly one entry.
    void SetUp() override {
        NavFixture::SetUp();
        presents = 0;
        emu.label = "FC";
        root.mkdir("/tmp");
        recentList.clear();
    }
    void TearDown() override {
        recentList.clear();
        NavFixture::TearDown();
    }
    // Paths follow from the name: "Gamma" gets /r/FC/Gamma.nes and /i/Gamma.png, which the
    // stepping test expects to find on the page. The favourite mark is set on the row, not on its
    // action.
    ListItem* game(const std::string& name, bool favourite = false) {
        auto* a =
            new EmuAction(&emu, name, "/r/FC/" + name + ".nes", "/i/" + name + ".png", 7, true, 0);
        auto* item = new ListItem(name.c_str(), nullptr, a, true);
        item->favourite = favourite;
        return item;
    }
    // Differs from a game row in the action's last argument, 1 instead of 0, and in dirName; its
    // path and its picture are both the folder itself.
    ListItem* folder(const std::string& name) {
        auto* a = new EmuAction(&emu, name, "/r/FC/" + name, "/r/FC/" + name, 7, false, 1);
        a->dirName = name;
        return new ListItem(name.c_str(), nullptr, a, true);
    }
    // A list window of rows under the page, and the page opened on row `at`.
    GameDetailWindow* openOver(std::vector<ListItem*> rows, int at) {
        // `at` must be an index into rows, which is not checked. The cursor is moved to the same
        // row as the page's index, since a step starts from there. The page gets a ROM path that
        // no row has and no picture, so a row's own path seen later can only have come from a
        // step.
        auto* menu = new TextMenu(false, 5);
        for (ListItem* r : rows) menu->addItem(r);
        for (int i = 0; i < at; i++) menu->next();
        stack.emplace_back(new MenuWindow(-1, 7, menu));
        auto* page = new GameDetailWindow(84, 17, rows[at]->name, "FC", "/r/FC/x.nes", "", at, 7,
                                          rows[at]->favourite);
        // The stack owns the page from here on, and the pointer returned is good only until the
        // window is removed. tick() comes after both windows are on the stack, because it is what
        // finds the list below.
        stack.emplace_back(page);
        page->tick();
        return page;
    }
    EmuInfo emu;
};

TEST_F(GameDetailTest, NamesWrapEveryFifteenBytesKeepingCharactersWhole) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;
    };
    const std::string cjk = "\xe9\xad\x82";  // one three-byte character
    // A line ends once it holds 15 bytes and gets a "-" if more follows, unless its last byte is a
    // space. A character begun before the limit is kept whole: 14 letters and a three-byte
    // character make 17 bytes. There are at most four lines, so 70 bytes leave 10 over and the
    // fourth ends in "...", while 60 bytes fit exactly and get no mark.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNO", {"ABCDEFGHIJKLMNO"}},
        {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNO-", "P"}},
        {"ABCDEFGHIJKLMN OP", {"ABCDEFGHIJKLMN ", "OP"}},
        {"ABCDEFGHIJKLMN" + cjk + "Z", {"ABCDEFGHIJKLMN" + cjk + "-", "Z"}},
        {std::string(70, 'x'),
         {std::string(15, 'x') + "-", std::string(15, 'x') + "-", std::string(15, 'x') + "-",
          std::string(15, 'x') + "..."}},
        {std::string(60, 'y'),
         {std::string(15, 'y') + "-", std::string(15, 'y') + "-", std::string(15, 'y') + "-",
          std::string(15, 'y')}},
    };
    for (const Case& c : cases) {
        GameDetailWindow page(84, 17, c.name, "", "/r/x.nes", "", 0, 7, false);
        // The lines are ready as soon as the page is constructed; it needs neither a tick nor a
        // place on the stack.
        EXPECT_EQ(c.lines, page.nameLines()) << c.name;
    }
}

TEST_F(GameDetailTest, UpAndDownStepPastFolderRowsAndReloadTheMarks) {
    // Written before the page opens, so that the star expected on Gamma has a picture to come
    // from.
    writeSkin("skin/start-icon.png", 12, 12, 255, 255, 0);
    GameDetailWindow* page =
        openOver({game("Alpha"), folder("Classics"), game("Gamma", true), game("Delta")}, 0);
    ASSERT_NE(nullptr, page->parentMenu());
    page->onShow();
    EXPECT_EQ(nullptr, page->starIcon());
    // DOWN from row 0 meets the folder in row 1 and goes on to row 2. The index counts folder rows
    // too, so Gamma is 2 and not 1.
    press(key_down);
    EXPECT_EQ(-1, page->handleInput());
    EXPECT_EQ("Gamma", page->name()) << "the folder row is passed over";
    EXPECT_EQ(2, page->gameIndex());
    EXPECT_EQ("/r/FC/Gamma.nes", page->romPath());
    EXPECT_EQ("/i/Gamma.png", page->thumbPath());
    EXPECT_TRUE(page->favourite());
    EXPECT_NE(nullptr, page->starIcon()) << "a step onto a favourite shows the star";
    press(key_up);
    page->handleInput();
    EXPECT_EQ("Alpha", page->name());
    // UP from row 0 wraps to the last row, 3, which is a game and is taken as it is.
    press(key_up);
    page->handleInput();
    EXPECT_EQ("Delta", page->name()) << "the list wraps";
}

TEST_F(GameDetailTest, FocusTextIsTheGameShownAlsoAfterAStep) {
    GameDetailWindow* page = openOver({game("Alpha"), game("Beta")}, 0);
    page->onShow();
    EXPECT_EQ("Alpha", page->focusText());
    // focusText() has to follow the step and not keep the name the page was constructed with.
    press(key_down);
    page->handleInput();
    EXPECT_EQ("Beta", page->focusText());
}

TEST_F(GameDetailTest, AStepOntoAGameWithoutAPictureDropsThePreviousOne) {
    root.mkdir("/i");
    writeImage(root.at("/i/Red.png"), 8, 8, 255, 0, 0);
    // Rows are built here because game() makes picture paths outside root, and Red's picture has
    // to be a file that can be loaded.
    auto row = [&](const std::string& name, const std::string& picture) {
        auto* a = new EmuAction(&emu, name, "/r/FC/" + name + ".nes", picture, 7, true, 0);
        return new ListItem(name.c_str(), nullptr, a, true);
    };
    GameDetailWindow* page =
        openOver({row("Red", root.at("/i/Red.png")), row("Bare", root.at("/i/none.png"))}, 0);
    // openOver() opens the page without a picture, so the first game is set again with its own.
    // Without this there would be no previous picture to drop.
    page->setGame("Red", "FC", "/r/FC/Red.nes", root.at("/i/Red.png"), 0, 7, false);
    ASSERT_NE(nullptr, page->thumb());
    Uint8 r, g, b;
    pixelAt(page->thumb(), 0, 0, &r, &g, &b);
    ASSERT_EQ(255, r) << "the first game shows its own picture";
    press(key_down);
    page->handleInput();
    ASSERT_EQ("Bare", page->name());
    // Having no picture and having some substitute are both accepted; only the red pixel of the
    // game before fails the test.
    if (page->thumb()) {
        pixelAt(page->thumb(), 0, 0, &r, &g, &b);
        EXPECT_FALSE(r == 255 && g == 0 && b == 0) << "the previous game's picture is gone";
    }
}

TEST_F(GameDetailTest, OnlyAListOfTextRowsBelowGivesStepping) {
    // A window with no list stands where the game list would be. tick() must find no menu in it,
    // and DOWN then changes nothing instead of stepping through something that is not a list.
    stack.emplace_back(new FloatWindow(-1));
    auto* page = new GameDetailWindow(84, 17, "Solo", "FC", "/r/FC/solo.nes", "", 0, 7, false);
    stack.emplace_back(page);
    page->tick();
    EXPECT_EQ(nullptr, page->parentMenu()) << "a window below that is no list window";
    press(key_down);
    EXPECT_EQ(-1, page->handleInput());
    EXPECT_EQ("Solo", page->name());
}

TEST_F(GameDetailTest, ItSlidesInAndOutOnlyOverTheGameItOpenedOn) {
    GameDetailWindow* page = openOver({game("Alpha"), game("Beta")}, 0);
    page->setSnapshot(backSurface);
    // A slide presents 20 frames: 20 after the first entry, still 20 after the second, 40 after
    // leaving, and still 40 when the page is left again after a step.
    page->enterAnimation(backSurface, countPresent);
    EXPECT_EQ(20, presents);
    page->enterAnimation(backSurface, countPresent);
    EXPECT_EQ(20, presents) << "the slide-in runs once";
    page->leaveAnimation(backSurface, countPresent);
    EXPECT_EQ(40, presents);
    press(key_down);
    page->handleInput();
    page->leaveAnimation(backSurface, countPresent);
    EXPECT_EQ(40, presents) << "after a step the page closes without a slide";
    // B and LEFT both close the page, also after a step, when no slide is played.
    for (int key : {key_b, key_left}) {
        press(key);
        EXPECT_EQ(1, page->handleInput());
    }
}

TEST_F(GameDetailTest, StateRoundTripsAndARestoredPageShowsOneLine) {
    GameDetailWindow page(84, 17, "A game with a long name indeed", "FC", "/r/FC/g.nes", "/i/g.png",
                          6, 7, true);
    cJSON* state = cJSON_CreateObject();
    page.saveState(state);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(state, "favourite")));
    // The constructor with only a title and a type makes an empty page, the kind a restart starts
    // from; restoreState() fills in the rest.
    GameDetailWindow back(84, 17);
    EXPECT_EQ(0, back.restoreState(state));
    EXPECT_EQ("A game with a long name indeed", back.name());
    EXPECT_EQ("/r/FC/g.nes", back.romPath());
    EXPECT_EQ("/i/g.png", back.thumbPath());
    EXPECT_EQ(6, back.gameIndex());
    EXPECT_EQ(7, back.gameType());
    EXPECT_TRUE(back.favourite());
    // The name comes back in full but is not wrapped, and the empty list of lines is what marks
    // the one-line form.
    EXPECT_TRUE(back.nameLines().empty());
    cJSON_Delete(state);
    // Values of another type must not break the restore: the number 1 counts as true for
    // favourite, though saveState() writes a boolean, and a text for gameidx leaves the index at
    // 0.
    cJSON* numeric = cJSON_Parse("{\"favourite\":1,\"gameidx\":\"x\"}");
    GameDetailWindow other(84, 17);
    other.restoreState(numeric);
    EXPECT_TRUE(other.favourite());
    EXPECT_EQ(0, other.gameIndex());
    cJSON_Delete(numeric);
}

// The row number of a restored page comes from a file anyone can write: it is drawn plus one, and
// once the list below is known it is one of its rows.
TEST_F(GameDetailTest, HostileRestoredRowNumbersStayRowsOfTheList) {
    // Two limits act in turn. Alone, the index is kept from 0 to INT_MAX - 1, so that adding one
    // for display cannot overflow; cJSON has already cut 1e300 down to INT_MAX. Over three rows,
    // an index past the last gives way to the cursor: 3 becomes 1, while 2 is a row and stays. A
    // negative one is 0 by then, a row as well, so it stays 0 and does not become 1.
    const struct {
        const char* gameidx;
        int alone;  // before the list below is known
        int over;   // over a list of three rows whose cursor is on row 1
    } cases[] = {
        {"2147483647", INT_MAX - 1, 1},
        {"1e300", INT_MAX - 1, 1},
        {"-2147483648", 0, 0},
        {"-1e300", 0, 0},
        {"-1", 0, 0},
        {"3", 3, 1},
        {"2", 2, 2},
    };
    for (const auto& c : cases) {
        cJSON* state = cJSON_Parse((std::string("{\"gameidx\":") + c.gameidx + "}").c_str());
        ASSERT_NE(nullptr, state) << c.gameidx;
        auto* menu = new TextMenu(false, 5);
        for (const char* name : {"A", "B", "C"}) menu->addItem(game(name));
        menu->next();
        stack.emplace_back(new MenuWindow(-1, 7, menu));
        auto* page = new GameDetailWindow(84, 17);
        page->restoreState(state);
        // The state is freed before the page is drawn or ticked, so the page must have taken what
        // it needs from it.
        cJSON_Delete(state);
        // Drawn once before the list is known and once after, since the row number is shown in
        // both states and must be in range each time.
        page->draw(backSurface);
        EXPECT_EQ(c.alone, page->gameIndex()) << c.gameidx;
        stack.emplace_back(page);
        // The limit to the rows of the list comes with this tick, not with the push before it.
        captured([&] { page->tick(); });
        page->draw(backSurface);
        EXPECT_EQ(c.over, page->gameIndex()) << c.gameidx;
        // The windows go before the next case, so that its page has its own list directly below.
        captured([&] { freeAllWindows(stack); });
    }
}

TEST_F(GameDetailTest, ALaunchesTheGameAndAMissingEmulatorStartsNothing) {
    GameDetailWindow page(84, 17, "Mario", "FC", root.at("/mnt/SDCARD/Roms/FC/Mario.nes"), "", 0, 7,
                          false);
    press(key_a);
    EXPECT_EQ(3, page.handleInput());
    // The page knows the emulator by the label "FC" only; the core's name in the command shows
    // that the label led to the built-in one.
    EXPECT_NE(std::string::npos, root.read("/tmp/cmd_to_run.sh").find("fceux"));
    ASSERT_EQ(1u, recentList.size());
    EXPECT_EQ("Mario", recentList.front().label);
    // No emulator has this label, so A returns -1 and the page stays open. recentList still holds
    // Mario alone, so the failed start was not recorded.
    GameDetailWindow gone(84, 17, "Lost", "NoSuchEmu", "/r/x.bin", "", 0, 24, false);
    press(key_a);
    EXPECT_EQ(-1, gone.handleInput());
    EXPECT_EQ(1u, recentList.size());
}

// A on a global-search result starts it as the row's own action does, from the page opened on
// the row and from the page restored after a restart: a custom emulator labelled like a built-in
// system must not take over that system's games, nor the system its games.
TEST_F(GameDetailTest, AOnASearchResultStartsItWithTheRowsOwnEmulator) {
    // Has to run before the cases below take the address of an element of builtinSystems.
    captured([] { loadBuiltinSystems(); });
    const std::vector<EmuInfo> savedEmus = customEmulators;
    EmuInfo fcLike;
    fcLike.label = "FC";
    fcLike.launch = root.at("/mnt/SDCARD/Emus/FCX/launch.sh");
    fcLike.rompath = root.at("/mnt/SDCARD/Roms/FCX");
    EmuInfo ngp;
    ngp.label = "NGP";
    ngp.launch = root.at("/mnt/SDCARD/Emus/NGP/launch.sh");
    ngp.rompath = root.at("/mnt/SDCARD/Roms/NGP");
    // Another core for the built-in system's own folder: it holds the FC game by folder alone.
    EmuInfo nesAlt;
    nesAlt.label = "NES+";
    nesAlt.launch = root.at("/mnt/SDCARD/Emus/NESALT/launch.sh");
    nesAlt.rompath = root.at("/mnt/SDCARD/Roms/FC");
    // One of the built-in system's label without a ROM folder: it holds no game.
    EmuInfo fcNoFolder;
    fcNoFolder.label = "FC";
    fcNoFolder.launch = root.at("/mnt/SDCARD/Emus/FCNONE/launch.sh");
    // For Mario.nes in Roms/FC each rival fits in part: fcLike by label, nesAlt by folder,
    // fcNoFolder by label with no folder to compare. Neither label nor folder is enough alone. The
    // list is complete before the cases point into it, as assigning it again could move its
    // elements.
    customEmulators = {fcLike, ngp, nesAlt, fcNoFolder};
    const std::string bin = root.at("/usr/quorin/bin/");
    struct Case {
        const char* name;
        EmuInfo* emu;
        std::string rom;
        // The start tells the emulators apart: a built-in system's line begins with a cd into the
        // bin folder, a custom one's with a chmod of its own launch script.
        std::string command;  // the start of the line written
        int recentType;
    } cases[] = {
        {"a built-in FC game", &builtinSystems[2], root.at("/mnt/SDCARD/Roms/FC/Mario.nes"),
         "cd " + bin + ";HOME=", SYSTEM_FC},
        {"a custom emulator's game", &customEmulators[1], root.at("/mnt/SDCARD/Roms/NGP/Sonic.ngp"),
         "chmod a+x \"" + ngp.launch + "\"", 24},
        {"a game of the custom emulator labelled FC", &customEmulators[0],
         root.at("/mnt/SDCARD/Roms/FCX/Kid.nes"), "chmod a+x \"" + fcLike.launch + "\"", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuAction action(c.emu, "Game", c.rom, "", WT_GLOBAL_SEARCH, true, 0);
        // The action lives on the stack here, so the row is made with false, where the rows with
        // an action from new get true.
        ListItem row("Game", nullptr, &action, false);
        // showDetail() puts the page on the stack itself, which is why it is fetched from
        // stack.back().
        ASSERT_EQ(0, action.showDetail(&row, 0));
        auto* page = dynamic_cast<GameDetailWindow*>(stack.back().get());
        ASSERT_NE(nullptr, page);
        cJSON* state = cJSON_CreateObject();
        page->saveState(state);
        GameDetailWindow restored(84, 17);
        restored.restoreState(state);
        cJSON_Delete(state);
        // The opened page was made from the row, the restored one has only the saved state; both
        // must start the same emulator and record the same type.
        for (GameDetailWindow* p : {page, &restored}) {
            recentList.clear();
            // Overwrites the line of the pass before, which would otherwise satisfy the checks
            // even if this launch wrote nothing.
            root.write("/tmp/cmd_to_run.sh", "previous");
            press(key_a);
            int result = -1;
            captured([&] { result = p->handleInput(); });
            EXPECT_EQ(3, result);
            const std::string line = root.read("/tmp/cmd_to_run.sh");
            EXPECT_EQ(0u, line.find(c.command)) << (p == page ? "opened: " : "restored: ") << line;
            EXPECT_NE(std::string::npos, line.find(c.rom)) << line;
            ASSERT_EQ(1u, recentList.size());
            EXPECT_EQ(c.recentType, recentList.front().type);
        }
        freeAllWindows(stack);
    }
    customEmulators = savedEmus;
    // Systems are loaded only by the tests that need them, so the list is left empty for the
    // others.
    builtinSystems.clear();
}

// Two custom emulators of one label: the page opened on a row starts that row's emulator.
TEST_F(GameDetailTest, AOnACustomEmulatorsGameStartsTheRowsEmulatorOfTwoOfOneLabel) {
    const std::vector<EmuInfo> savedEmus = customEmulators;
    // Neither gets a ROM folder, so label and folder cannot tell the two apart and only the row's
    // own emulator can.
    EmuInfo first, second;
    first.label = second.label = "Arcade+";
    first.launch = root.at("/mnt/SDCARD/Emus/A1/launch.sh");
    second.launch = root.at("/mnt/SDCARD/Emus/A2/launch.sh");
    customEmulators = {first, second};
    // The row belongs to the second emulator because a search by label alone would stop at the
    // first and the test would then fail.
    EmuAction action(&customEmulators[1], "Game", "/r/A2/game.zip", "", WT_CUSTOM_EMULATOR, true,
                     0);
    ListItem row("Game", nullptr, &action, false);
    ASSERT_EQ(0, action.showDetail(&row, 0));
    press(key_a);
    int result = -1;
    std::string log = captured([&] { result = stack.back()->handleInput(); });
    EXPECT_EQ(3, result);
    EXPECT_EQ(0u, root.read("/tmp/cmd_to_run.sh").find("chmod a+x \"" + second.launch + "\""))
        << root.read("/tmp/cmd_to_run.sh");
    // The index in the log, 1, confirms that the second entry was picked and not merely a command
    // that looks like its own.
    EXPECT_NE(std::string::npos, log.find("find emu Arcade+ return 1\n")) << log;
    customEmulators = savedEmus;
}

// Two custom emulators of one label and one ROM folder (two cores of a system): A starts the
// game with the emulator of the row the page shows, opened on it or stepped onto from the list
// below, on a custom emulator's list and on the global search.
TEST_F(GameDetailTest, AStartsTheShownRowsEmulatorOfTwoOfOneLabelAlsoAfterAStep) {
    const std::vector<EmuInfo> savedEmus = customEmulators;
    EmuInfo first, second;
    first.label = second.label = "Arcade+";
    // With label and folder both shared, a lookup by either finds `first` as readily as `second`;
    // the choice has to come from the row shown.
    first.rompath = second.rompath = root.at("/mnt/SDCARD/Roms/ARC");
    first.launch = root.at("/mnt/SDCARD/Emus/A1/launch.sh");
    second.launch = root.at("/mnt/SDCARD/Emus/A2/launch.sh");
    customEmulators = {first, second};
    const struct {
        const char* name;
        int type;
        bool step;
    } cases[] = {
        {"custom list, opened", WT_CUSTOM_EMULATOR, false},
        {"custom list, stepped", WT_CUSTOM_EMULATOR, true},
        {"global search, opened", WT_GLOBAL_SEARCH, false},
        {"global search, stepped", WT_GLOBAL_SEARCH, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* menu = new TextMenu(false, 5);
        std::vector<ListItem*> rows;
        for (const char* name : {"One", "Two"}) {
            // Both rows use the second emulator, so falling back to the first match fails for the
            // opened row as well as for the one stepped onto.
            auto* a = new EmuAction(&customEmulators[1], name, first.rompath + "/" + name + ".zip",
                                    "", c.type, true, 0);
            // The menu is given the row, and the vector only keeps a pointer to it for the
            // showDetail() call below.
            rows.push_back(new ListItem(name, nullptr, a, true));
            menu->addItem(rows.back());
        }
        stack.emplace_back(new MenuWindow(-1, c.type, menu));
        ASSERT_EQ(0, rows[0]->theaction->showDetail(rows[0], 0));
        auto* page = dynamic_cast<GameDetailWindow*>(stack.back().get());
        ASSERT_NE(nullptr, page);
        // Finds the list below; without it DOWN would have nothing to step through and the page
        // would still show "One".
        page->tick();
        const char* shown = "One";
        if (c.step) {
            press(key_down);
            captured([&] { page->handleInput(); });
            shown = "Two";
        }
        ASSERT_EQ(shown, page->name());
        root.write("/tmp/cmd_to_run.sh", "previous");
        press(key_a);
        int result = -1;
        captured([&] { result = page->handleInput(); });
        EXPECT_EQ(3, result);
        const std::string line = root.read("/tmp/cmd_to_run.sh");
        EXPECT_EQ(0u, line.find("chmod a+x \"" + second.launch + "\"")) << line;
        // The ROM must change with the step too: the right emulator with the file of the row
        // before would be the wrong game.
        EXPECT_NE(std::string::npos, line.find(std::string(shown) + ".zip")) << line;
        freeAllWindows(stack);
    }
    customEmulators = savedEmus;
}

// A detail page restored after a restart knows its emulator only by the saved label.
TEST_F(GameDetailTest, ARestoredCustomEmulatorsPageStartsTheEmulatorOfItsLabel) {
    const std::vector<EmuInfo> savedEmus = customEmulators;
    EmuInfo pico;
    pico.label = "PICO";
    pico.rompath = root.at("/mnt/SDCARD/Roms/PICO");
    pico.launch = root.at("/mnt/SDCARD/Emus/PICO/launch.sh");
    // One emulator has this label and the game lies in its folder, so the saved label and path are
    // enough to find it again, though no row was ever involved.
    customEmulators = {pico};
    GameDetailWindow page(84, 17, "Celeste", "PICO", pico.rompath + "/celeste.p8", "", 0,
                          WT_CUSTOM_EMULATOR, false);
    cJSON* state = cJSON_CreateObject();
    page.saveState(state);
    GameDetailWindow restored(84, 17);
    restored.restoreState(state);
    cJSON_Delete(state);
    press(key_a);
    int result = -1;
    captured([&] { result = restored.handleInput(); });
    EXPECT_EQ(3, result);
    const std::string line = root.read("/tmp/cmd_to_run.sh");
    EXPECT_EQ(0u, line.find("chmod a+x \"" + pico.launch + "\"")) << line;
    EXPECT_NE(std::string::npos, line.find("celeste.p8")) << line;
    customEmulators = savedEmus;
}

TEST_F(GameDetailTest, AOnAnAppPageRunsOnlyAnAppOfTheAppsList) {
    const std::vector<AppInfo> saved = apps;
    AppInfo tyrian;
    tyrian.label = "Tyrian";
    tyrian.launch = root.at("/mnt/SDCARD/Apps/tyrian/run.sh");
    apps = {tyrian};
    // A known text, so that a refused start can be told by the file being unchanged.
    root.write("/tmp/cmd_to_run.sh", "previous");
    // A restored page holds whatever the saved window file said.
    GameDetailWindow forged(84, 17);
    cJSON* state = cJSON_CreateObject();
    // The forged page has the name and the label of a listed app but another path. The label must
    // not be enough: the path has to be the launch script of an app in the list.
    cJSON_AddStringToObject(state, "gamename", "Tyrian");
    cJSON_AddStringToObject(state, "gamepath", root.at("/tmp/evil/run.sh").c_str());
    cJSON_AddStringToObject(state, "emuname", "Tyrian");
    cJSON_AddNumberToObject(state, "gametype", 3);
    forged.restoreState(state);
    cJSON_Delete(state);
    press(key_a);
    EXPECT_EQ(-1, forged.handleInput());
    EXPECT_EQ("previous", root.read("/tmp/cmd_to_run.sh"));
    EXPECT_TRUE(recentList.empty());

    // The same type and label with the path of the listed app, which shows that the refusal above
    // was for the path alone.
    GameDetailWindow page(84, 17, "Tyrian", "Tyrian", tyrian.launch, "", 0, 3, false);
    press(key_a);
    EXPECT_EQ(3, page.handleInput());
    // An app is started from its own folder by a relative name, so the command splits the launch
    // path into folder and script.
    EXPECT_EQ("cd " + root.at("/mnt/SDCARD/Apps/tyrian") + "; chmod a+x ./run.sh; ./run.sh ",
              root.read("/tmp/cmd_to_run.sh"));
    ASSERT_EQ(1u, recentList.size());
    EXPECT_EQ("Tyrian", recentList.front().label);
    // The recent entry keeps the full launch path, not the relative name used in the command.
    EXPECT_EQ(tyrian.launch, recentList.front().launch);
    apps = saved;
}

TEST_F(GameDetailTest, RestoredTypesMakeTheirWindows) {
    // The window class follows from the saved title and type: 84 and 17 make a detail page, -1 and
    // 7 a list window.
    std::unique_ptr<QuorixWindow> page(makeRestoredWindow(84, 17));
    EXPECT_NE(nullptr, dynamic_cast<GameDetailWindow*>(page.get()));
    std::unique_ptr<QuorixWindow> list(makeRestoredWindow(-1, 7));
    EXPECT_NE(nullptr, dynamic_cast<MenuWindow*>(list.get()));
    EXPECT_EQ(7, list->type());
}

TEST_F(GameDetailTest, ASavedSubFolderThatLeadsElsewhereIsRefused) {
    struct Case {
        const char* ppath;
        bool kept;
    };
    // A saved folder has to be a single name. Two dots inside a name are harmless, so "a..b" is
    // kept, but ".." itself and any of these names with a slash are refused.
    for (Case c : {Case{"Classics", true}, Case{"C", true}, Case{"a..b", true}, Case{"..", false},
                   Case{"../../etc", false}, Case{"a/b", false}, Case{"/abs", false}}) {
        // The cast picks the constructor that takes an emulator over the one that takes a menu; a
        // plain nullptr would not say which is meant.
        MenuWindow w(-1, 7, (EmuInfo*)nullptr);
        cJSON* state = cJSON_CreateObject();
        cJSON_AddStringToObject(state, "ppath", c.ppath);
        w.restoreState(state);
        cJSON_Delete(state);
        // A window without a title shows its restored folder.
        EXPECT_EQ(c.kept, w.titleText() == c.ppath) << c.ppath;
    }
}

// A crafted "/tmp/state.json" may put a detail page over any window. It steps only through a
// list of game rows below it; over any other window UP and DOWN leave the page and that window
// as they were.
TEST_F(GameDetailTest, ARestoredPageStepsOnlyThroughAListOfGameRowsBelowIt) {
    captured([] { loadBuiltinSystems(); });
    // Two games, so that the FC list has a row to step to; neither is called "Solo", so the page's
    // name tells whether a step was taken.
    root.write("/mnt/SDCARD/Roms/FC/Alpha.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Beta.nes", "x");
    const std::vector<LangEntry> savedLanguages = languages;
    LangEntry english{"en.lang", "English", {}}, chinese{"zh.lang", "Chinese", {}};
    // Each language gets a full set of kLangStringCount texts, so that a lookup of any of them
    // finds an entry whichever language is in use.
    for (int i = 0; i < kLangStringCount; i++) {
        english.strings.push_back(builtinTexts[i]);
        chinese.strings.push_back(builtinTexts[i]);
    }
    languages = {english, chinese};
    // restoreWindows() makes its windows through this function; it is set back to null at the end,
    // so that other tests start without one.
    setRestoredWindowMaker(makeRestoredWindow);
    const struct {
        const char* name;
        int type;
        bool steps;  // DOWN shows the next game of the list below
    } cases[] = {
        {"hardware test", WT_HARDWARE_TEST, false},
        {"settings", WT_SETTINGS, false},
        {"device information", WT_DEVICE_INFO, false},
        {"languages", WT_LANGUAGES, false},
        {"themes", WT_THEMES, false},
        {"file browser", WT_FILES, false},
        {"main carousel", WT_MAIN, false},
        {"systems carousel", WT_SYSTEMS, false},
        {"keyboard, no list", WT_KEYBOARD, false},
        {"FC game list", SYSTEM_FC, true},
    };
    const std::string page =
        R"({"title": 84, "type": 17, "gamename": "Solo", "gamepath": "/r/FC/solo.nes",
            "gameidx": 0, "gametype": 7})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list in the file runs from the bottom window up: the window under test becomes
        // stack.front() and the detail page stack.back().
        root.write("/tmp/state.json", R"({"list": [{"title": -1, "type": )" +
                                          std::to_string(c.type) + "}, " + page + "]}");
        int restored = 0;
        captured([&] { restored = restoreWindows(stack); });
        ASSERT_EQ(2, restored);
        auto* detail = dynamic_cast<GameDetailWindow*>(stack.back().get());
        ASSERT_NE(nullptr, detail);
        ListMenu* below = static_cast<MenuWindow*>(stack.front().get())->menu();
        // The rows of a game list are read from its database by a worker.
        for (int i = 0; below && i < 400 && below->count() > 0 && !below->getItem(1); i++)
            SDL_Delay(5);
        // Taken when row 1 has been read or 400 waits of 5 ms, two seconds, have passed, and
        // before any key is pressed. A window without a list gives -1, and its cursor is not
        // compared.
        const int cursor = below ? below->currentIndex() : -1;
        captured([&] { detail->tick(); });
        // An odd number of presses, so that a page that steps does not end where it began: from
        // row 0 it goes to Beta, back to Alpha and to Beta again. The result is -1 whether or not
        // a step was taken.
        for (int key : {key_down, key_up, key_down}) {
            press(key);
            int result = 0;
            captured([&] { result = detail->handleInput(); });
            EXPECT_EQ(-1, result);
        }
        EXPECT_EQ(c.steps ? "Beta" : "Solo", detail->name());
        if (below && !c.steps) {
            EXPECT_EQ(cursor, below->currentIndex()) << "the list stays put";
        }
        captured([&] { freeAllWindows(stack); });
    }
    setRestoredWindowMaker(nullptr);
    languages = savedLanguages;
    builtinSystems.clear();
}

}  // namespace
