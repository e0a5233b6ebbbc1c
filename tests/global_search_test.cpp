/*
 * Checks the search list that joins matching rows from several systems' ROM databases into one run
 * of rows. A test fills temporary ROM folders through the fixture, builds their databases, opens a
 * list for some text and looks at its segments, its count and the page jobs it asks for. Those
 * jobs are recorded rather than run, so a test can compare their ranges first and then load the
 * rows itself. The fixture swaps the global system and emulator lists for its own and puts the old
 * ones back afterwards. The last test uses the real job queue.
 */
#include "screens/global_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "library/titles.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"
#include "screens/rom_list.h"
#include "tests/test_support.h"

namespace {

// A list whose page jobs are recorded instead of queued; runAll() serves them here.
class RecordingSearch : public MultiDBCachedTextMenu {
  public:
    using MultiDBCachedTextMenu::MultiDBCachedTextMenu;
    // The list owns the jobs it has recorded, so any that were never run are freed here, while the
    // base list still exists.
    ~RecordingSearch() override { forget(); }
    void pushJob(DBCacheWorker* job) override { jobs.push_back(job); }
    void runAll() {
        // The order matters: done() follows run() on the same job, and the job is deleted only
        // after both.
        for (DBCacheWorker* j : jobs) {
            j->run();
            j->done();
            delete j;
        }
        // The pointers are dangling by now; left in place, forget() or the destructor would delete
        // them a second time.
        jobs.clear();
    }
    // Drops recorded jobs without running them, so the next comparison sees only what the
    // following call asks for.
    void forget() {
        for (DBCacheWorker* j : jobs) delete j;
        jobs.clear();
    }
    // Sets the cursor without pushing a job, so a test can place it one row away and let next() or
    // prev() make the only request.
    void setCursor(int c) { cur = c; }
    std::vector<DBCacheWorker*> jobs;
};

class GlobalSearchTest : public ::testing::Test {
  protected:
    // The global lists are copied before they are cleared, since TearDown() restores from those
    // copies. Each system gets a ROM and a picture folder under the temporary root, so nothing
    // touches the real paths.
    void SetUp() override {
        if (pinyinMap.empty()) initPinyinMap();
        loadTitleLibrary(LAUNCHER_SOURCE_DIR "/res/titles");
        set_language_file("en.lang");
        savedSystems = builtinSystems;
        savedEmulators = customEmulators;
        builtinSystems.clear();
        customEmulators.clear();
        // Entries are pushed in id order without gaps. sys() depends on this, as it finds an entry
        // by its distance from kFirstSystemId.
        for (int id = kFirstSystemId; id <= kLastSystemId; id++) {
            EmuInfo e;
            e.label = systemName(id);
            e.rompath = root.at(std::string("/mnt/SDCARD/Roms/") + systemName(id));
            e.imgpath = root.at(std::string("/mnt/SDCARD/Imgs/") + systemName(id));
            e.shortname = id == SYSTEM_ARCADE || id == SYSTEM_NEOGEO;
            builtinSystems.push_back(e);
        }
    }
    // The lists are process-wide, so they are restored for tests that run later in the same
    // program.
    void TearDown() override {
        builtinSystems = savedSystems;
        customEmulators = savedEmulators;
    }
    // The table must follow the order of the system ids and have a name for each one up to
    // kLastSystemId, because the id is turned into an index with no range check.
    static const char* systemName(int id) {
        static const char* const names[] = {"ARCADE", "NEOGEO", "FC", "SFC", "GB",
                                            "MD",     "GBA",    "MS", "PCE", "PS"};
        return names[id - kFirstSystemId];
    }
    // Returns the live entry, not a copy. Tests compare its address with the emulator a row's
    // action points to, so builtinSystems must not grow during a test.
    EmuInfo& sys(int id) { return builtinSystems[id - kFirstSystemId]; }
    // Writes the games into the emulator's folder and builds its database.
    void fill(EmuInfo& emu, const std::vector<std::string>& files) {
        makeDirs(emu.rompath);
        for (const std::string& f : files) {
            FILE* out = fopen((emu.rompath + "/" + f).c_str(), "w");
            // A failed ASSERT leaves only this helper; the test that called it carries on.
            ASSERT_NE(nullptr, out);
            fputs("rom", out);
            fclose(out);
        }
        // Built last, once the files are on disk, so that the database can list them.
        captured([&] { prepareRomDb(emu, ".", ""); });
    }
    // Numbers the names from zero: "Kid" with 3 and ".nes" gives "Kid 0.nes", "Kid 1.nes" and "Kid
    // 2.nes".
    static std::vector<std::string> named(const std::string& stem, int n, const char* ext) {
        std::vector<std::string> v;
        for (int i = 0; i < n; i++) v.push_back(stem + " " + std::to_string(i) + ext);
        return v;
    }
    std::unique_ptr<RecordingSearch> open(const std::string& text) {
        std::unique_ptr<RecordingSearch> list;
        captured([&] { list.reset(new RecordingSearch(text)); });
        return list;
    }
    using Jobs = std::vector<std::tuple<std::string, int, int>>;
    // Reduces each job to key prefix, first local row and row count. {"global_search_0_FC", 1, 2}
    // stands for local rows 1 and 2 of segment 0.
    static Jobs jobsOf(const RecordingSearch& list) {
        Jobs j;
        for (DBCacheWorker* w : list.jobs) j.emplace_back(w->keyPrefix(), w->first(), w->count());
        return j;
    }

