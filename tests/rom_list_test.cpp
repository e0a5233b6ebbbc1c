/*
 * Checks how a game list pages its rows out of the ROM database: which rows it asks for when it
 * opens, moves, restores a position or searches, and what the loaded rows then hold. Except in the
 * last test, the list records its page jobs instead of queuing them, so a test can compare the
 * pairs of first row and count, then run the jobs itself or drop them. The fixture builds a
 * database from files under a temporary root, sets the row count from it and opens it, in that
 * order. A row reads as null until the job for its page has run, so tests call runAll() before
 * they look at rows.
 */
#include "screens/rom_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "library/titles.h"
#include "runtime/settings.h"
#include "screens/actions.h"
#include "tests/test_support.h"

namespace {

// A list whose page requests are recorded instead of queued; run() serves them here.
class RecordingList : public DBCachedTextMenu {
  public:
    using DBCachedTextMenu::DBCachedTextMenu;
    // The list owns the jobs still recorded. This body runs before the base destructor, so they
    // are deleted while the base part of the list still exists.
    ~RecordingList() override {
        for (DBCacheWorker* j : jobs) delete j;
    }
    void pushJob(DBCacheWorker* job) override { jobs.push_back(job); }
    std::vector<std::pair<int, int>> requests() const {
        std::vector<std::pair<int, int>> r;
        for (DBCacheWorker* j : jobs) r.push_back({j->first(), j->count()});
        return r;
    }
    // Runs every recorded request in order and forgets them.
    void runAll() {
        // Each job runs on the calling thread, with done() after run() and before the delete.
        for (DBCacheWorker* j : jobs) {
            j->run();
            j->done();
            delete j;
        }
        // The pointers are dead by now; leaving them here would make the destructor delete them a
        // second time.
        jobs.clear();
    }
    // Drops the requests without running them, so their rows stay unloaded and the next requests()
    // shows only what later calls ask for.
    void forget() {
        for (DBCacheWorker* j : jobs) delete j;
        jobs.clear();
    }
    bool rowNumbersShown() const { return showRowNumbers; }
    // Places the cursor without going through a move, so no request is recorded and the one that
    // follows comes from the call under test alone.
    void setCursor(int c) { cur = c; }

    // Owning raw pointers. A test that moves them out, as the in-place search does, must delete
    // them itself.
    std::vector<DBCacheWorker*> jobs;
};

using Requests = std::vector<std::pair<int, int>>;

class RomListCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The map is shared by the tests of one process, so it is filled only by the first that
        // finds it empty.
        if (pinyinMap.empty()) initPinyinMap();
        loadTitleLibrary(LAUNCHER_SOURCE_DIR "/res/titles");
        // The language is shared state too and one test changes it, so every test starts by
        // setting it to English.
        set_language_file("en.lang");
        emu.label = "FC";
        // The final "/" is kept when paths are joined, so expected paths such as emu.rompath +
        // "/Hacks" hold a double slash.
        emu.rompath = root.at("/mnt/SDCARD/Roms/FC/");
        emu.imgpath = root.at("/mnt/SDCARD/Imgs/FC/");
        root.mkdir("/mnt/SDCARD/Roms/FC");
    }
    // The two-digit number makes name order equal number order ("Game 02" before "Game 10"), so
    // row i is game i for counts up to 100 when the folder holds nothing else.
    void games(int n, const char* ext = ".nes") {
        for (int i = 0; i < n; i++) {
            char name[32];
            snprintf(name, sizeof name, "Game %02d%s", i, ext);
            root.write(std::string("/mnt/SDCARD/Roms/FC/") + name, "x");
        }
    }
    // A recording list over the built database of the folder (or a search of it).
    std::unique_ptr<RecordingList> open(const std::string& ppath = ".",
                                        const std::string& search = "") {
        std::unique_ptr<RecordingList> list(new RecordingList("FC", &emu, SYSTEM_FC, search));
        captured([&] {
            // Must come before prepareDB(): it creates the file that prepareDB() opens and returns
            // the number of rows. With a search text it builds nothing, so the database must
            // already exist, for example from an earlier open() without one.
            list->setCount(prepareRomDb(emu, ppath, search));
            list->prepareDB(romDbPath(emu), romDbFolder(emu), ppath);
        });
        return list;
    }
    // The cast keeps null as null, so a row that is not loaded or lies past the end can be tested
    // directly.
    ListItem* item(RecordingList& list, int i) { return static_cast<ListItem*>(list.getItem(i)); }

    TempRoot root;
    EmuInfo emu;
};

