/*
 * Checks the favourites, recent, apps and search lists against files in a temporary root. The main
 * path is a round trip: an action appends a row's JSON line to the favourites file, building the
 * menu turns lines into rows and rewrites the file when a line repeats, and a removal marks a row,
 * which the window drops on its tick and writes out when it hides. The key order of a game's line
 * tells which step wrote it: an added line has "type" before "rompath", a rewritten one has it
 * last. Actions hold addresses inside the global lists of systems, emulators and apps, so those
 * lists must not be reassigned or grow while rows are in use.
 */
#include "screens/player_lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/recent_list.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "tests/nav_fixture.h"
#include "tests/test_support.h"
#include "ui/ime_window.h"

namespace {

// Splits at line feeds, so a final line feed adds no empty last entry: "a\nb\n" and "a\nb" both
// give two lines. An empty line in the middle does count, which lets the size checks below notice
// stray blank lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

// Replaces the global lists with known contents for each test and puts the old ones back
// afterwards. Tests that build rows by hand push them into rows, and they stay alive until
// TearDown.
class PlayerListsTest : public NavFixture {
  protected:
    // Copies of the globals are taken before anything is changed. The built-in systems are then
    // loaded anew, apps and recent games start empty, and NGP is the only custom emulator, so
    // tests can name it as customEmulators[0].
    void SetUp() override {
        NavFixture::SetUp();
        savedSystems = builtinSystems;
        savedEmulators = customEmulators;
        savedRecent = recentList;
        savedApps = apps;
        apps.clear();
        captured([] { loadBuiltinSystems(); });
        customEmulators.clear();
        recentList.clear();
        root.mkdir("/mnt/SDCARD/Roms");
        EmuInfo ngp;
        ngp.label = "NGP";
        ngp.launch = root.at("/mnt/SDCARD/Emus/NGP/launch.sh");
        ngp.rompath = root.at("/mnt/SDCARD/Roms/NGP");
        customEmulators.push_back(ngp);
    }
    // The rows go first, because their actions point into the vectors that the assignments below
    // replace. The base class is torn down last, mirroring SetUp.
    void TearDown() override {
        for (ListItem* r : rows) delete r;
        builtinSystems = savedSystems;
        customEmulators = savedEmulators;
        recentList = savedRecent;
        apps = savedApps;
        NavFixture::TearDown();
    }
    // Turns a system id into its place in the vector: kFirstSystemId is entry 0. There is no range
    // check, so ids such as WT_CUSTOM_EMULATOR must not come here. The reference lasts until
    // builtinSystems is assigned again.
    EmuInfo& sys(int id) { return builtinSystems[id - kFirstSystemId]; }
    std::string rom(int id, const std::string& file) { return sys(id).rompath + "/" + file; }
    // A game row as the system lists build it; the test keeps it.
    ListItem* gameRow(int id, const std::string& name, const std::string& file) {
        // The picture path is made from the shown name, not from the file name: "Contra" gives
        // imgpath + "/Contra.png" whatever the ROM is called. The expected file lines below rely
        // on this.
        ListItem* item =
            new ListItem(name.c_str(), nullptr,
                         new EmuAction(&sys(id), name, rom(id, file),
                                       sys(id).imgpath + "/" + name + ".png", id, true, 0),
                         true);
        rows.push_back(item);
        return item;
    }
    // Runs the add action with its output swallowed. A null item is allowed and passes an empty
    // name. The result is 1 for refused and failed additions as well as for successful ones in
    // these tests, so callers must look at the file or at the row's mark to see what happened.
    int addFavourite(ListItem* item, int type) {
        int r = 0;
        captured([&] { r = AddFavoriteAction(item, type).dowork(item ? item->name : ""); });
        return r;
    }
    // Builds the menu as the favourites screen gets it, which may also rewrite the file on disk;
    // tests that compare the file must read it before and after this call. The caller owns the
    // menu, and the pointer is null when the list cannot be built. A given log is overwritten, not
    // appended to.
    std::unique_ptr<FavouritesMenu> openFavourites(std::string* log = nullptr) {
        FavouritesMenu* menu = nullptr;
        std::string out = captured([&] { menu = createFavouriteMenu(favouritesPath()); });
        if (log) *log = out;
        return std::unique_ptr<FavouritesMenu>(menu);
    }
    // The cast is unchecked: the menu must hold ListItem rows and i must be a valid index, so
    // tests assert the count first.
    static ListItem* row(TextMenu& menu, int i) { return static_cast<ListItem*>(menu.getItem(i)); }
    std::string fileText() const { return root.read(kFavouritesFile); }