    TempRoot root;
    std::vector<EmuInfo> savedSystems, savedEmulators;
};

// Three matching systems with 3, 5 and 4 games give rows 0-2, 3-7 and 8-11. A row's local number
// is its distance from the start of its segment, so row 7 is MD's local row 7 - 3 = 4. "Other"
// does not match and takes up no rows.
TEST_F(GlobalSearchTest, RowsMapToTheirSystemAndLocalRowAtEveryBoundary) {
    fill(sys(SYSTEM_FC), named("Kid", 3, ".nes"));
    fill(sys(SYSTEM_MD), named("Kid", 5, ".md"));
    fill(sys(SYSTEM_GBA), named("Kid", 4, ".gba"));
    fill(sys(SYSTEM_GB), named("Other", 2, ".gb"));
    auto list = open("ki");
    ASSERT_EQ(3u, list->segments().size()) << "systems without a match are left out";
    EXPECT_EQ(12, list->count());
    // Segments follow the system-id order: FC, MD, GBA.
    struct Case {
        int row;
        int segment;
        int local;
        const char* key;
    };
    // The first and last row of each segment, where an error of one would land in the neighbouring
    // system.
    for (Case c :
         {Case{0, 0, 0, "global_search_0_FC_0"}, Case{2, 0, 2, "global_search_0_FC_2"},
          Case{3, 1, 0, "global_search_1_MD_0"}, Case{7, 1, 4, "global_search_1_MD_4"},
          Case{8, 2, 0, "global_search_2_GBA_0"}, Case{11, 2, 3, "global_search_2_GBA_3"}}) {
        int segment = -1, local = -1;
        ASSERT_TRUE(list->locate(c.row, &segment, &local)) << c.row;
        EXPECT_EQ(c.segment, segment) << c.row;
        EXPECT_EQ(c.local, local) << c.row;
        EXPECT_EQ(c.key, list->keyOf(c.row));
    }
    // Row 12 is one past the end and row -1 one before the start; neither belongs to a segment.
    int s, l;
    EXPECT_FALSE(list->locate(12, &s, &l));
    EXPECT_FALSE(list->locate(-1, &s, &l));
    EXPECT_EQ(nullptr, list->getItem(12));

    // The first page and every fetch split at the segment boundaries.
    struct Fetch {
        int cur;
        bool forward;
        Jobs jobs;
    };
    // Going forward, a page is up to five rows from the cursor: cursor 5 asks for rows 5-9, which
    // are MD 2-4 and GBA 0-1, and cursor 9 stops at the last row, 11. Going back, it starts five
    // rows above the cursor and includes the cursor's row: cursor 10 asks for rows 5-10, and
    // cursor 4 is cut off at row 0.
    for (const Fetch& f : {
             Fetch{1, true, {{"global_search_0_FC", 1, 2}, {"global_search_1_MD", 0, 3}}},
             Fetch{5, true, {{"global_search_1_MD", 2, 3}, {"global_search_2_GBA", 0, 2}}},
             Fetch{9, true, {{"global_search_2_GBA", 1, 3}}},
             Fetch{4, false, {{"global_search_0_FC", 0, 3}, {"global_search_1_MD", 0, 2}}},
             Fetch{10, false, {{"global_search_1_MD", 2, 3}, {"global_search_2_GBA", 0, 3}}},
         }) {
        list->forget();
        // The cursor is put one step short of the target, so that the single next() or prev()
        // lands on f.cur.
        list->setCursor(f.forward ? f.cur - 1 : f.cur + 1);
        captured([&] { f.forward ? list->next() : list->prev(); });
        EXPECT_EQ(f.cur, list->currentIndex());
        EXPECT_EQ(f.jobs, jobsOf(*list)) << "cur " << f.cur << (f.forward ? " forward" : " back");
    }

    // Loaded rows carry their own system, ROM path and the system's label on the second line.
    list->forget();
    // The jobs are only recorded by pushJob(), so rows stay unloaded until runAll() has served
    // them.
    captured([&] {
        list->prepareBGWorkers(0, 12);
        list->runAll();
    });
    for (int row = 0; row < 12; row++) {
        ListItem* item = static_cast<ListItem*>(list->getItem(row));
        ASSERT_NE(nullptr, item) << row;
        EmuAction* action = dynamic_cast<EmuAction*>(item->theaction);
        ASSERT_NE(nullptr, action);
        // The same boundaries as above: 3 FC rows, then 5 MD rows up to row 7, then GBA.
        int id = row < 3 ? SYSTEM_FC : row < 8 ? SYSTEM_MD : SYSTEM_GBA;
        // Compares addresses: the action must point to the system's own entry in the global list.
        EXPECT_EQ(&sys(id), action->emu) << row;
        // A find() result of 0 means that the path begins with the system's folder.
        EXPECT_EQ(0u, action->romPath.find(sys(id).rompath)) << row;
        EXPECT_EQ(WT_GLOBAL_SEARCH, action->winType());
        EXPECT_TRUE(item->twoLine);
        EXPECT_EQ(sys(id).label, item->subText);
        // The preview is the row's own picture, not a neighbour's.
        const char* image = list->getImagePath(row);
        ASSERT_NE(nullptr, image) << row;
        EXPECT_EQ(0u, action->imgPath.find(sys(id).imgpath + "/")) << row;
        EXPECT_EQ(action->imgPath, image) << row;
    }
}

// Seven rows, FC 0-2 and GBA 3-6, with windows cut off at either end of the list.
TEST_F(GlobalSearchTest, RestoreAndBackwardWindowsAtTheStart) {
    fill(sys(SYSTEM_FC), named("Kid", 3, ".nes"));
    fill(sys(SYSTEM_GBA), named("Kid", 4, ".gba"));
    auto list = open("kid");
    EXPECT_EQ(7, list->count());
    captured([&] { list->restorePos(0, 0, 0); });
    EXPECT_EQ((Jobs{{"global_search_0_FC", 0, 3}, {"global_search_1_GBA", 0, 2}}), jobsOf(*list));
    list->forget();
    captured([&] { list->restorePos(5, 3, 6); });
    // The stored page starts at row 3, which is GBA's local row 0, and only four rows are left
    // from there.
    EXPECT_EQ((Jobs{{"global_search_1_GBA", 0, 4}}), jobsOf(*list));
    list->forget();
    list->setCursor(4);
    captured([&] { list->prev(); });
    // prev() moves from 4 to 3. Five rows above that would be negative, so the window is rows 0-3:
    // three of FC and one of GBA.
    EXPECT_EQ((Jobs{{"global_search_0_FC", 0, 3}, {"global_search_1_GBA", 0, 1}}), jobsOf(*list));
}

// Positions from a hostile file ask for one page of the list's own rows.
TEST_F(GlobalSearchTest, HostileRestoredPositionsAskForOnePage) {
    fill(sys(SYSTEM_FC), named("Kid", 3, ".nes"));
    fill(sys(SYSTEM_GBA), named("Kid", 4, ".gba"));
    auto list = open("kid");
    ASSERT_EQ(7, list->count());
    const Jobs firstPage = {{"global_search_0_FC", 0, 3}, {"global_search_1_GBA", 0, 2}};
    // A range longer than a page is cut to five rows that still hold the cursor: cursor 6 with
    // stored rows 0-6 asks for rows 2-6, that is FC's local row 2 and all four of GBA. Extreme
    // values must neither overflow nor reach past the seven rows; here they end up at the first
    // page.
    const struct {
        int cur, start, end;
        Jobs expected;
    } cases[] = {
        {0, 0, INT_MAX, firstPage},
        {INT_MIN, INT_MIN, INT_MAX, firstPage},
        {INT_MAX, 2147483646, -1, firstPage},
        {6, 0, 6, {{"global_search_0_FC", 2, 1}, {"global_search_1_GBA", 0, 4}}},
        // a cursor above the stored page: the page is drawn from the cursor on
        {1, 4, 6, {{"global_search_0_FC", 1, 2}, {"global_search_1_GBA", 0, 3}}},
    };
    for (const auto& c : cases) {
        // Each case starts from the same position, and the jobs of that first restore are dropped
        // so that only the second one is compared.
        captured([&] { list->restorePos(0, 0, 0); });
        list->forget();
        captured([&] { list->restorePos(c.cur, c.start, c.end); });
        EXPECT_EQ(c.expected, jobsOf(*list)) << c.cur << " " << c.start << " " << c.end;
        list->forget();
    }
}

// GBA has a folder but no database and PS has not even a folder. Opening a search must leave both
// as they were.
TEST_F(GlobalSearchTest, EmptyTextOpensNothingAndCountingCreatesNoFile) {
    fill(sys(SYSTEM_FC), named("Kid", 3, ".nes"));
    makeDirs(sys(SYSTEM_GBA).rompath);
    auto none = open("");
    EXPECT_EQ(0, none->count());
    EXPECT_TRUE(none->segments().empty());
    auto list = open("kid");
    EXPECT_EQ(3, list->count());
    EXPECT_FALSE(pathExists(romDbPath(sys(SYSTEM_GBA))))
        << "a system without a database gets no empty file that would pass for a built one";
    EXPECT_FALSE(pathExists(romDbPath(sys(SYSTEM_PS))));
}

// Databases left broken on the card: a table of other columns that still counts a match, and a
// link to another card's database. The search never counts rows it cannot load, and the build
// before it makes both whole again.
TEST_F(GlobalSearchTest, BrokenDatabasesAreSkippedThenRebuiltBeforeTheSearch) {
    EmuInfo& fc = sys(SYSTEM_FC);
    EmuInfo& md = sys(SYSTEM_MD);
    fill(fc, named("Kid", 2, ".nes"));
    // The real database has to go first, so that the table created below, which has only three
    // columns, is the one the search finds.
    unlink(romDbPath(fc).c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "CREATE TABLE \"FC_roms\"(type INTEGER, pinyin TEXT, opinyin TEXT);"
                           "INSERT INTO \"FC_roms\" VALUES(0, 'kid', 'kid');",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
    // A copy of MD's entry with another folder, so its database has the same system name but three
    // games, against the two in md's own folder.
    EmuInfo other = md;
    other.rompath = root.at("/outside/MD");
    fill(other, named("Kid", 3, ".md"));
    fill(md, named("Kid", 2, ".md"));
    unlink(romDbPath(md).c_str());
    ASSERT_EQ(0, symlink(romDbPath(other).c_str(), romDbPath(md).c_str()));

    // Loads the counted rows and reports false if one of them has no item, which would be a count
    // that promises more than the list can show.
    auto everyRowLoads = [](RecordingSearch& list) {
        captured([&] {
            list.prepareBGWorkers(0, list.count());
            list.runAll();
        });
        for (int i = 0; i < list.count(); i++)
            if (!list.getItem(i)) return false;
        return true;
    };
    auto before = open("kid");
    EXPECT_EQ(0, before->count());
    EXPECT_TRUE(everyRowLoads(*before));

    captured([&] { prepareAllRomDbs(); });
    auto after = open("kid");
    // Two FC games and two MD games. Had the linked database with its three games still been used,
    // the count would be 5.
    EXPECT_EQ(4, after->count());
    EXPECT_TRUE(everyRowLoads(*after));
}

// FIFOs left at a system's database names: the search must not wait on them, and counts the
// other systems. The build before a search passes by a folder with nothing in it to count.
TEST_F(GlobalSearchTest, FifosAtADatabaseOrItsJournalAreSkippedWithoutWaiting) {
    const struct {
        const char* side;  // appended to the database's name
        bool built;        // a database with a match stands beside the FIFO
    } cases[] = {{"", false}, {"-journal", true}, {"-wal", true}};
    EmuInfo& fc = sys(SYSTEM_FC);
    fill(sys(SYSTEM_MD), named("Kid", 2, ".md"));
    for (const auto& c : cases) {
        // Removes the previous round's FIFO and database, so each round has one FIFO only;
        // mkfifo() would also fail on a name that is taken.
        root.remove("/mnt/SDCARD/Roms/FC");
        if (c.built)
            fill(fc, named("Kid", 3, ".nes"));
        else
            makeDirs(fc.rompath);
        std::string fifo = romDbPath(fc) + c.side;
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644)) << c.side;
        std::unique_ptr<RecordingSearch> list;
        std::string out;
        bool returned = returnsPastFifos(
            {fifo}, [&] { out = captured([&] { list.reset(new RecordingSearch("kid")); }); });
        EXPECT_TRUE(returned) << c.side << ": waited on the FIFO";
        ASSERT_TRUE(list) << c.side;
        // Only MD's two games count. FC's three games beside the FIFO would have made it 5.
        EXPECT_EQ(2, list->count()) << c.side;
        EXPECT_EQ(1u, list->segments().size()) << c.side;
        EXPECT_NE(std::string::npos, out.find(fifo + " is not a regular file, unreadable\n"))
            << c.side << "\n"
            << out;
    }
}