TEST_F(RomListCacheTest, OpeningAsksForTheFirstPage) {
    games(12);
    auto list = open();
    EXPECT_EQ(12, list->count());
    EXPECT_EQ((Requests{{0, 5}}), list->requests());
}

// A move down asks from the cursor onwards and a move up asks for the rows ending at the cursor,
// at most five and cut at either end of the list.
TEST_F(RomListCacheTest, MovesAskForTheRowsAroundTheCursor) {
    games(12);
    auto list = open();
    // Loads rows 0 to 4, which the wrap to row 0 below relies on finding in the cache.
    captured([&] { list->runAll(); });
    list->setCursor(9);
    list->next();
    EXPECT_EQ(10, list->currentIndex());
    // From row 10 of 12 only rows 10 and 11 are left, hence a count of 2 and not 5.
    EXPECT_EQ((Requests{{10, 2}}), list->requests());
    list->forget();
    list->setCursor(11);
    list->next();
    EXPECT_EQ(0, list->currentIndex());
    EXPECT_EQ((Requests{{0, 5}}), list->requests());
    // those rows are cached already: the job runs no query
    std::string out = captured([&] { list->runAll(); });
    EXPECT_EQ(std::string::npos, out.find("put ")) << out;

    list->setCursor(2);
    list->prev();
    EXPECT_EQ(1, list->currentIndex());
    // Moving up to row 1 leaves just rows 0 and 1 to end at the cursor.
    EXPECT_EQ((Requests{{0, 2}}), list->requests());
    list->forget();
    list->setCursor(0);
    list->prev();
    EXPECT_EQ(11, list->currentIndex());
    // Wrapping upwards lands on the last row, and five rows ending at 11 start at 11 - 4 = 7.
    EXPECT_EQ((Requests{{7, 5}}), list->requests());
    list->forget();
    list->setCursor(3);
    list->pageDown();
    // A page down from row 3 goes five rows on to row 8, leaving rows 8 to 11. The page up then
    // returns to row 3 and asks for rows 0 to 3.
    EXPECT_EQ((Requests{{8, 4}}), list->requests());
    list->forget();
    list->pageUp();
    EXPECT_EQ((Requests{{0, 4}}), list->requests());
}

TEST_F(RomListCacheTest, RestoringAPositionAsksForTheStoredPage) {
    games(20);
    auto list = open();
    list->forget();
    // The stored end is inclusive: 5 to 9 is five rows, and 5 to 6 is 6 - 5 + 1 = 2 rows.
    const struct {
        int cur, start, end;
        Requests expected;
    } cases[] = {
        {7, 5, 9, {{5, 5}}},
        {7, 5, 0, {{5, 5}}},  // no stored end: five rows
        {6, 5, 6, {{5, 2}}},
    };
    for (const auto& c : cases) {
        list->restorePos(c.cur, c.start, c.end);
        EXPECT_EQ(c.expected, list->requests()) << c.cur << " " << c.start << " " << c.end;
        list->forget();
    }
    EXPECT_EQ(6, list->currentIndex());
}