    // Rows made by the tests, deleted in TearDown. Rows of a menu returned by a create function do
    // not belong here, or they would be deleted twice.
    std::vector<ListItem*> rows;
    std::vector<EmuInfo> savedSystems, savedEmulators;
    std::list<RecentItem> savedRecent;
    std::vector<AppInfo> savedApps;
};

// Adding does not look for an earlier copy of the line, so two additions leave two lines. Only
// opening the list merges them, and that rewrite is also what changes the key order.
TEST_F(PlayerListsTest, AddingTwiceGivesOneRowAndAOneLineFileAfterReopening) {
    ListItem* contra = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    EXPECT_EQ(1, addFavourite(contra, SYSTEM_FC));
    EXPECT_TRUE(contra->favourite) << "the row is marked at once";
    EXPECT_EQ(1, addFavourite(contra, SYSTEM_FC));
    ASSERT_EQ(2u, linesOf(fileText()).size());
    // The form written by an addition, with "type" ahead of "rompath". The launch path is empty
    // for a built-in system's game.
    EXPECT_EQ("{\"label\":\"Contra\",\"launch\":\"\",\"type\":7,\"rompath\":\"" +
                  rom(SYSTEM_FC, "Contra.nes") + "\",\"imgpath\":\"" + sys(SYSTEM_FC).imgpath +
                  "/Contra.png\"}",
              linesOf(fileText())[0]);

    std::string log;
    auto menu = openFavourites(&log);
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(1, menu->count());
    EXPECT_EQ("Contra", row(*menu, 0)->name);
    EXPECT_FALSE(row(*menu, 0)->favourite) << "the favourites list marks none of its rows";
    EXPECT_NE(std::string::npos, log.find("need to format favourit file")) << log;
    std::vector<std::string> lines = linesOf(fileText());
    ASSERT_EQ(1u, lines.size());
    // The same favourite after the rewrite: the values are unchanged and "type" has moved to the
    // end. Both forms have to stay readable, since a file can hold a mix of them.
    EXPECT_EQ("{\"label\":\"Contra\",\"launch\":\"\",\"rompath\":\"" +
                  rom(SYSTEM_FC, "Contra.nes") + "\",\"imgpath\":\"" + sys(SYSTEM_FC).imgpath +
                  "/Contra.png\",\"type\":7}",
              lines[0]);
    // The row launches its game: its action is the system's, with the stored paths.
    EmuAction* action = dynamic_cast<EmuAction*>(row(*menu, 0)->theaction);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(&sys(SYSTEM_FC), action->emu);
    EXPECT_EQ(rom(SYSTEM_FC, "Contra.nes"), action->romPath);
    EXPECT_EQ(SYSTEM_FC, action->winType());

    // With one line left there is no repeat to merge, so the second opening must not write at all.
    log.clear();
    menu = openFavourites(&log);
    EXPECT_EQ(std::string::npos, log.find("need to format")) << "a clean file is not rewritten";
}

// The three rows share a label and differ in ROM path, two of them within one system. Merging by
// label would leave one row, and merging by label and system would leave two.
TEST_F(PlayerListsTest, SameShownNameInTwoSystemsGivesTwoRows) {
    addFavourite(gameRow(SYSTEM_FC, "Tetris", "Tetris.nes"), SYSTEM_FC);
    addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
    addFavourite(gameRow(SYSTEM_FC, "Tetris", "Tetris (J).nes"), SYSTEM_FC);
    auto menu = openFavourites();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(3, menu->count()) << "nor is one system's game another of the same system";
    EXPECT_EQ(3u, linesOf(fileText()).size());
    // Row 1 is the second one added, so this also checks that rows keep the order of the file's
    // lines.
    EmuAction* second = dynamic_cast<EmuAction*>(row(*menu, 1)->theaction);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(&sys(SYSTEM_GB), second->emu);
}

// A ROM is a favourite once for each system that starts it: its lines under two types are two
// rows, and the file, holding no repeat, is left as it was (its bytes, time and inode).
TEST_F(PlayerListsTest, OneRomUnderTwoTypesKeepsBothRowsAndTheFileAsItWas) {
    // One path used under each pair of types, so that the type alone decides whether two lines are
    // the same favourite.
    const std::string shared = root.at("/mnt/SDCARD/Roms/GB/Tetris.gb");
    const struct {
        const char* label;
        int first, second;  // the types the ROM is added under, in turn
        int rows;
        // Whether opening the list may touch the file. Only the pair with equal types holds a true
        // repeat.
        bool rewritten;
    } cases[] = {
        {"two built-in systems", SYSTEM_GB, SYSTEM_GBA, 2, false},
        {"a system and a custom emulator", SYSTEM_GB, WT_CUSTOM_EMULATOR, 2, false},
        {"one system twice", SYSTEM_GB, SYSTEM_GB, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        root.remove(kFavouritesFile);
        for (int type : {c.first, c.second}) {
            // A custom emulator is not in builtinSystems, so its type must not be turned into an
            // index by sys().
            EmuInfo* emu = type == WT_CUSTOM_EMULATOR ? &customEmulators[0] : &sys(type);
            ListItem* item = new ListItem(
                "Tetris", nullptr, new EmuAction(emu, "Tetris", shared, "", type, true, 0), true);
            rows.push_back(item);
            addFavourite(item, type);
        }
        // Taken after both additions and before the opening. Both lines are present even when the
        // types are equal, because additions do not merge.
        const std::string before = fileText();
        ASSERT_EQ(2u, linesOf(before).size());
        struct stat was = {};
        ASSERT_EQ(0, stat(favouritesPath().c_str(), &was));
        std::string log;
        auto menu = openFavourites(&log);
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(c.rows, menu->count());
        // Row 1 exists only when both lines became rows; the second condition keeps a failed count
        // check from reading past the list.
        if (c.rows == 2 && menu->count() == 2) {
            EXPECT_EQ(c.second == WT_CUSTOM_EMULATOR ? &customEmulators[0] : &sys(c.second),
                      dynamic_cast<EmuAction*>(row(*menu, 1)->theaction)->emu);
        }
        struct stat now = {};
        ASSERT_EQ(0, stat(favouritesPath().c_str(), &now));
        // Equal bytes alone would not prove that nothing was written. A file replaced by a new one
        // changes its inode, and one written in place changes its modification time, compared here
        // down to nanoseconds.
        const bool rewritten = fileText() != before || now.st_ino != was.st_ino ||
                               now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
                               now.st_mtim.tv_nsec != was.st_mtim.tv_nsec;
        EXPECT_EQ(c.rewritten, rewritten) << fileText();
        EXPECT_EQ(c.rewritten, log.find("need to format favourit file") != std::string::npos)
            << log;
    }
}

// Lines that give no row must still be carried through a rewrite. Each of the three fails in its
// own way: a custom emulator that is not installed, a type with no list behind it, and a missing
// label.
TEST_F(PlayerListsTest, LinesThatDoNotResolveSurviveTheRewrite) {
    const std::string gone =
        "{\"label\":\"Gone\",\"launch\":\"/mnt/SDCARD/Emus/Removed/launch.sh\",\"type\":24,"
        "\"rompath\":\"/r/gone.ngp\",\"imgpath\":\"\"}";
    const std::string other =
        "{\"label\":\"Odd\",\"launch\":\"\",\"type\":27,\"rompath\":\"/r/o\"}";
    const std::string unnamed = "{\"launch\":\"\",\"type\":9,\"rompath\":\"/r/n.gb\"}";
    ListItem* contra = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    addFavourite(contra, SYSTEM_FC);
    // Contra's line is put at both ends, five lines in all. The repeat is what forces a rewrite;
    // without it the file would stay untouched and the test would prove nothing. Dropping the
    // second copy leaves four.
    root.write(kFavouritesFile,
               fileText() + gone + "\n" + other + "\n" + unnamed + "\n" + fileText());
    std::string log;
    auto menu = openFavourites(&log);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(1, menu->count());
    EXPECT_NE(std::string::npos, log.find("invalid favorite menu type 24")) << log;
    EXPECT_NE(std::string::npos, log.find("invalid favorite menu type 27")) << log;
    std::vector<std::string> lines = linesOf(fileText());
    ASSERT_EQ(4u, lines.size()) << fileText();
    // This line has "type" before "rompath", so parsing it and writing it out again would move the
    // key. Equality shows that the original text was kept.
    EXPECT_EQ(gone, lines[1]) << "kept byte for byte";
    EXPECT_EQ(other, lines[2]);
    EXPECT_EQ(unnamed, lines[3]) << "a line without a label is kept too";

    // A custom emulator's game resolves through its launch script.
    ListItem* snk = new ListItem("SNK vs Capcom", nullptr,
                                 new EmuAction(&customEmulators[0], "SNK vs Capcom",
                                               customEmulators[0].rompath + "/SNK vs Capcom.ngp",
                                               "", WT_CUSTOM_EMULATOR, true, 0),
                                 true);
    rows.push_back(snk);
    // The addition is appended after the kept lines. Those still give no rows, so the new game
    // becomes row 1, straight after Contra.
    addFavourite(snk, WT_CUSTOM_EMULATOR);
    menu = openFavourites();
    ASSERT_EQ(2, menu->count());
    EXPECT_EQ(&customEmulators[0], dynamic_cast<EmuAction*>(row(*menu, 1)->theaction)->emu);
}

// Covers refusals by the row (no item, no action, an action of the wrong kind, a folder, a game
// without an emulator) and by the list type. A refused addition reports 1 like a successful one
// but leaves no mark and no file, not even an empty one.
TEST_F(PlayerListsTest, RowsThatCannotBeFavouritesWriteNothing) {
    // An action that is neither an EmuAction nor an AppAction, to show that the kind of action is
    // tested and not just its presence.
    struct Probe : Action {
        int dowork(const std::string&) override { return -1; }
    };
    ListItem* foreign = new ListItem("Probe", nullptr, new Probe, true);
    ListItem* bare = new ListItem("Bare", nullptr, nullptr, false);
    // Differs from a game row in the last two EmuAction arguments, false and 1 where gameRow
    // passes true and 0.
    ListItem* folder =
        new ListItem("Classics", nullptr,
                     new EmuAction(&sys(SYSTEM_FC), "Classics", rom(SYSTEM_FC, "Classics"), "",
                                   SYSTEM_FC, false, 1),
                     true);
    ListItem* homeless =
        new ListItem("X", nullptr, new EmuAction(nullptr, "X", "/r/x.nes", "", 7, true, 0), true);
    rows.insert(rows.end(), {foreign, bare, folder, homeless});
    ListItem* game = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    struct Case {
        ListItem* item;
        int type;
    };
    // The good game row is paired with list types that hold no favourites, so there the type alone
    // causes the refusal. The foreign action is tried under an app type as well as a game type.
    for (Case c : {Case{nullptr, SYSTEM_FC}, Case{foreign, SYSTEM_FC}, Case{bare, SYSTEM_FC},
                   Case{folder, SYSTEM_FC}, Case{homeless, SYSTEM_FC}, Case{game, WT_GLOBAL_SEARCH},
                   Case{game, WT_FAVOURITES}, Case{game, WT_OTHER}, Case{foreign, WT_APPS}}) {
        EXPECT_EQ(1, addFavourite(c.item, c.type));
        EXPECT_FALSE(root.exists(kFavouritesFile)) << (c.item ? c.item->name : "null") << c.type;
        if (c.item) {
            EXPECT_FALSE(c.item->favourite);
        }
    }
}

// What an addition prints, in order: the file is opened once the list's type is known to hold
// favourites, and the line's content is printed for games only.
TEST_F(PlayerListsTest, AddingAFavouriteLogsItsStepsInOrder) {
    AppInfo notes;
    notes.label = "Notes";
    notes.launch = root.at("/mnt/SDCARD/Apps/Notes/launch.sh");
    apps = {notes};
    // The action keeps the address of apps[0], so apps must not be changed after this point in the
    // test.
    ListItem* app = new ListItem("Notes", nullptr, new AppAction(&apps[0], true, WT_APPS), true);
    ListItem* bare = new ListItem("Bare", nullptr, nullptr, false);
    rows.insert(rows.end(), {app, bare});
    ListItem* game = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    // Only a prefix is given, ending at "0x", so the hexadecimal value printed after it is left
    // unchecked.
    const std::string open = "open " + favouritesPath() + " 0x";
    const std::string label = "add to favorite label Contra, launch , type 7, rompath " +
                              rom(SYSTEM_FC, "Contra.nes") + ", imgpath " + sys(SYSTEM_FC).imgpath +
                              "/Contra.png\n";
    struct Case {
        const char* name;
        ListItem* item;
        int type;
        // Texts are matched exactly as printed, spelling included, so changing a log message means
        // changing it here too.
        std::vector<std::string> inOrder;  // lines that must come, in this order
        std::vector<std::string> never;
    } cases[] = {
        {"a game", game, SYSTEM_FC, {"add favorite\n", open, label}, {}},
        {"an app", app, WT_APPS, {"add favorite\n", open}, {"add to favorite label"}},
        {"a list of another type",
         game,
         WT_OTHER,
         {"add favorite\n", "add to favorite error: unkown win 15\n"},
         {"open "}},
        {"a row without an action",
         bare,
         SYSTEM_FC,
         {"add favorite\n", open, "add to favorite error: emu param"},
         {"add to favorite label"}},
    };
    for (const Case& c : cases) {
        std::string log =
            captured([&] { EXPECT_EQ(1, AddFavoriteAction(c.item, c.type).dowork(c.item->name)); });
        // The search resumes after the end of the previous match, so a text that appears only
        // earlier in the log counts as missing. After a miss the position stays where it was, and
        // the remaining texts are still checked.
        size_t at = 0;
        for (const std::string& line : c.inOrder) {
            size_t found = log.find(line, at);
            EXPECT_NE(std::string::npos, found) << c.name << ": " << line << " in\n" << log;
            if (found != std::string::npos) at = found + line.size();
        }
        for (const std::string& line : c.never)
            EXPECT_EQ(std::string::npos, log.find(line)) << c.name << ": " << log;
    }
}

// Goes through three ways in which the file cannot be written: read-only, a directory in its
// place, and a full card. In each case the old contents must survive and the new row must stay
// unmarked.
TEST_F(PlayerListsTest, UnreadableOrReadOnlyFilesAreNeverEmptied) {
    ListItem* contra = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    addFavourite(contra, SYSTEM_FC);
    // The second copy gives the opening below a reason to rewrite, so an unchanged file shows that
    // the rewrite was held back and not merely unneeded.
    addFavourite(contra, SYSTEM_FC);
    const std::string twice = fileText();
    ASSERT_EQ(0, chmod(favouritesPath().c_str(), 0444));
    auto menu = openFavourites();
    ASSERT_NE(nullptr, menu) << "a read-only card still shows its favourites";
    EXPECT_EQ(1, menu->count());
    EXPECT_EQ(twice, fileText()) << "and its file is not rewritten";
    ListItem* tetris = gameRow(SYSTEM_GB, "Tetris", "Tetris.gb");
    EXPECT_EQ(1, addFavourite(tetris, SYSTEM_GB));
    EXPECT_EQ(twice, fileText());
    EXPECT_FALSE(tetris->favourite) << "a favourite that was not written shows no mark";

    root.remove(kFavouritesFile);
    // A directory at the file's path can be neither read nor appended to as a file, so no menu
    // comes back.
    root.mkdir(kFavouritesFile);
    EXPECT_EQ(nullptr, openFavourites());
    // The earlier additions set this mark. It has to be cleared first, or the check after the
    // failed addition would see the old value.
    contra->favourite = false;
    EXPECT_EQ(1, addFavourite(contra, SYSTEM_FC));
    EXPECT_FALSE(contra->favourite);

    // The file reads and may be written, but the card is full.
    root.remove(kFavouritesFile);
    // The file is put back before the card is filled, since this write needs to succeed.
    root.write(kFavouritesFile, twice);
    ListItem* zelda = gameRow(SYSTEM_FC, "Zelda", "Zelda.nes");
    int added = 0;
    {
        // Lives only for the addition; the block ends before the file is read and compared.
        FullCard full;
        added = addFavourite(zelda, SYSTEM_FC);
    }
    EXPECT_EQ(1, added);
    EXPECT_EQ(twice, fileText());
    EXPECT_FALSE(zelda->favourite) << "a favourite the card did not keep shows no mark";
}

// The list in memory was read from a good file, which then changes behind its back. Writing the
// list back must leave the file as it is now: an oversized one keeps its text and a missing one is
// not created.
TEST_F(PlayerListsTest, ARemovalNeverEmptiesAFileThatCannotBeReadBack) {
    std::string big;
    // Stops at the first line that takes the text beyond 4 << 20 = 4,194,304 bytes, so it ends
    // less than one line over that size.
    while (big.size() <= (4u << 20))
        big += "{\"label\":\"Big\",\"launch\":\"\",\"type\":7,\"rompath\":\"/r/big.nes\"}\n";
    struct Case {
        const char* name;
        bool present;  // what the file is when the list is written back
        std::string text;
    };
    for (const Case& c : {Case{"grown past the limit", true, big}, Case{"gone", false, ""}}) {
        root.remove(kFavouritesFile);
        addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
        addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
        auto menu = openFavourites();
        ASSERT_NE(nullptr, menu);
        ASSERT_EQ(2, menu->count());
        // The flag only marks the row. dropRemovedItems takes it out of the menu, and the file is
        // reached by writeFavourites further down, which leaves room to swap the file in between.
        row(*menu, 0)->removed = true;
        bool dropped = false;
        captured([&] { dropped = dropRemovedItems(menu.get(), WT_FAVOURITES); });
        ASSERT_TRUE(dropped);
        if (c.present)
            root.write(kFavouritesFile, c.text);
        else
            root.remove(kFavouritesFile);
        captured([&] { writeFavourites(favouritesPath(), menu.get()); });
        ASSERT_EQ(c.present, root.exists(kFavouritesFile)) << c.name;
        if (c.present) {
            // Compared with EXPECT_TRUE so that a failure does not print megabytes of text.
            EXPECT_TRUE(c.text == fileText()) << c.name << ": the file was changed";
        }
    }
}

// Follows a removal through the window: the action marks the row, tick() drops it from the menu,
// onHide() writes the file. The unresolved line between the favourites has no row, so a writer
// that went by rows alone would lose it.
TEST_F(PlayerListsTest, RemovedRowsLeaveTheFileOnceTheWindowHides) {
    const std::string gone =
        "{\"label\":\"Gone\",\"launch\":\"/x/launch.sh\",\"type\":24,\"rompath\":\"/r/g\"}";
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    root.write(kFavouritesFile, fileText() + gone + "\n");
    addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
    addFavourite(gameRow(SYSTEM_MD, "Sonic", "Sonic.md"), SYSTEM_MD);
    const std::string before = fileText();

    // The cast picks the constructor overload that takes an emulator; a bare nullptr names no
    // type. The stack owns the window from the next line on.
    MenuWindow* window = new MenuWindow(1, WT_FAVOURITES, (EmuInfo*)nullptr);
    stack.emplace_back(window);
    captured([&] { window->onShow(); });
    ASSERT_NE(nullptr, window->menu());
    ASSERT_EQ(3, window->menu()->count());
    TextMenu* menu = static_cast<TextMenu*>(window->menu());
    // Both pointers are fetched before any removal, since indexes shift once rows are dropped.
    // They must not be used after tick().
    ListItem* contra = row(*menu, 0);
    ListItem* sonic = row(*menu, 2);
    EXPECT_EQ(1, RemoveFavoriteAction(contra, WT_FAVOURITES).dowork(""));
    EXPECT_EQ(1, RemoveFavoriteAction(sonic, WT_FAVOURITES).dowork(""));
    // A removal without a row is accepted and changes nothing.
    EXPECT_EQ(1, RemoveFavoriteAction(nullptr, WT_FAVOURITES).dowork(""));
    captured([&] { window->tick(); });
    ASSERT_EQ(1, menu->count());
    EXPECT_EQ("Tetris", row(*menu, 0)->name);
    // The cursor was on Contra at index 0. The index stays and now points at Tetris, the row that
    // moved up.
    EXPECT_EQ(0, menu->currentIndex());
    EXPECT_EQ(before, fileText()) << "nothing is written before the window hides";
    captured([&] { window->onHide(); });
    std::vector<std::string> lines = linesOf(fileText());
    ASSERT_EQ(2u, lines.size()) << fileText();
    EXPECT_EQ(gone, lines[0]);
    // Tetris was added in the other key order, so this line also shows that the write at hide puts
    // kept favourites into the rewritten form.
    EXPECT_EQ("{\"label\":\"Tetris\",\"launch\":\"\",\"rompath\":\"" + rom(SYSTEM_GB, "Tetris.gb") +
                  "\",\"imgpath\":\"" + sys(SYSTEM_GB).imgpath + "/Tetris.png\",\"type\":9}",
              lines[1]);

    // A window closed without a removal leaves the file alone, even its lines in added form.
    addFavourite(gameRow(SYSTEM_MD, "Sonic", "Sonic.md"), SYSTEM_MD);
    // Sonic's new line still has "type" before "rompath". Any write would reorder it, so equal
    // text means that hiding did not write.
    const std::string now = fileText();
    MenuWindow* again = new MenuWindow(1, WT_FAVOURITES, (EmuInfo*)nullptr);
    stack.emplace_back(again);
    captured([&] {
        again->onShow();
        again->tick();
        again->onHide();
    });
    EXPECT_EQ(now, fileText());
}

// A power cut can leave NUL bytes between the lines: the next write keeps every favourite.
TEST_F(PlayerListsTest, NulBytesBetweenLinesLoseNoFavouriteAtTheNextWrite) {
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
    addFavourite(gameRow(SYSTEM_MD, "Sonic", "Sonic.md"), SYSTEM_MD);
    addFavourite(gameRow(SYSTEM_GBA, "Metroid", "Metroid.gba"), SYSTEM_GBA);
    const std::vector<std::string> added = linesOf(fileText());
    ASSERT_EQ(4u, added.size());
    const std::string nul(1, '\0');
    // Places NUL bytes in front of a line, alone on a line, in place of the line feed between
    // Sonic and Metroid, and after the last line. Sonic and Metroid thus share one physical line
    // and must still be read as two favourites.
    root.write(kFavouritesFile, added[0] + "\n" + nul + added[1] + "\n" + nul + nul + "\n" +
                                    added[2] + nul + added[3] + "\n" + nul);

    MenuWindow* window = new MenuWindow(1, WT_FAVOURITES, (EmuInfo*)nullptr);
    stack.emplace_back(window);
    captured([&] { window->onShow(); });
    ASSERT_NE(nullptr, window->menu());
    TextMenu* menu = static_cast<TextMenu*>(window->menu());
    ASSERT_EQ(4, menu->count());
    // Removing Contra gives the window a reason to write when it hides; the three others have to
    // come through that write.
    EXPECT_EQ(1, RemoveFavoriteAction(row(*menu, 0), WT_FAVOURITES).dowork(""));
    captured([&] {
        window->tick();
        window->onHide();
    });
    std::vector<Favourite> left;
    // Read back by the parser and compared by label, so the check covers content and order, not
    // the exact bytes.
    ASSERT_EQ(FavouritesRead::Ok, readFavourites(favouritesPath(), left));
    std::vector<std::string> labels;
    for (const Favourite& f : left) labels.push_back(f.label);
    EXPECT_EQ((std::vector<std::string>{"Tetris", "Sonic", "Metroid"}), labels) << fileText();
}

TEST_F(PlayerListsTest, ARemovedRowTakesItsOwnLineWhateverLaunchPathItHolds) {
    // Rows find their emulator or app by a prefix of the line's launch path, or ignore it for a
    // built-in system: the line must go all the same.
    AppInfo notes;
    notes.label = "Notes";
    notes.launch = root.at("/mnt/SDCARD/Apps/Notes/launch.sh");
    apps = {notes};
    const std::string ngp = customEmulators[0].launch;
    // Already in the rewritten key order, so the file can be compared byte for byte after the
    // write.
    const std::string kept = "{\"label\":\"Kept\",\"launch\":\"\",\"rompath\":\"" +
                             rom(SYSTEM_GB, "Kept.gb") + "\",\"imgpath\":\"\",\"type\":9}";
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"built-in system line with a launch path",
         "{\"label\":\"Contra\",\"launch\":\"/old/launch.sh\",\"type\":7,\"rompath\":\"" +
             rom(SYSTEM_FC, "Contra.nes") + "\",\"imgpath\":\"\"}"},
        {"custom emulator line longer than the emulator's launch path",
         "{\"label\":\"Pac\",\"launch\":\"" + ngp +
             " -f\",\"type\":24,\"rompath\":\"/r/Pac.ngp\",\"imgpath\":\"\"}"},
        {"app line longer than the app's launch path",
         "{\"label\":\"Notes\",\"launch\":\"" + notes.launch + " -f\",\"type\":3}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root.write(kFavouritesFile, c.line + "\n" + kept + "\n");
        MenuWindow* window = new MenuWindow(1, WT_FAVOURITES, (EmuInfo*)nullptr);
        stack.emplace_back(window);
        captured([&] { window->onShow(); });
        ASSERT_NE(nullptr, window->menu());
        TextMenu* menu = static_cast<TextMenu*>(window->menu());
        ASSERT_EQ(2, menu->count());
        EXPECT_EQ(1, RemoveFavoriteAction(row(*menu, 0), WT_FAVOURITES).dowork(""));
        captured([&] {
            window->tick();
            window->onHide();
        });
        EXPECT_EQ(kept + "\n", fileText());
        // Drops this case's window before the next one writes a new file and opens another window.
        stack.pop_back();
    }
}

TEST_F(PlayerListsTest, RepeatedLineIsLoggedWithItsLineFeed) {
    ListItem* contra = gameRow(SYSTEM_FC, "Contra", "Contra.nes");
    addFavourite(contra, SYSTEM_FC);
    addFavourite(contra, SYSTEM_FC);
    // Both additions came from the same row, so the two lines are identical and either one would
    // do as the expected text.
    const std::string line = linesOf(fileText())[1];
    std::string log;
    auto menu = openFavourites(&log);
    ASSERT_NE(nullptr, menu);
    // The line is printed together with its own line feed, so " is repeat" starts the next line of
    // the log.
    EXPECT_NE(std::string::npos, log.find(line + "\n is repeat\n")) << log;
}

// Rows that stay are logged too, with 0, in list order. The second pass finds nothing marked,
// returns false and prints only the row that is left.
TEST_F(PlayerListsTest, EveryRowVisitedForRemovalIsLogged) {
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
    auto menu = openFavourites();
    ASSERT_EQ(2, menu->count());
    row(*menu, 0)->removed = true;
    bool dropped = false;
    std::string log = captured([&] { dropped = dropRemovedItems(menu.get(), WT_FAVOURITES); });
    EXPECT_TRUE(dropped);
    EXPECT_NE(std::string::npos, log.find("refresh Contra removed 1\nrefresh Tetris removed 0\n"))
        << log;
    log = captured([&] { dropped = dropRemovedItems(menu.get(), WT_FAVOURITES); });
    EXPECT_FALSE(dropped);
    EXPECT_EQ("refresh Tetris removed 0\n", log);
}

TEST_F(PlayerListsTest, DroppingRowsUnderTheCursorKeepsItOnARow) {
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    addFavourite(gameRow(SYSTEM_GB, "Tetris", "Tetris.gb"), SYSTEM_GB);
    addFavourite(gameRow(SYSTEM_MD, "Sonic", "Sonic.md"), SYSTEM_MD);
    auto menu = openFavourites();
    ASSERT_EQ(3, menu->count());
    // Puts the cursor on the last of three rows with a page from 0 to 2. The page end is the index
    // of the last row shown, not one past it.
    menu->restorePos(2, 0, 2);
    ASSERT_EQ(2, menu->currentIndex());
    row(*menu, 2)->removed = true;
    EXPECT_TRUE(dropRemovedItems(menu.get(), WT_FAVOURITES));
    // Index 2 no longer exists once the last row is dropped, so cursor and page end both step back
    // to 1.
    EXPECT_EQ(1, menu->currentIndex()) << "the cursor was on the last row";
    EXPECT_EQ(1, menu->pageEnd());
    ASSERT_NE(nullptr, row(*menu, menu->currentIndex()));
    EXPECT_EQ("Tetris", row(*menu, menu->currentIndex())->name);
    row(*menu, 0)->removed = true;
    row(*menu, 1)->removed = true;
    EXPECT_TRUE(dropRemovedItems(menu.get(), WT_FAVOURITES));
    // An emptied list has 0 for its cursor and both page ends, the same numbers as a list of one
    // row. Code must ask count() before fetching the current row.
    EXPECT_EQ(0, menu->count());
    EXPECT_EQ(0, menu->currentIndex());
    EXPECT_EQ(0, menu->pageStart());
    EXPECT_EQ(0, menu->pageEnd());
}

// The test writes no picture file, so the running timer shows that a preview was requested, not
// that an image was loaded.
TEST_F(PlayerListsTest, FavouriteRowsPreviewTheirOwnPicture) {
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    MenuWindow* window = new MenuWindow(1, WT_FAVOURITES, (EmuInfo*)nullptr);
    stack.emplace_back(window);
    captured([&] {
        window->onShow();
        window->tick();
    });
    EXPECT_TRUE(window->thumbTimerRunning()) << "the row's picture is asked for";
    captured([&] { window->onHide(); });
}

TEST_F(PlayerListsTest, ClearRemovesTheFileAndEmptiesTheList) {
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    auto menu = openFavourites();
    ASSERT_EQ(1, menu->count());
    EXPECT_EQ(1, ClearFavoriteAction(menu.get(), WT_FAVOURITES).dowork(""));
    EXPECT_FALSE(root.exists(kFavouritesFile));
    EXPECT_EQ(0, menu->count());
    // The marks have to follow the file: a ROM that was a favourite before the clearing must not
    // be reported as one after it.
    EXPECT_FALSE(favouriteMarks(favouritesPath())->hasRom(rom(SYSTEM_FC, "Contra.nes")));

    // Without a file the list is left as it is.
    auto other = std::unique_ptr<FavouritesMenu>(new FavouritesMenu());
    other->addItem(new ListItem("kept", nullptr, nullptr, false));
    // The result is 1 here as well, so it does not tell whether anything was cleared.
    EXPECT_EQ(1, ClearFavoriteAction(other.get(), WT_FAVOURITES).dowork(""));
    EXPECT_EQ(1, other->count());
}

// Two of the four entries cannot be resolved, one by its type and one by its launch path. They are
// logged and skipped without spoiling the rows around them. An empty list gives a null menu, not
// an empty one.
TEST_F(PlayerListsTest, RecentListShowsEveryGameNewestFirstWithItsMark) {
    // The launch path stays empty, which is enough for a built-in system's game; the custom
    // emulator entry below sets its own.
    auto entry = [&](const std::string& label, int id, const std::string& file) {
        RecentItem r;
        r.label = label;
        r.rompath = rom(id, file);
        r.type = id;
        return r;
    };
    EXPECT_EQ(nullptr, createRecentMenu(recentList));
    recentList.push_back(entry("Tetris", SYSTEM_GB, "Tetris.gb"));
    recentList.push_back(entry("Tetris", SYSTEM_FC, "Tetris.nes"));
    RecentItem stray = entry("Stray", SYSTEM_FC, "Stray.nes");
    stray.type = 27;
    recentList.push_back(stray);
    RecentItem lost = entry("Lost", SYSTEM_FC, "Lost.ngp");
    lost.type = WT_CUSTOM_EMULATOR;
    lost.launch = "/mnt/SDCARD/Emus/Gone/launch.sh";
    recentList.push_back(lost);
    // Marks only the second of two entries with the same label. Row 0 staying unmarked shows that
    // games are matched by ROM path and not by name.
    addFavourite(gameRow(SYSTEM_FC, "Tetris", "Tetris.nes"), SYSTEM_FC);
    std::unique_ptr<TextMenu> menu;
    std::string log = captured([&] { menu.reset(createRecentMenu(recentList)); });
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(2, menu->count()) << log;
    EXPECT_NE(std::string::npos, log.find("invalid recentlist type 27")) << log;
    EXPECT_NE(std::string::npos, log.find("invalid recentlist type 24")) << log;
    EXPECT_FALSE(row(*menu, 0)->favourite);
    EXPECT_TRUE(row(*menu, 1)->favourite);
    EXPECT_EQ(&sys(SYSTEM_FC), dynamic_cast<EmuAction*>(row(*menu, 1)->theaction)->emu);

    EXPECT_EQ(1, ClearRecentAction(menu.get(), WT_RECENT).dowork(""));
    // The action clears the global list itself as well as the rows on screen.
    EXPECT_TRUE(recentList.empty());
    EXPECT_EQ(0, menu->count());
}

TEST_F(PlayerListsTest, SearchActionsOpenTheirWindowsAndThePopupQueuesTheKeyboard) {
    PopupSearchIME popup(SYSTEM_FC, nullptr);
    EXPECT_EQ(RESULT_CLOSE_ANY, popup.dowork("Search"));
    // The popup leaves the keyboard in pendingWindows and does not put it on the stack, which is
    // why the stack holds just the results window later on.
    ASSERT_EQ(1u, pendingWindows.size());
    ImeWindow* keyboard = dynamic_cast<ImeWindow*>(pendingWindows[0].get());
    ASSERT_NE(nullptr, keyboard);
    EXPECT_EQ(105, keyboard->titleId());
    // Borrowed from the keyboard, which pendingWindows still owns. That entry has to stay in place
    // while the action is used below.
    SearchAction* search = dynamic_cast<SearchAction*>(keyboard->action());
    ASSERT_NE(nullptr, search);
    EXPECT_EQ(SYSTEM_FC, search->winType);

    // The search key opens the results over the keyboard, which stays below them.
    root.write("/mnt/SDCARD/Roms/FC/Contra.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Castlevania.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Tetris.nes", "x");
    // Indexes the three files written above before either search runs.
    captured([&] { prepareRomDb(sys(SYSTEM_FC), ".", ""); });
    int r = 0;
    captured([&] { r = search->dowork("c"); });
    EXPECT_EQ(-1, r);
    ASSERT_EQ(1u, stack.size());
    MenuWindow* results = dynamic_cast<MenuWindow*>(stack.back().get());
    ASSERT_NE(nullptr, results);
    EXPECT_EQ(SYSTEM_FC, results->type());
    EXPECT_EQ("Search:c", results->titleText());
    ASSERT_NE(nullptr, results->menu());
    // "c" finds Contra and Castlevania, whose names begin with a capital, and leaves out Tetris.
    EXPECT_EQ(2, results->menu()->count());
    captured([&] { results->onHide(); });
    // Removes the first results window so that the size of 1 checked next can only come from the
    // global search.
    stack.clear();

    captured([&] { r = GlobalSearchAction().dowork("te"); });
    EXPECT_EQ(-1, r);
    ASSERT_EQ(1u, stack.size());
    results = dynamic_cast<MenuWindow*>(stack.back().get());
    ASSERT_NE(nullptr, results);
    EXPECT_EQ(WT_GLOBAL_SEARCH, results->type());
    ASSERT_NE(nullptr, results->menu());
    EXPECT_EQ(1, results->menu()->count());
    captured([&] { results->onHide(); });
}

TEST_F(PlayerListsTest, AppsAreListedMarkedAndKeptAsFavourites) {
    AppInfo clock;
    clock.label = "Clock";
    clock.launch = root.at("/mnt/SDCARD/Apps/Clock/launch.sh");
    // Same label as the first app with another launch path; the list must not merge the two.
    AppInfo other = clock;
    other.launch = root.at("/mnt/SDCARD/Apps/Clock2/launch.sh");
    AppInfo notes;
    notes.label = "Notes";
    notes.launch = root.at("/mnt/SDCARD/Apps/Notes/launch.sh");
    apps = {clock, other, notes};

    std::unique_ptr<TextMenu> list;
    captured([&] { list.reset(createAppsMenu(apps)); });
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->count()) << "two apps of one label are two rows";
    AppAction* first = dynamic_cast<AppAction*>(row(*list, 0)->theaction);
    ASSERT_NE(nullptr, first);
    // The row refers to the entry in apps itself, not to a copy, so the vector must keep its place
    // while the menu is open.
    EXPECT_EQ(&apps[0], first->app);
    EXPECT_TRUE(first->detail);
    EXPECT_FALSE(row(*list, 0)->favourite);