TEST_F(GlobalSearchTest, ArchiveNameMatchesThroughItsFileKey) {
    // sf2's title starts with other initials; only its archive name holds "sf2".
    fill(sys(SYSTEM_ARCADE), {"sf2.zip", "dino.zip"});
    auto list = open("sf2");
    ASSERT_EQ(1, list->count());
    captured([&] {
        list->prepareBGWorkers(0, 1);
        list->runAll();
    });
    ListItem* item = static_cast<ListItem*>(list->getItem(0));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("sf2", item->fileKey);
    EXPECT_NE("sf2", item->name) << "the row shows the title";
}

// Three segments share the folder name FC, so the name alone cannot tell them apart. The segment
// number in the job key, as in global_search_0_FC, is what differs.
TEST_F(GlobalSearchTest, TwoEmulatorsWithTheSameFolderNameKeepTheirOwnRows) {
    fill(sys(SYSTEM_FC), {"Kid Icarus.nes", "Kid Niki.nes"});
    // Two custom emulators read folders that are both called FC, as the built-in system's is.
    EmuInfo other;
    other.label = "FC2";
    other.launch = root.at("/mnt/SDCARD/Emus/fc2/launch.sh");
    other.rompath = root.at("/mnt/SDCARD/Roms/Other/FC");
    // push_back() stores a copy, so the same variable can be changed and used again for the second
    // emulator.
    customEmulators.push_back(other);
    other.label = "FC3";
    other.launch = root.at("/mnt/SDCARD/Emus/fc3/launch.sh");
    // The trailing slash is deliberate: the folder name must still come out as FC.
    other.rompath = root.at("/mnt/SDCARD/Roms/More/FC/");
    customEmulators.push_back(other);
    // Filled only after both emulators are in the vector, since adding one may move the others and
    // leave earlier references dangling.
    fill(customEmulators[0], {"Kid Chameleon.nes"});
    fill(customEmulators[1], {"Kid Chameleon.nes", "Kid Klown.nes"});
    // One of them is a favourite: its row shows the star, the others do not.
    Favourite niki;
    niki.label = "Kid Niki";
    niki.rompath = sys(SYSTEM_FC).rompath + "/Kid Niki.nes";
    niki.type = SYSTEM_FC;
    makeDirs(root.at("/mnt/SDCARD/Roms"));
    ASSERT_TRUE(appendFavouriteLine(favouritesPath(), appendedFavouriteLine(niki)));
    auto list = open("kid");
    ASSERT_EQ(3u, list->segments().size());
    EXPECT_EQ(list->segments()[0].name, list->segments()[1].name);
    EXPECT_EQ(list->segments()[0].name, list->segments()[2].name);
    // Two built-in FC games, one from the first custom emulator and two from the second.
    EXPECT_EQ(5, list->count());
    captured([&] {
        list->prepareBGWorkers(0, 5);
        list->runAll();
    });
    struct Case {
        int row;
        EmuInfo* emu;
        const char* rom;
    };
    for (Case c :
         {Case{0, &sys(SYSTEM_FC), "/Kid Icarus.nes"}, Case{1, &sys(SYSTEM_FC), "/Kid Niki.nes"},
          Case{2, &customEmulators[0], "/Kid Chameleon.nes"}}) {
        ListItem* item = static_cast<ListItem*>(list->getItem(c.row));
        ASSERT_NE(nullptr, item) << c.row;
        EmuAction* action = dynamic_cast<EmuAction*>(item->theaction);
        ASSERT_NE(nullptr, action);
        // Both custom folders hold a "Kid Chameleon.nes", so the emulator's address and the full
        // path are what prove whose row this is.
        EXPECT_EQ(c.emu, action->emu) << c.row;
        EXPECT_EQ(c.emu->rompath + c.rom, action->romPath) << c.row;
        EXPECT_EQ(c.row == 1, item->favourite) << c.row;
    }
}