// Positions come from files anyone can write: whatever they hold, the list asks for one page of
// its own rows, and for the row under its cursor.
TEST_F(RomListCacheTest, HostileRestoredPositionsAskForOnePageInsideTheList) {
    games(20);
    auto list = open();
    const int kMax = INT_MAX, kMin = INT_MIN;
    // A stored page is used only if it lies in the list and holds the cursor, and is then cut to
    // five rows. A cursor below the page gives the five rows ending at it: cursor 7 with page 0 to
    // 19 gives 7 - 4 = 3, so {3, 5}. A cursor above the page, or a page that ends before it
    // starts, gives five rows from the cursor. A cursor outside the list gives the first page,
    // even when it is far past the end.
    const struct {
        int cur, start, end;
        std::pair<int, int> expected;
    } cases[] = {
        {0, 0, kMax, {0, 5}},           // the end is no row: the page is not taken
        {0, 2147483646, kMax, {0, 5}},  // nor a start far past the list
        {kMin, kMin, kMax, {0, 5}},
        {kMax, kMax, kMax, {0, 5}},
        {kMin, 0, 4, {0, 5}},
        {2, -1, 3, {0, 5}},
        {7, 0, 19, {3, 5}},     // a page of the whole folder: one page, ending at the cursor
        {12, 15, 10, {12, 5}},  // a page that ends before it starts: drawn from the cursor
        {2, 5, 9, {2, 5}},      // a cursor above the stored page
        {19, 0, 0, {15, 5}},    // a cursor outside the stored page
        {19, 15, 19, {15, 5}},
        {7, 5, 9, {5, 5}},
        {2, 0, 19, {0, 5}},  // a long page cut to the five rows it shows
        {5, 0, 4, {1, 5}},   // a cursor just past the stored page
        {3, 3, 3, {3, 1}},   // a page of one row
    };
    for (const auto& c : cases) {
        // The cases share one list, so each starts again from row 0; the request this makes is
        // dropped before the case's own is recorded.
        list->restorePos(0, 0, 0);
        list->forget();
        list->restorePos(c.cur, c.start, c.end);
        EXPECT_EQ(Requests{c.expected}, list->requests())
            << c.cur << " " << c.start << " " << c.end;
        list->forget();
    }
}

TEST_F(RomListCacheTest, AShortListLogsTheEndOfRows) {
    games(2);
    auto list = open();
    std::string out = captured([&] { list->runAll(); });
    // 101 is SQLITE_DONE: rows 0 and 1 were read, and the step for a third found no more.
    EXPECT_NE(std::string::npos, out.find("get item 2, db step return 101")) << out;
    EXPECT_NE(std::string::npos, out.find("put FC_0 to cache , type=0")) << out;
    ASSERT_NE(nullptr, item(*list, 1));
    EXPECT_EQ("Game 01", item(*list, 1)->name);
    EXPECT_EQ(nullptr, item(*list, 2));
}

TEST_F(RomListCacheTest, FolderRowsComeFirstAndTurnRowNumbersOff) {
    games(3);
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Hack.nes", "x");
    auto list = open();
    // Three games and one row for Hacks. The game inside Hacks belongs to that folder's own list
    // and is not counted here.
    EXPECT_EQ(4, list->count());
    captured([&] { list->runAll(); });
    // Loading the folder row does not turn the numbers off; fetching it with getItem() does, which
    // is why this is checked both before and after item().
    EXPECT_TRUE(list->rowNumbersShown());
    ListItem* folder = item(*list, 0);
    ASSERT_NE(nullptr, folder);
    EXPECT_FALSE(list->rowNumbersShown());
    EXPECT_EQ("Hacks", folder->name);
    auto* action = dynamic_cast<EmuAction*>(folder->theaction);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(1, action->isDir);
    EXPECT_FALSE(action->detail);
    EXPECT_EQ("Hacks", action->dirName);
    EXPECT_FALSE(action->canFavourite());
    EXPECT_EQ(emu.rompath + "/Hacks", action->romPath);
    EXPECT_EQ(emu.rompath + "/Hacks", std::string(list->getImagePath(0)));
    ListItem* game = item(*list, 1);
    ASSERT_NE(nullptr, game);
    EXPECT_EQ("Game 00", game->name);
    EXPECT_EQ("Game 00", game->rawName);
    EXPECT_FALSE(game->twoLine);
    EXPECT_EQ("FC", game->subText);
    auto* gameAction = dynamic_cast<EmuAction*>(game->theaction);
    ASSERT_NE(nullptr, gameAction);
    EXPECT_EQ(0, gameAction->isDir);
    EXPECT_TRUE(gameAction->detail);
    EXPECT_TRUE(gameAction->canFavourite());
    EXPECT_EQ(SYSTEM_FC, gameAction->winType());
    EXPECT_EQ(emu.imgpath + "/Game 00.png", gameAction->imgPath);
    EXPECT_FALSE(list->rowNumbersShown());  // they stay off
}