    EXPECT_EQ(1, addFavourite(row(*list, 2), WT_APPS));
    EXPECT_TRUE(row(*list, 2)->favourite);
    // An app's line carries no ROM or picture path; it is recognised by its launch path and type
    // 3.
    EXPECT_EQ("{\"label\":\"Notes\",\"launch\":\"" + notes.launch + "\",\"type\":3}",
              linesOf(fileText()).back());
    captured([&] { list.reset(createAppsMenu(apps)); });
    EXPECT_TRUE(row(*list, 2)->favourite) << "marked by its label on the next build";
    EXPECT_FALSE(row(*list, 0)->favourite);

    auto favourites = openFavourites();
    ASSERT_NE(nullptr, favourites);
    ASSERT_EQ(1, favourites->count());
    AppAction* fav = dynamic_cast<AppAction*>(row(*favourites, 0)->theaction);
    ASSERT_NE(nullptr, fav);
    // The favourites row leads back to the same entry in apps. Its detail flag is false, unlike
    // that of the row in the apps list.
    EXPECT_EQ(&apps[2], fav->app);
    EXPECT_FALSE(fav->detail);

    // The same app launched twice is one recent row, found by its launch path.
    RecentItem r;
    r.label = "Notes";
    r.launch = notes.launch;
    r.type = WT_APPS;
    recentList = {r, r};
    std::unique_ptr<TextMenu> recent;
    captured([&] { recent.reset(createRecentMenu(recentList)); });
    ASSERT_EQ(1, recent->count());
    EXPECT_TRUE(row(*recent, 0)->favourite);

    // An app that is gone keeps its favourites line.
    apps.pop_back();
    // Notes was the last app and has just been taken out, so its line no longer resolves. Adding
    // Contra twice creates a repeat, which makes the opening rewrite the file and puts the Notes
    // line to the test; only Contra gets a row.
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    addFavourite(gameRow(SYSTEM_FC, "Contra", "Contra.nes"), SYSTEM_FC);
    favourites = openFavourites();
    EXPECT_EQ(1, favourites->count());
    EXPECT_EQ("{\"label\":\"Notes\",\"launch\":\"" + notes.launch + "\",\"type\":3}",
              linesOf(fileText())[0]);
}

}  // namespace