// Uses the plain list, without the recording override, so jobs are really queued. Three rounds
// open and close it to give the shutdown several chances to meet jobs in progress.
TEST_F(GlobalSearchTest, RealQueueLoadsTheFirstPageAndStopsBeforeClosing) {
    fill(sys(SYSTEM_FC), named("Kid", 30, ".nes"));
    fill(sys(SYSTEM_GB), named("Kid", 30, ".gb"));
    for (int round = 0; round < 3; round++) {
        std::unique_ptr<MultiDBCachedTextMenu> list;
        captured([&] {
            list.reset(new MultiDBCachedTextMenu("kid"));
            list->restorePos(0, 0, 0);
            // Twenty steps from row 0 put the cursor on row 20 of 60, which is the row the wait
            // below looks for.
            for (int i = 0; i < 20; i++) list->next();
        });
        if (round == 0) {
            bool loaded = false;
            // Polls every 10 ms for about five seconds at most. Only the first round waits; the
            // others close the list right after the jobs were requested.
            for (int waited = 0; waited < 5000 && !loaded; waited += 10) {
                SDL_Delay(10);
                loaded = list->getItem(20) != nullptr;
            }
            EXPECT_TRUE(loaded);
        }
        captured([&] { list.reset(); });  // jobs may still be queued or running
    }
}

}  // namespace