TEST_F(RomListCacheTest, ASubFolderListShowsItsOwnGames) {
    games(3);
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Hack 1.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Hack 2.nes", "x");
    // One database file holds the rows of both folders; the second list opens the same file and
    // picks its rows by the folder name.
    auto top = open();
    auto list = open("Hacks");
    EXPECT_EQ(2, list->count());
    captured([&] { list->runAll(); });
    ASSERT_NE(nullptr, item(*list, 0));
    EXPECT_EQ("Hack 1", item(*list, 0)->name);
    EXPECT_EQ("Hack 2", item(*list, 1)->name);
}

// Leftovers in the database's place: the list loads every row it counts, or counts none (and
// shows its empty notice), never rows that stay "Loading".
TEST_F(RomListCacheTest, ABrokenDatabaseNeverGivesRowsThatDoNotLoad) {
    const struct {
        const char* what;
        bool folder;  // a folder in the file's place, else a table of other columns
        int rows;
    } cases[] = {
        {"table of other columns", false, 3},
        {"folder in the file's place", true, 0},
    };
    for (const auto& c : cases) {
        // Takes the database of the previous case away together with the games, so each case meets
        // only its own leftover.
        root.remove("/mnt/SDCARD/Roms/FC");
        games(3);
        if (c.folder) {
            // This name has to match what romDbPath() gives, or the folder would not stand in the
            // database's way.
            root.mkdir("/mnt/SDCARD/Roms/FC/FC_cache7.db");
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(emu), &db));
            // Holds one row, so a count of 3 below shows that the table was rebuilt from the games
            // and not merely counted.
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                              "CREATE TABLE \"FC_roms\"(disp, path, ppath);"
                                              "INSERT INTO \"FC_roms\" VALUES('x', '/x', '.');",
                                              nullptr, nullptr, nullptr));
            sqlite3_close(db);
        }
        auto list = open();
        EXPECT_EQ(c.rows, list->count()) << c.what;
        captured([&] { list->runAll(); });
        // Three rows fit in the first page, so one run must have loaded them. With a count of 0
        // the loop does nothing and the count check above carries the case.
        for (int i = 0; i < list->count(); i++) EXPECT_NE(nullptr, item(*list, i)) << c.what << i;
    }
}

TEST_F(RomListCacheTest, ShortNameTitlesFollowTheLanguage) {
    EmuInfo arcade = emu;
    arcade.label = "ARCADE";
    arcade.rompath = root.at("/mnt/SDCARD/Roms/ARCADE/");
    arcade.shortname = 1;
    root.write("/mnt/SDCARD/Roms/ARCADE/sf2.zip", "x");
    root.write("/mnt/SDCARD/Roms/ARCADE/10yard.zip", "x");  // known only in English
    set_language_file("ch.lang");
    // Built by hand because open() is tied to the fixture's own system and label.
    RecordingList list("ARCADE", &arcade, SYSTEM_ARCADE, "");
    captured([&] {
        list.setCount(prepareRomDb(arcade, "", ""));
        list.prepareDB(romDbPath(arcade), romDbFolder(arcade), ".");
        list.runAll();
    });
    // The rows were loaded under Chinese and are read under English: the titles expected below are
    // still Chinese, so they are settled when a row is loaded, not when it is fetched.
    set_language_file("en.lang");
    // Shown by its own name, and keyed by it, so what is shown is what is searched.
    ListItem* yard = item(list, 0);
    ASSERT_NE(nullptr, yard);
    EXPECT_EQ("10yard", yard->name);
    EXPECT_EQ("10yard", yard->searchKey);
    // Rows are sorted by the name stored in the database, the file's own, so "10yard" comes before
    // "sf2" whatever title is shown.
    ListItem* row = item(list, 1);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ("街头霸王II", row->name);
    EXPECT_EQ("sf2", row->rawName);
    EXPECT_EQ("sf2", row->fileKey);
    // One initial for each of the four Chinese characters (j, t, b, w), with the Latin "II" kept
    // as it is.
    EXPECT_EQ("jtbwII", row->searchKey);
    EXPECT_EQ("街头霸王II", dynamic_cast<EmuAction*>(row->theaction)->label);
}

TEST_F(RomListCacheTest, ASearchListHoldsGamesOfEverySubFolderAndNoFolderRows) {
    games(3);
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Game Hack.nes", "x");
    auto top = open();  // a search never builds the database
    auto list = open(".", "Game");
    // The three games and "Game Hack" from the sub-folder; the row for Hacks itself does not count
    // as a match.
    EXPECT_EQ(4, list->count());
    std::string out = captured([&] { list->runAll(); });
    EXPECT_NE(std::string::npos, out.find("mDBStrBuf = SELECT * FROM \"FC_roms\"")) << out;
    for (int i = 0; i < 4; i++) {
        ListItem* row = item(*list, i);
        ASSERT_NE(nullptr, row) << i;
        EXPECT_EQ(0, dynamic_cast<EmuAction*>(row->theaction)->isDir);
        EXPECT_FALSE(row->twoLine);  // one-line in a system's own search
    }
    EXPECT_TRUE(list->rowNumbersShown());
}

TEST_F(RomListCacheTest, AnInPlaceSearchReplacesTheRowsAndKeepsLateOnesOut) {
    games(10);
    root.write("/mnt/SDCARD/Roms/FC/Zelda.nes", "x");
    auto list = open();
    captured([&] { list->runAll(); });
    // jobs for the old rows, still waiting when the search comes: one of them for row 0
    list->setCursor(1);
    list->prev();
    list->setCursor(3);
    list->next();
    // Moving up from 1 asks for row 0 alone, and moving down from 3 asks for rows 4 to 8 of the
    // eleven.
    ASSERT_EQ((Requests{{0, 1}, {4, 5}}), list->requests());
    std::vector<DBCacheWorker*> late = std::move(list->jobs);
    // A moved-from vector has no guaranteed content, so it is emptied before the search records
    // new jobs in it.
    list->jobs.clear();
    int r = 0;
    std::string out = captured([&] { r = list->search("zel"); });
    // Not the number of matches, which is one here; a search that finds nothing returns 3 as well.
    EXPECT_EQ(3, r);
    EXPECT_NE(std::string::npos, out.find("search zel found 1 items")) << out;
    EXPECT_EQ(1, list->count());
    EXPECT_EQ(0, list->currentIndex());
    EXPECT_EQ("zel", list->searchString());
    // The opening request is for five rows although the list now counts one.
    EXPECT_EQ((Requests{{0, 5}}), list->requests());
    FolderPosition saved;
    ASSERT_EQ(0, getFolderPosition(folderPositions, emu.rompath, saved));
    EXPECT_EQ(4, saved.pos);             // the position before the search
    EXPECT_EQ(nullptr, item(*list, 0));  // the old rows are gone
    captured([&] {
        // If the old job for row 0 were accepted, it would put "Game 00" where the search result
        // belongs. The list is still alive here, and the test deletes the jobs since it took them
        // over.
        for (DBCacheWorker* j : late) {
            j->run();
            delete j;
        }
    });
    EXPECT_EQ(nullptr, item(*list, 0));  // and the late ones never answer for the new query
    captured([&] { list->runAll(); });
    ASSERT_NE(nullptr, item(*list, 0));
    EXPECT_EQ("Zelda", item(*list, 0)->name);
}

TEST_F(RomListCacheTest, ASearchInASubFolderSavesItsPositionUnderTheSubFolder) {
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Zelda Hack.nes", "x");
    root.write("/mnt/SDCARD/Roms/FC/Hacks/Other Hack.nes", "x");
    auto top = open();
    auto list = open("Hacks");
    list->setCursor(1);
    captured([&] { EXPECT_EQ(3, list->search("zel")); });
    FolderPosition saved;
    // The key is the folder's path, not the system's, so a sub-folder and the top folder keep
    // separate positions.
    ASSERT_EQ(0, getFolderPosition(folderPositions, emu.rompath + "/Hacks", saved));
    EXPECT_EQ(1, saved.pos);
}

TEST_F(RomListCacheTest, AnInPlaceSearchInASubFolderListPagesTheWholeSystemsMatches) {
    for (const char* f : {"Tank.nes", "Zelda.nes", "Hacks/Tetris Hack.nes", "Hacks/Other.nes",
                          "Hacks/Abc.nes", "More/Mtt.nes", "T2.nes", "tiny.nes"})
        root.write(std::string("/mnt/SDCARD/Roms/FC/") + f, "x");
    auto list = open("Hacks");
    captured([&] { list->runAll(); });
    ASSERT_EQ(3, list->count());
    captured([&] { list->search("t"); });
    // every game whose name holds a t, of any folder, in name order
    const std::vector<std::string> expected = {"Mtt", "Other", "T2", "Tank", "Tetris Hack", "tiny"};
    ASSERT_EQ((int)expected.size(), list->count());
    captured([&] {
        list->runAll();
        // The first page covers rows 0 to 4; five moves take the cursor from row 0 to row 5, so
        // the sixth match is loaded too.
        for (size_t i = 0; i + 1 < expected.size(); i++) {
            list->next();
            list->runAll();
        }
    });
    for (size_t i = 0; i < expected.size(); i++) {
        ListItem* it = item(*list, (int)i);
        ASSERT_NE(nullptr, it) << i;
        EXPECT_EQ(expected[i], it->rawName) << i;
    }
}

TEST_F(RomListCacheTest, ASearchWithoutHitsOrTextLeavesTheListAsItWas) {
    games(7);
    auto list = open();
    captured([&] { list->runAll(); });
    list->setCursor(2);
    // An empty text returns 0 at once, unlike a search without hits, which returns 3. Neither may
    // touch the count, the cursor, the search text or the cached rows.
    EXPECT_EQ(0, list->search(""));
    int r = 0;
    captured([&] { r = list->search("qqq"); });
    EXPECT_EQ(3, r);
    EXPECT_EQ(7, list->count());
    EXPECT_EQ(2, list->currentIndex());
    EXPECT_EQ("", list->searchString());
    EXPECT_TRUE(list->requests().empty());
    ASSERT_NE(nullptr, item(*list, 0));
    EXPECT_EQ("Game 00", item(*list, 0)->name);
    // and it goes on loading folder rows
    list->setCursor(4);
    // Moves to row 5 and asks for what is left of the seven rows, 5 and 6, so row 6 can only come
    // from this job.
    list->next();
    captured([&] { list->runAll(); });
    ASSERT_NE(nullptr, item(*list, 6));
    EXPECT_EQ("Game 06", item(*list, 6)->name);
}

TEST_F(RomListCacheTest, AListWithoutItsDatabaseLoadsNothing) {
    RecordingList list("FC", &emu, SYSTEM_FC, "");
    std::string out =
        captured([&] { EXPECT_NE(0, list.prepareDB(root.at("/nowhere/x.db"), "FC", ".")); });
    EXPECT_NE(std::string::npos, out.find("open db " + root.at("/nowhere/x.db") + " fail")) << out;
    EXPECT_EQ(nullptr, list.connection());
    // With rows to move over, it is the missing connection alone that keeps next() from asking for
    // a page.
    list.setCount(3);
    list.next();
    EXPECT_TRUE(list.requests().empty());
    EXPECT_EQ(nullptr, list.getItem(0));
}

TEST_F(RomListCacheTest, DestroyingAListWhileItsJobsRunStopsThemFirst) {
    games(60);
    // Built beforehand, so that each round finds the database ready and goes straight to paging.
    captured([&] { prepareRomDb(emu, "", ""); });
    for (int round = 0; round < 5; round++) {
        DBCachedTextMenu* list = nullptr;
        captured([&] {
            list = create_rom_browser_menu(&emu, SYSTEM_FC, "", "");
            // Gives the list's thread work that may still be waiting or running when the delete
            // comes. Where it stands depends on timing, hence several rounds.
            for (int i = 0; i < 30; i++) list->next();
            delete list;
        });
    }
    // and a list left alone fills its caches from its own thread
    DBCachedTextMenu* list = nullptr;
    captured([&] { list = create_rom_browser_menu(&emu, SYSTEM_FC, "", ""); });
    // Row 4 is the last of the first page. The wait ends as soon as it appears and gives up after
    // 200 waits of 5 ms, about one second.
    for (int i = 0; i < 200 && !list->getItem(4); i++) SDL_Delay(5);
    EXPECT_NE(nullptr, list->getItem(4));
    captured([&] { delete list; });
}

}  // namespace
