#include "library/romdb.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <rapidxml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/catalogue.h"
#include "library/pinyin.h"
#include "library/romdb_build.h"
#include "library/systems.h"
#include "library/titles.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/utf8.h"
#include "tests/test_support.h"
#include "ui/busy_screen.h"

namespace {

// One row of the game table, its members in the column order of the SELECT in rowsOf, since the
// rows are brace-initialised there by position. type is 0 for a game and 1 for a folder; ppath is
// the parent folder, "." at the top; the three pinyin members are search keys.
struct Row {
    std::string disp, path, imgpath;
    int type;
    std::string ppath, pinyin, cpinyin, opinyin;
};

std::string initials(const char* text) {
    // The returned buffer belongs to the caller, so it is copied into the string and then freed.
    char* k = getPinyinInitials(text);
    std::string s = k;
    free(k);
    return s;
}

class RomDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (pinyinMap.empty()) initPinyinMap();
        loadTitleLibrary(LAUNCHER_SOURCE_DIR "/res/titles");
        set_language_file("en.lang");
        // The counters are global, and a test that expects 3 could otherwise see what an earlier
        // build left in them.
        scanProgress.done = 0;
        scanProgress.total = 0;
        fc.label = "FC";
        fc.rompath = root.at("/mnt/SDCARD/Roms/FC/");
        fc.imgpath = root.at("/mnt/SDCARD/Imgs/FC/");
        root.mkdir("/mnt/SDCARD/Roms/FC");
    }
    // A test that switched to Chinese may have stopped at a failed ASSERT, so the language is put
    // back here as well.
    void TearDown() override { set_language_file("en.lang"); }

    void file(const std::string& relative) { root.write("/mnt/SDCARD/Roms/FC/" + relative, "rom"); }

    // Every row of a database file, by path.
    static std::vector<Row> rowsOf(const EmuInfo& emu) {
        // A file that does not open or has no game table gives an empty result, just as an empty
        // table does.
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        if (openRomDb(romDbPath(emu), &db) == SQLITE_OK) {
            std::string sql = "SELECT disp,path,imgpath,type,ppath,pinyin,cpinyin,opinyin FROM " +
                              romTableIdentifier(romDbFolder(emu)) + " ORDER BY path";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                // A NULL column comes back as a null pointer, which std::string cannot be built
                // from, so it is read as "".
                auto text = [st](int c) {
                    const unsigned char* t = sqlite3_column_text(st, c);
                    return std::string(t ? (const char*)t : "");
                };
                while (sqlite3_step(st) == SQLITE_ROW)
                    rows.push_back({text(0), text(1), text(2), sqlite3_column_int(st, 3), text(4),
                                    text(5), text(6), text(7)});
            }
            // SQLite ignores a null statement here and a null connection below, so both calls can
            // also be reached after a failed open or prepare.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }
    // Returns the first row with that name, or null. The pointer leads into rows, so it holds only
    // as long as that vector lives unchanged.
    static const Row* rowNamed(const std::vector<Row>& rows, const std::string& disp) {
        for (const Row& r : rows)
            if (r.disp == disp) return &r;
        return nullptr;
    }

    TempRoot root;
    EmuInfo fc;
};

// Runs f with standard output and error captured.
template <typename F>
std::string captured(F f, std::string* err = nullptr) {
    // Text already buffered is flushed first so that it cannot turn up in the result, and flushed
    // again after f() so that nothing is missed. Google Test allows one capture of a stream at a
    // time, so f must not call captured() itself.
    fflush(stdout);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    fflush(stdout);
    fflush(stderr);
    std::string e = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    if (err) *err = e;
    return out;
}

TEST_F(RomDbTest, ANewFolderIsScannedIntoAFileBesideItsGames) {
    file("Contra.nes");
    file("Mario.nes");
    file("Zelda.nes");
    std::string err;
    int n = 0;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); }, &err);
    EXPECT_EQ(3, n);
    // The rompath's final "/" stays: the file and the stored paths carry a double slash.
    EXPECT_TRUE(root.exists("/mnt/SDCARD/Roms/FC//FC_cache7.db"));
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC//FC_cache7.db"), romDbPath(fc));
    // rowsOf sorts by path, which makes Contra the first row whatever order the folder was read
    // in.
    std::vector<Row> rows = rowsOf(fc);
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC//Contra.nes"), rows[0].path);
    EXPECT_EQ(root.at("/mnt/SDCARD/Imgs/FC//Contra.png"), rows[0].imgpath);
    EXPECT_NE(std::string::npos, err.find("db exec at 3387 error:")) << err;
    // The log shows both halves of the call: a first count that finds 0 rows, and the build that
    // adds 3.
    EXPECT_NE(std::string::npos, out.find("count 0 item from db cost")) << out;
    EXPECT_NE(std::string::npos, out.find("3 items added cost")) << out;
    EXPECT_EQ(3, scanProgress.done.load());
    EXPECT_EQ(3, scanProgress.total.load());
}

TEST_F(RomDbTest, ErrorLinesKeepTheirPlaceAmongTheLogLines) {
    file("Contra.nes");
    std::string log = combinedLog([&] { prepareRomDb(fc, "", ""); });
    // A new folder: the count is logged, then the import's drop of a table that is not there.
    size_t count = log.find("count 0 item from db cost");
    size_t drop = log.find("db exec at 3387 error:");
    size_t read = log.find("read xml from");
    ASSERT_NE(std::string::npos, count) << log;
    ASSERT_NE(std::string::npos, drop) << log;
    EXPECT_LT(count, drop) << log;
    EXPECT_LT(drop, read) << log;
}

TEST_F(RomDbTest, FolderNamesComeFromTheLastComponent) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/mnt/SDCARD/Roms/FC/", "FC"},
        {"/mnt/SDCARD/Roms/FC//", "FC"},
        {"/mnt/SDCARD/Roms/PS", "PS"},
        {"/FC", "/FC"},  // a path whose only "/" is its first character stays whole
        {"FC", "FC"},
        {"", ""},
        {"/", "/"},
    };
    // Trailing slashes do not count as an empty last component: "/mnt/SDCARD/Roms/FC//" still
    // gives "FC". A text without any "/" is returned as it is.
    for (const auto& c : cases) EXPECT_EQ(c.name, lastPathComponent(c.path)) << c.path;
}

TEST_F(RomDbTest, ReplaceAllNeverRescansWhatItInserted) {
    std::string s = "Tom's 'x'";
    replaceAll(s, "'", "''");
    EXPECT_EQ("Tom''s ''x''", s);
    // The search has to go on behind the inserted text. Three "a" become six; starting again at
    // the replacement would find its own "a" each time and never end.
    std::string a = "aaa";
    replaceAll(a, "a", "aa");
    EXPECT_EQ("aaaaaa", a);
}

TEST_F(RomDbTest, TheScanListsWhatTheHideFilterLetsThrough) {
    struct Case {
        const char* file;
        const char* disp;  // null: not listed
    };
    // Eighty bytes stay below the 127-byte cut that NamesAreCutToWholeCharacters checks, so this
    // name is expected back complete.
    std::string longName(80, 'L');
    const Case cases[] = {
        {"Contra.nes", "Contra"},
        {"Tom's Game.zip", "Tom's Game"},
        {"a.b.nes", "a.b"},
        {"NoDot", "NoDot"},
        {"save.sav", nullptr},
        {"shot.png", nullptr},
        {"shot2.PNG", "shot2"},  // only the lower-case extension is hidden
        {"state.svs", nullptr},
        {"old.gz", nullptr},
        {"x.gqs", nullptr},
        {"other.db", nullptr},
        {"COPYING", nullptr},
        {"license.txt", nullptr},
        {"LICENSE", nullptr},
        {"neogeo.zip", nullptr},
        {"gngeo_data.zip", nullptr},
        {"Disc.bin", nullptr},  // a cue sheet of the same name hides it
        {"Disc.cue", "Disc"},
        {"Other.BIN", "Other"},
        {"Other.cue", "Other"},
        {"Lone.bin", "Lone"},
        {"[BIOS] gb.gb", "[BIOS] gb"},  // FC does not hide BIOS files
    };
    // All files exist before the scan starts, because some verdicts depend on a neighbour:
    // Disc.bin is hidden since Disc.cue is there, while Lone.bin has no cue sheet and is listed.
    for (const Case& c : cases) file(c.file);
    file(longName + ".nes");
    captured([&] { prepareRomDb(fc, ".", ""); });
    std::vector<Row> rows = rowsOf(fc);
    for (const Case& c : cases) {
        // Rows are matched by path and not by name, since Disc.bin and Disc.cue would both be
        // shown as "Disc".
        bool listed = false;
        for (const Row& r : rows) listed = listed || r.path == fc.rompath + "/" + c.file;
        EXPECT_EQ(c.disp != nullptr, listed) << c.file;
        if (c.disp && listed) {
            const Row* r = nullptr;
            for (const Row& x : rows)
                if (x.path == fc.rompath + "/" + c.file) r = &x;
            EXPECT_EQ(c.disp, r->disp) << c.file;
        }
    }
    // The database file itself is not listed; long names are stored whole.
    EXPECT_NE(nullptr, rowNamed(rows, longName));
    const Row* tom = rowNamed(rows, "Tom's Game");
    ASSERT_NE(nullptr, tom);
    // The apostrophe comes back single, so quoting for SQL leaves no trace in the stored text.
    // Latin text goes into the keys unchanged, spaces included.
    EXPECT_EQ("Tom's Game", tom->opinyin);
    EXPECT_EQ("Tom's Game", tom->pinyin);
}

TEST_F(RomDbTest, SubFoldersGiveGameRowsAndOneFolderRowWhenTheyHoldGames) {
    file("Top.nes");
    file("Hacks/One.nes");
    file("Hacks/Two.nes");
    file("Hacks/Deeper/Three.nes");
    file(".hidden/Four.nes");
    root.mkdir("/mnt/SDCARD/Roms/FC/Empty");
    int n = 0;
    captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(2, n);  // Top and the Hacks row
    std::vector<Row> rows = rowsOf(fc);
    // The four rows are Top, One, Two and the Hacks folder. The scan goes one folder deep, so
    // Deeper yields neither a game nor a folder row.
    ASSERT_EQ(4u, rows.size());
    const Row* hacks = rowNamed(rows, "Hacks");
    ASSERT_NE(nullptr, hacks);
    EXPECT_EQ(1, hacks->type);
    EXPECT_EQ(".", hacks->ppath);
    EXPECT_EQ(fc.rompath + "/Hacks", hacks->path);
    EXPECT_EQ(hacks->path, hacks->imgpath);
    // The joined text is empty only if each of the three is: a folder row carries no search keys.
    EXPECT_EQ("", hacks->pinyin + hacks->cpinyin + hacks->opinyin);
    const Row* one = rowNamed(rows, "One");
    ASSERT_NE(nullptr, one);
    EXPECT_EQ("Hacks", one->ppath);
    EXPECT_EQ(fc.rompath + "/Hacks/One.nes", one->path);
    EXPECT_EQ(fc.imgpath + "/One.png", one->imgpath);  // one flat image folder
    EXPECT_EQ(nullptr, rowNamed(rows, "Empty"));
    EXPECT_EQ(nullptr, rowNamed(rows, "Three"));
    EXPECT_EQ(nullptr, rowNamed(rows, "Four"));
    // The sub-folder's own count.
    EXPECT_EQ(2, prepareRomDb(fc, "Hacks", ""));
}

// A typed listing says which entries are links; an untyped one is asked with lstat. Either way a
// link is neither a game nor a folder.
TEST_F(RomDbTest, LinksAreNotListedWhetherTheListingTypesItsEntriesOrNot) {
    file("Top.nes");
    file("save.sav");
    file("Hacks/One.nes");
    file(".hidden/Four.nes");
    ASSERT_EQ(0, symlink("Top.nes", root.at("/mnt/SDCARD/Roms/FC/Linked.nes").c_str()));
    ASSERT_EQ(0, symlink("Hacks", root.at("/mnt/SDCARD/Roms/FC/LinkedDir").c_str()));
    for (bool typed : {true, false}) {
        unlink(romDbPath(fc).c_str());
        int n = 0;
        listingsWithoutTypes = !typed;
        captured([&] { n = prepareRomDb(fc, "", ""); });
        listingsWithoutTypes = false;
        EXPECT_EQ(2, n) << typed;  // Top and the Hacks row; links are not followed
        std::vector<std::string> rows;
        for (const Row& r : rowsOf(fc))
            rows.push_back(r.disp + "|" + std::to_string(r.type) + "|" + r.ppath);
        EXPECT_EQ((std::vector<std::string>{"Hacks|1|.", "One|0|Hacks", "Top|0|."}), rows) << typed;
    }
}

// The scan logs each entry as the listing gives it, a sub-folder's lines in its place.
TEST_F(RomDbTest, AScanLogsEachFolderClosedAfterItsRows) {
    file("Top.nes");
    file("Hacks/One.nes");
    std::string out = captured([&] { prepareRomDb(fc, "", ""); });
    const std::string top = fc.rompath, hacks = fc.rompath + "/Hacks";
    std::vector<std::string> lines = {"count 0 item from db cost ", "read xml from \n",
                                      "read from " + top + "\n", "handleDir start\n"};
    int total = 0;
    DIR* dir = opendir(top.c_str());
    ASSERT_NE(nullptr, dir);
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "Top.nes") {
            lines.push_back("inset to db shortname 0, name Top\n");
            total++;
        } else if (name == "Hacks") {
            total++;  // One
            lines.insert(lines.end(), {"handleDir start\n", "inset to db shortname 0, name One\n",
                                       "closedir " + hacks + " 0x",
                                       "handleDir end newly add 1 roms, total " +
                                           std::to_string(total) + " roms now\n"});
            total++;  // the folder row, added once its games are in
        }
    }
    closedir(dir);
    lines.insert(lines.end(),
                 {"closedir " + top + " 0x", "handleDir end newly add 2 roms, total 3 roms now\n",
                  "3 items added cost ", "rc is 0 , close db 0x", "prepare db in phase2 cost "});
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = out.find(line, at);
        ASSERT_NE(std::string::npos, found) << "missing in order: " << line << "\n" << out;
        at = found + line.size();
    }
}

TEST_F(RomDbTest, ASubFolderListOpenedFirstCountsItsOwnRows) {
    file("Top.nes");
    file("Top2.nes");
    file("Hacks/One.nes");
    int n = 0;
    captured([&] { n = prepareRomDb(fc, "Hacks", ""); });
    // Only One belongs to Hacks; the two top games and the Hacks row have "." as their parent and
    // are not counted.
    EXPECT_EQ(1, n);
}

TEST_F(RomDbTest, HideBiosHidesBiosFilesOfItsSystemOnly) {
    EmuInfo sfc = fc;
    sfc.label = "SFC";
    sfc.rompath = root.at("/mnt/SDCARD/Roms/SFC/");
    sfc.hidebios = 1;
    root.write("/mnt/SDCARD/Roms/SFC/[BIOS] sfc.smc", "x");
    root.write("/mnt/SDCARD/Roms/SFC/Game.smc", "x");
    captured([&] { prepareRomDb(sfc, "", ""); });
    std::vector<Row> rows = rowsOf(sfc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("Game", rows[0].disp);
    // The system takes part in the answer: the same name is a BIOS file for SFC and not for FC.
    // For GBA, a mark at the end of the name does not count.
    EXPECT_EQ(1, isBiosName("[BIOS] x", SYSTEM_SFC));
    EXPECT_EQ(0, isBiosName("[BIOS] x", SYSTEM_FC));
    EXPECT_EQ(0, isBiosName("x [BIOS]", SYSTEM_GBA));
}

TEST_F(RomDbTest, NamesAreCutToWholeCharacters) {
    // 50 three-byte characters: 150 bytes, so the 127-byte cut falls inside the 43rd.
    std::string name;
    for (int i = 0; i < 50; i++) name += "魂";
    file(name + ".nes");
    captured([&] { prepareRomDb(fc, "", ""); });
    std::vector<Row> rows = rowsOf(fc);
    ASSERT_EQ(1u, rows.size());
    // 126 bytes are 42 characters of three bytes; a plain cut at 127 would leave one stray byte of
    // the 43rd. The path checked below stays whole, since a shortened one would no longer name the
    // file.
    EXPECT_EQ(126u, rows[0].disp.size());
    EXPECT_EQ(42u, utf8Count(rows[0].disp.c_str()));
    EXPECT_EQ(fc.rompath + "/" + name + ".nes", rows[0].path);
    // The key is made from the cut name, one "h" for each character, so it has 42 letters and not
    // 50.
    EXPECT_EQ(std::string(42, 'h'), rows[0].opinyin);
}

// Bounds of the import's in-memory sort: the default, none (every game sorted on disk) and one
// that the first games of a fixture fill, so that the games buffered so far move to disk part-way.
const size_t kSortBounds[] = {gamelistSortBytes, 0, 300};

// Sets the import's in-memory sort bound for one scope.
struct SortBound {
    explicit SortBound(size_t bytes) { gamelistSortBytes = bytes; }
    ~SortBound() { gamelistSortBytes = kept; }
    size_t kept = gamelistSortBytes;
};

// The title library as shipped, one set more and the shipped one back at the end of a scope.
struct TitleLibraryWith {
    TitleLibraryWith(const TempRoot& root, const std::string& english, const std::string& chinese) {
        for (const char* name : {"/en.txt", "/ch.txt"}) {
            std::ifstream in(std::string(LAUNCHER_SOURCE_DIR "/res/titles") + name);
            std::stringstream text;
            text << in.rdbuf();
            root.write(std::string("/titles") + name,
                       text.str() + "\n" + (name[1] == 'e' ? english : chinese) + "\n");
        }
        loadTitleLibrary(root.at("/titles"));
    }
    ~TitleLibraryWith() { loadTitleLibrary(LAUNCHER_SOURCE_DIR "/res/titles"); }
};

TEST_F(RomDbTest, ShortNameSystemsTakeTheirKeysFromTheTitleLibrary) {
    // A set whose Chinese title is its English one, as a list kept by hand gives a set it does
    // not translate: its two title keys are one, and not its file key.
    TitleLibraryWith pbobble(root, "0\tpbobblez\t0\tPuzzle Bobble Z", "pbobblez\tPuzzle Bobble Z");
    EmuInfo arcade = fc;
    arcade.label = "ARCADE";
    arcade.rompath = root.at("/mnt/SDCARD/Roms/ARCADE/");
    arcade.shortname = 1;
    for (const char* f : {"sf2.zip", "10yard.zip", "zzznotaset.zip", "pbobblez.zip"})
        root.write(std::string("/mnt/SDCARD/Roms/ARCADE/") + f, "x");
    const struct {
        const char* disp;
        std::string pinyin, cpinyin, opinyin;
    } expected[] = {
        {"sf2", initials(GetGameName("en.lang", "sf2")), initials("街头霸王II"), "sf2"},
        // A set known only in English: its Chinese key is its own name, as its file key is.
        {"10yard", initials("10-Yard Fight (World, set 1)"), "10yard", "10yard"},
        // A name the library does not know keeps its own initials everywhere.
        {"zzznotaset", "zzznotaset", "zzznotaset", "zzznotaset"},
        {"pbobblez", "Puzzle Bobble Z", "Puzzle Bobble Z", "pbobblez"},
    };
    // In memory and with every row sorted on disk.
    for (size_t bound : {kSortBounds[0], size_t(0)}) {
        SortBound sorted(bound);
        unlink(romDbPath(arcade).c_str());
        std::string out = captured([&] { prepareRomDb(arcade, "", ""); });
        std::vector<Row> rows = rowsOf(arcade);
        ASSERT_EQ(4u, rows.size()) << bound;
        for (const auto& e : expected) {
            const Row* row = rowNamed(rows, e.disp);
            ASSERT_NE(nullptr, row) << e.disp << " " << bound;
            EXPECT_EQ(e.pinyin, row->pinyin) << e.disp << " " << bound;
            EXPECT_EQ(e.cpinyin, row->cpinyin) << e.disp << " " << bound;
            EXPECT_EQ(e.opinyin, row->opinyin) << e.disp << " " << bound;
        }
        EXPECT_NE(std::string::npos, out.find("dispname=zzznotaset,endisp=(null),chdisp=(null)"))
            << out;
    }
}

// A gamelist beside the games; its paths are relative to its own folder.
class GameListTest : public RomDbTest {
  protected:
    void SetUp() override {
        RomDbTest::SetUp();
        fc.gamelist = root.at("/mnt/SDCARD/Roms/FC/gamelist.xml");
    }
    void gamelist(const std::string& body) { root.write("/mnt/SDCARD/Roms/FC/gamelist.xml", body); }
    // count games of long names, as files and in the gamelist, so that a sort soon needs its store.
    void longNamedGames(int count) {
        std::string xml = "<gameList>";
        for (int i = 0; i < count; i++) {
            std::string name =
                "A game of a name long enough to fill the store " + std::to_string(i);
            file(name + ".nes");
            xml += "<game><path>./" + name + ".nes</path><name>" + name + "</name></game>\n";
        }
        gamelist(xml + "</gameList>");
    }
};

// Takes the names of SQLite's temporary files, so that a table kept on disk cannot be written.
void takeSqliteTemporaries(const char* path) {
    if (strstr(path, "etilqs_")) mkdir(path, 0755);
}

// An import sorted on disk where the temporary table cannot be written logs each refused game
// where it happens, among the import's other lines, in a file that takes both streams.
TEST_F(GameListTest, TemporaryTableErrorsKeepTheirPlaceAmongTheLogLines) {
    file("a.nes");
    // Enough games that the temporary table outgrows SQLite's page cache and needs its file.
    std::string body = "<gameList>\n";
    for (int i = 0; i < 40000; i++)
        body += "<game><path>./a.nes</path><name>Game " + std::to_string(i) + "</name></game>\n";
    gamelist(body + "</gameList>\n");
    std::string log = combinedLog([&] {
        SortBound bound(0);
        beforeOpen = takeSqliteTemporaries;
        prepareRomDb(fc, "", "");
        beforeOpen = nullptr;
    });
    size_t read = log.find("read xml from");
    size_t first = log.find("db exec at 3486 error:");
    size_t last = log.rfind("db exec at 3486 error:");
    size_t added = log.find(" items added cost", read);
    ASSERT_NE(std::string::npos, read) << log.substr(0, 2000);
    ASSERT_NE(std::string::npos, first) << "no game was refused\n" << log.substr(0, 2000);
    ASSERT_NE(std::string::npos, added)
        << log.substr(log.size() - std::min<size_t>(2000, log.size()));
    EXPECT_LT(read, first) << log.substr(0, 2000);
    EXPECT_LT(last, added) << log.substr(last - std::min<size_t>(2000, last));
    // The first refusal ends the sort, and the build says so after the refusal's own line.
    size_t gaveUp = log.find("sort \"FC_roms\" fail: ", first);
    ASSERT_NE(std::string::npos, gaveUp) << log.substr(first, 2000);
    EXPECT_LT(last, gaveUp);
    EXPECT_LT(gaveUp, added);
}

TEST_F(GameListTest, EntriesAreImportedAndFaultyOnesSkippedWithoutEndingTheWalk) {
    for (const char* f : {"a.nes", "b.nes", "c.nes", "d.nes", "e.zip", "g.txt", "scanned.nes"})
        file(f);
    gamelist(R"(<?xml version="1.0"?>
<gameList>
  <game><path>./a.nes</path><name>Alpha &amp; Omega</name><image>./img/a.png</image></game>
  <game><path>./b.nes</path><name>Bravo</name></game>
  <game><path>./c.nes</path><image>./img/c.png</image></game>
  <game><name>No Path</name></game>
  <game><path>./missing.nes</path><name>Missing</name><image>x.png</image></game>
  <game><path>./g.txt</path><name>Text</name><image>x.png</image></game>
  <folder><path>./d.nes</path><name>Delta</name><image></image></folder>
  <game><path>./e.zip</path><name>魂斗罗</name><image>./img/e.png</image></game>
  <game><path>../FC/a.nes</path><name>Climbing</name><image>x.png</image></game>
  <game><path>./c.nes</path><name>Charlie</name><image>../Imgs/c.png</image></game>
</gameList>)");
    int n = 0;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(6, n);
    std::vector<Row> rows = rowsOf(fc);
    ASSERT_EQ(6u, rows.size());
    // Paths that climb out of the gamelist's folder are taken as given, relative to it.
    ASSERT_NE(nullptr, rowNamed(rows, "Climbing"));
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC/../FC/a.nes"), rowNamed(rows, "Climbing")->path);
    ASSERT_NE(nullptr, rowNamed(rows, "Charlie"));
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC/../Imgs/c.png"), rowNamed(rows, "Charlie")->imgpath);
    const Row* a = rowNamed(rows, "Alpha & Omega");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC/./a.nes"), a->path);
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/FC/./img/a.png"), a->imgpath);
    const Row* b = rowNamed(rows, "Bravo");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ("", b->imgpath);
    EXPECT_NE(nullptr, rowNamed(rows, "Delta"));  // any element name after the first game
    const Row* e = rowNamed(rows, "魂斗罗");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("hdl", e->pinyin);
    EXPECT_EQ("hdl", e->cpinyin);
    EXPECT_EQ("hdl", e->opinyin);
    EXPECT_EQ(nullptr, rowNamed(rows, "scanned"));  // no scan after a successful import
    EXPECT_NE(std::string::npos, out.find("no 'image' in xml")) << out;
    EXPECT_NE(std::string::npos, out.find("no 'name' in xml")) << out;
    EXPECT_NE(std::string::npos, out.find("no 'path' in xml")) << out;
    // Missing and unkept files do not advance the counter.
    EXPECT_EQ(6, scanProgress.done.load());
}

TEST_F(GameListTest, ImportedGamesArePagedByName) {
    for (const char* f : {"z.nes", "a.nes", "m.nes", "b.nes"}) file(f);
    gamelist(R"(<gameList>
  <game><path>./m.nes</path><name>Mike</name></game>
  <game><path>./z.nes</path><name>Zulu</name></game>
  <game><path>./a.nes</path><name>Alpha</name></game>
  <game><path>./b.nes</path><name>Bravo</name></game>
</gameList>)");
    captured([&] { prepareRomDb(fc, "", ""); });
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    // The gamelist runs Mike, Zulu, Alpha, Bravo, so these pages come out right only if the rows
    // are ordered by name. Offset 1 with count 2 gives Bravo and Mike; offset 3 with count 5 runs
    // over the end and gives just Zulu.
    const struct {
        int offset, count;
        std::vector<std::string> names;
    } cases[] = {
        {0, 10, {"Alpha", "Bravo", "Mike", "Zulu"}},
        {1, 2, {"Bravo", "Mike"}},
        {3, 5, {"Zulu"}},
    };
    for (const auto& c : cases) {
        int rc = 0;
        // The caller owns the returned statement and has to finalize it before the connection is
        // closed. Column 1 of its rows is the display name.
        sqlite3_stmt* st = prepareFolderPage(db, "FC", ".", c.offset, c.count, &rc);
        ASSERT_NE(nullptr, st);
        std::vector<std::string> names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names.push_back((const char*)sqlite3_column_text(st, 1));
        sqlite3_finalize(st);
        EXPECT_EQ(c.names, names) << c.offset << " " << c.count;
    }
    sqlite3_close(db);
}

// The rows a parse of the whole gamelist gives, for games that are files of a built-in system.
std::vector<Row> wholeFileRows(std::string xml, const std::string& xmlDir) {
    std::vector<Row> rows;
    rapidxml::xml_document<> doc;
    doc.parse<0>(&xml[0]);
    rapidxml::xml_node<>* list = doc.first_node("gameList");
    for (auto* g = list ? list->first_node("game") : nullptr; g; g = g->next_sibling()) {
        auto* path = g->first_node("path");
        auto* name = g->first_node("name");
        auto* image = g->first_node("image");
        if (!path || !name || !*name->value() || !*path->value()) continue;
        std::string full = xmlDir + "/" + path->value();
        if (access(full.c_str(), F_OK) != 0) continue;
        std::string keys = initials(name->value());
        rows.push_back({name->value(), full,
                        image && *image->value() ? xmlDir + "/" + image->value() : "", 0, ".", keys,
                        keys, keys});
    }
    return rows;
}

bool samePlace(const Row& x, const Row& y) {
    return std::tie(x.path, x.disp, x.imgpath) < std::tie(y.path, y.disp, y.imgpath);
}

TEST_F(GameListTest, PiecewiseImportStoresTheRowsOfAWholeFileParse) {
    for (const char* f : {"a.nes", "b.nes", "c.nes", "&.nes", "x y.nes"}) file(f);
    std::string many = "<gameList>";
    for (int i = 0; i < 2000; i++)
        many += "<game id=\"" + std::to_string(i) + "\"><path>./" + "abc"[i % 3] +
                ".nes</path><name>N" + std::to_string(i * 7919 % 2000) + "</name><desc>" +
                std::string(100, 'd') + "</desc></game>\n";
    many += "</gameList>";
    const std::string shapes[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<gameList>\r\n  <game id=\"7\" "
        "source=\"ScreenScraper"
        ".fr\">\r\n    <path>./a.nes</path>\r\n    <name>Alpha</name>\r\n    <image>./i/a.png"
        "</image>\r\n  </game>\r\n</gameList>\r\n",
        "<gameList><provider><System>NES</System></provider><folder><path>./b.nes</path>"
        "<name>Folder first</name></folder><game><path>./b.nes</path><name>Bravo</name></game>"
        "<folder><path>./c.nes</path><name>A folder entry</name><image></image></folder>"
        "</gameList>",
        "<!-- <game> --><gameList><game><path><![CDATA[./a.nes]]></path><name>No path</name>"
        "</game><game><path>./c.nes</path><name>C<![CDATA[data]]></name><image><!-- i -->./i/c"
        ".png</image></game><game><path>./&amp;.nes</path><name>&lt;&#233;&#x4E2D;&gt;</name>"
        "</game> text <game><path>./x y.nes</path><name>Spaced</name></game></gameList>",
        many,
    };
    for (size_t bound : kSortBounds)
        for (const std::string& xml : shapes) {
            SortBound sorted(bound);
            TempRoot fresh;
            fc.rompath = fresh.at("/mnt/SDCARD/Roms/FC/");
            fc.gamelist = fresh.at("/mnt/SDCARD/Roms/FC/gamelist.xml");
            for (const char* f : {"a.nes", "b.nes", "c.nes", "&.nes", "x y.nes"})
                fresh.write(std::string("/mnt/SDCARD/Roms/FC/") + f, "rom");
            fresh.write("/mnt/SDCARD/Roms/FC/gamelist.xml", xml);
            std::vector<Row> expected = wholeFileRows(xml, fresh.at("/mnt/SDCARD/Roms/FC"));
            ASSERT_FALSE(expected.empty());
            int n = 0;
            captured([&] { n = prepareRomDb(fc, "", ""); });
            std::vector<Row> rows = rowsOf(fc);
            EXPECT_EQ((int)expected.size(), n) << xml.substr(0, 80) << " " << bound;
            std::sort(expected.begin(), expected.end(), samePlace);
            std::sort(rows.begin(), rows.end(), samePlace);
            ASSERT_EQ(expected.size(), rows.size()) << xml.substr(0, 80) << " " << bound;
            for (size_t i = 0; i < rows.size(); i++) {
                const Row &r = rows[i], &e = expected[i];
                EXPECT_EQ(std::tie(e.disp, e.path, e.imgpath, e.type, e.ppath, e.pinyin),
                          std::tie(r.disp, r.path, r.imgpath, r.type, r.ppath, r.pinyin))
                    << xml.substr(0, 80) << " " << bound;
            }
        }
}

TEST_F(GameListTest, AGamelistNestedFarTooDeepFallsBackToTheScan) {
    file("a.nes");
    std::string xml = "<gameList><game><path>./a.nes</path><name>Deep</name>";
    for (int i = 0; i < 100000; i++) xml += "<d>";
    for (int i = 0; i < 100000; i++) xml += "</d>";
    gamelist(xml + "</game></gameList>");
    int n = 0;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(2, n);  // a.nes and gamelist.xml, by the scan
    EXPECT_EQ(nullptr, rowNamed(rowsOf(fc), "Deep"));
    EXPECT_NE(nullptr, rowNamed(rowsOf(fc), "a"));
    EXPECT_NE(std::string::npos, out.find("fail: nested too deep")) << out.substr(0, 400);
}

TEST_F(GameListTest, ANotWellFormedGamelistLogsNoLineForItsEntries) {
    file("a.nes");
    const char* entries =
        "<game><name>No path</name></game><game><path>./a.nes</path></game>"
        "<game><path>./a.nes</path><name>A</name></game>";
    const struct {
        const char* tail;
        bool logged;
    } cases[] = {
        {"</gameList>", true}, {"<game><path>./a.nes", false},  // the file ends inside an entry
    };
    for (const auto& c : cases) {
        gamelist(std::string("<gameList>") + entries + c.tail);
        unlink(romDbPath(fc).c_str());
        std::string out = captured([&] { prepareRomDb(fc, "", ""); });
        for (const char* line : {"no 'path' in xml", "no 'name' in xml", "no 'image' in xml"})
            EXPECT_EQ(c.logged, out.find(line) != std::string::npos) << c.tail << ": " << line;
    }
}

// The entries' lines come out in file order however many there are, and none for a file found
// not well-formed after them; they are kept in a bounded form, never one by one.
TEST_F(GameListTest, EntryLinesComeInFileOrderAtAnyCount) {
    file("a.nes");
    const std::string noPath = "<game><name>N</name></game>";
    const std::string noName = "<game><path>./a.nes</path></game>";
    const std::string noImage = "<game><path>./a.nes</path><name>A</name></game>";
    const struct {
        const char* what;
        std::vector<std::string> pattern;  // entries repeated...
        int times;                         // ...this often
        bool wellFormed;
    } cases[] = {
        {"a few of each", {noPath, noName, noImage}, 3, true},
        {"many of one field", {noPath}, 20000, true},
        {"many alternating fields", {noName, noImage}, 10000, true},
        {"many alternating, then cut", {noName, noImage}, 10000, false},
    };
    for (const auto& c : cases) {
        std::string xml = "<gameList>";
        std::vector<std::string> want;
        for (int i = 0; i < c.times; i++)
            for (const std::string& entry : c.pattern) {
                xml += entry;
                want.push_back(entry == noPath   ? "no 'path' in xml"
                               : entry == noName ? "no 'name' in xml"
                                                 : "no 'image' in xml");
            }
        xml += c.wellFormed ? "</gameList>" : "<game><path>./a.nes";
        if (!c.wellFormed) want.clear();
        gamelist(xml);
        unlink(romDbPath(fc).c_str());
        std::string out = captured([&] { prepareRomDb(fc, "", ""); });
        std::vector<std::string> got;
        size_t at = 0;
        while ((at = out.find("no '", at)) != std::string::npos) {
            size_t end = out.find('\n', at);
            got.push_back(out.substr(at, end - at));
            at = end;
        }
        EXPECT_EQ(want.size(), got.size()) << c.what;
        EXPECT_TRUE(want == got) << c.what;
    }
}

TEST_F(GameListTest, AnUnusableGamelistFallsBackToTheScan) {
    const char* bodies[] = {
        "",                               // empty file
        "<gameList><game><path>./a.nes",  // not well-formed
        // a usable game, then the fault: the game read before it is not kept either
        "<gameList><game><path>./a.nes</path><name>A</name></game><game><path>./a.nes</gameList>",
        "<other><game><path>./a.nes</path><name>A</name></game></other>",  // no gameList
        "<gameList></gameList>",                                           // no game
        "<gameList><game><path>./nothere.nes</path><name>A</name></game></gameList>",
    };
    for (size_t bound : kSortBounds)
        for (const char* body : bodies) {
            SortBound sorted(bound);
            TempRoot fresh;
            fc.rompath = fresh.at("/mnt/SDCARD/Roms/FC/");
            fc.gamelist = fresh.at("/mnt/SDCARD/Roms/FC/gamelist.xml");
            fresh.write("/mnt/SDCARD/Roms/FC/gamelist.xml", body);
            fresh.write("/mnt/SDCARD/Roms/FC/a.nes", "x");
            scanProgress.done = 0;
            int n = 0;
            captured([&] { n = prepareRomDb(fc, "", ""); });
            EXPECT_EQ(2, n) << body << " " << bound;  // a.nes and gamelist.xml, by the scan
            EXPECT_EQ(nullptr, rowNamed(rowsOf(fc), "A")) << body << " " << bound;
            // The progress counts the scan's files only.
            EXPECT_EQ(2, scanProgress.done.load()) << body << " " << bound;
        }
}

TEST_F(RomDbTest, ALaterOpenCountsWithoutRebuilding) {
    file("a.nes");
    file("b.nes");
    captured([&] { prepareRomDb(fc, "", ""); });
    struct stat before;
    ASSERT_EQ(0, stat(romDbPath(fc).c_str(), &before));
    file("c.nes");  // seen only after the databases are deleted
    int n = 0;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(2, n);
    EXPECT_EQ(std::string::npos, out.find("read from")) << out;
    struct stat after;
    ASSERT_EQ(0, stat(romDbPath(fc).c_str(), &after));
    // An unchanged modification time, down to the nanosecond, shows that the second call wrote
    // nothing to the file; the absent "read from" line shows that it did not scan the folder
    // either.
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(RomDbTest, AFileThatIsNoDatabaseIsRemovedAndRebuilt) {
    // The first text differs from a database from its first byte. The second begins with the words
    // of a real SQLite header and goes on with junk, so looking for those words alone would not
    // reveal it.
    const std::string garbage[] = {std::string("this is not a database at all, only text\n"),
                                   std::string("SQLite format 3") + std::string(4096, '\x7f')};
    for (const std::string& g : garbage) {
        file("a.nes");
        file("b.nes");
        // In the second round this puts junk over the good database that the first round built.
        root.write("/mnt/SDCARD/Roms/FC//FC_cache7.db", g);
        int n = 0;
        std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
        EXPECT_EQ(2, n) << out;
        EXPECT_EQ(2u, rowsOf(fc).size());
        // and the next open finds it whole
        EXPECT_EQ(2, prepareRomDb(fc, "", ""));
    }
}

TEST_F(RomDbTest, AFileDamagedAfterItsFirstPageIsRebuilt) {
    for (int i = 0; i < 300; i++) file("Game " + std::to_string(i) + ".nes");
    captured([&] { prepareRomDb(fc, "", ""); });
    // The schema on the first page stays whole; the table's own pages are overwritten.
    std::string bytes = root.read("/mnt/SDCARD/Roms/FC//FC_cache7.db");
    ASSERT_GT(bytes.size(), 4 * 4096u);
    for (size_t i = 4096; i < bytes.size(); i++) bytes[i] = (char)(i * 7 + 3);
    root.write("/mnt/SDCARD/Roms/FC//FC_cache7.db", bytes);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    int rc = 0;
    countFolderRows(db, "FC", ".", &rc);
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_CORRUPT, rc & 0xff) << "the fixture must be damaged, not foreign";

    int n = 0;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(300, n);
    EXPECT_NE(std::string::npos, out.find("is damaged, rebuild it")) << out;
    EXPECT_EQ(300u, rowsOf(fc).size());
}

// Leftovers at the database's names that point out of the card: the links go, their targets are
// never written, and a real file is built beside the games.
TEST_F(RomDbTest, LinksAtTheDatabaseNamesAreRemovedNeverFollowed) {
    const struct {
        const char* what;
        const char* name;   // the link, in the ROM folder
        bool targetExists;  // else the link dangles
    } cases[] = {
        {"dangling database link", "FC_cache7.db", false},
        {"database link to another card's database", "FC_cache7.db", true},
        {"dangling journal link", "FC_cache7.db-journal", false},
        {"journal link to a file", "FC_cache7.db-journal", true},
    };
    EmuInfo elsewhere = fc;
    elsewhere.rompath = root.at("/outside/FC/");
    root.write("/outside/FC/Other.nes", "rom");
    for (const auto& c : cases) {
        root.remove("/mnt/SDCARD/Roms/FC");
        file("a.nes");
        file("b.nes");
        root.remove("/outside/target");
        root.remove("/outside/target-journal");
        std::string target = "/outside/target";
        if (c.targetExists) {
            if (std::string(c.name) == "FC_cache7.db") {
                captured([&] { prepareRomDb(elsewhere, "", ""); });
                target = "/outside/FC//FC_cache7.db";
            } else {
                root.write(target, "a journal of another file");
            }
        }
        std::string before = c.targetExists ? root.read(target) : "";
        std::string link = fc.rompath + "/" + c.name;
        ASSERT_EQ(0, symlink(root.at(target).c_str(), link.c_str())) << c.what;

        int n = 0;
        captured([&] { n = prepareRomDb(fc, "", ""); });
        EXPECT_EQ(2, n) << c.what;
        EXPECT_EQ(2u, rowsOf(fc).size()) << c.what;
        struct stat st;
        ASSERT_EQ(0, lstat(romDbPath(fc).c_str(), &st)) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_FALSE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.what;
        if (c.targetExists)
            EXPECT_EQ(before, root.read(target)) << c.what;
        else
            EXPECT_FALSE(root.exists(target)) << c.what;
        EXPECT_FALSE(root.exists(target + "-journal")) << c.what;
    }
}

// FIFOs left at the database's names, beside a built database or none: the build never waits
// on them, they go, and the file beside the games holds the games.
TEST_F(RomDbTest, FifosAtTheDatabaseNamesAreRemovedWithoutWaiting) {
    const struct {
        const char* name;
        bool built;  // a database stands beside the FIFO
    } cases[] = {
        {"FC_cache7.db", false},
        {"FC_cache7.db-journal", true},
        {"FC_cache7.db-journal", false},
        {"FC_cache7.db-wal", true},
    };
    for (const auto& c : cases) {
        root.remove("/mnt/SDCARD/Roms/FC");
        file("a.nes");
        file("b.nes");
        if (c.built) captured([&] { prepareRomDb(fc, "", ""); });
        std::string fifo = fc.rompath + "/" + c.name;
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644)) << c.name;
        int n = 0;
        bool returned =
            returnsPastFifos({fifo}, [&] { captured([&] { n = prepareRomDb(fc, "", ""); }); });
        EXPECT_TRUE(returned) << c.name << ": waited on the FIFO";
        EXPECT_EQ(2, n) << c.name;
        EXPECT_EQ(2u, rowsOf(fc).size()) << c.name;
        struct stat st;
        ASSERT_EQ(0, lstat(romDbPath(fc).c_str(), &st)) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        EXPECT_FALSE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << c.name;
    }
}

// Tables of the right name whose columns are not this format's: the rows they count could never
// be loaded, so the file is built again.
TEST_F(RomDbTest, ATableWithOtherColumnsIsRebuilt) {
    const char* const schemas[] = {
        "CREATE TABLE \"FC_roms\"(disp TEXT, path TEXT, ppath TEXT);"
        "INSERT INTO \"FC_roms\" VALUES('x', '/x', '.');",
        // every column but the last
        "CREATE TABLE \"FC_roms\"(id INTEGER PRIMARY KEY, disp TEXT, path TEXT, imgpath TEXT,"
        " type INTEGER, ppath TEXT, pinyin TEXT, cpinyin TEXT);"
        "INSERT INTO \"FC_roms\" VALUES(1, 'x', '/x', '', 0, '.', 'x', 'x');",
        // every column, one more after them
        "CREATE TABLE \"FC_roms\"(id INTEGER PRIMARY KEY, disp TEXT, path TEXT, imgpath TEXT,"
        " type INTEGER, ppath TEXT, pinyin TEXT, cpinyin TEXT, opinyin TEXT, extra TEXT);"
        "INSERT INTO \"FC_roms\" VALUES(1, 'x', '/x', '', 0, '.', 'x', 'x', 'x', 'x');",
        // the columns in another order
        "CREATE TABLE \"FC_roms\"(id INTEGER PRIMARY KEY, path TEXT, disp TEXT, imgpath TEXT,"
        " type INTEGER, ppath TEXT, pinyin TEXT, cpinyin TEXT, opinyin TEXT);"
        "INSERT INTO \"FC_roms\" VALUES(1, '/x', 'x', '', 0, '.', 'x', 'x', 'x');",
        // every column by name, the id declared as text: no row has a number to be loaded by
        "CREATE TABLE \"FC_roms\"(id TEXT, disp TEXT, path TEXT, imgpath TEXT,"
        " type INTEGER, ppath TEXT, pinyin TEXT, cpinyin TEXT, opinyin TEXT);"
        "INSERT INTO \"FC_roms\" VALUES('x', 'x', '/x', '', 0, '.', 'x', 'x', 'x');",
        // a view in the table's place
        "CREATE TABLE t(ppath TEXT); INSERT INTO t VALUES('.');"
        "CREATE VIEW \"FC_roms\" AS SELECT * FROM t;",
    };
    for (const char* schema : schemas) {
        root.remove("/mnt/SDCARD/Roms/FC");
        file("a.nes");
        file("b.nes");
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, schema, nullptr, nullptr, nullptr)) << schema;
        EXPECT_EQ(SQLITE_CORRUPT, checkRomTable(db, "FC")) << schema;
        sqlite3_close(db);

        int n = 0;
        std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
        EXPECT_EQ(2, n) << schema << out;
        EXPECT_EQ(2u, rowsOf(fc).size()) << schema;
        // The log says why the file goes, not SQLite's "not an error" of the schema query.
        EXPECT_NE(std::string::npos, out.find("fail: database disk image is malformed\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("fail: not an error")) << out;
    }
}

// Only a link at the database's own name is refused: a ROM folder that is itself a link (a card
// laid out by hand) keeps a database that builds and loads.
TEST_F(RomDbTest, AFolderReachedThroughALinkStillHasItsDatabase) {
    root.remove("/mnt/SDCARD/Roms/FC");
    root.write("/outside/FC/a.nes", "rom");
    root.write("/outside/FC/b.nes", "rom");
    ASSERT_EQ(0, symlink(root.at("/outside/FC").c_str(), root.at("/mnt/SDCARD/Roms/FC").c_str()));

    int n = 0;
    captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(2, n);
    EXPECT_EQ(2u, rowsOf(fc).size());
    struct stat st;
    ASSERT_EQ(
        0,
        lstat(root.at("/outside/FC/FC_cache" + std::to_string(ROMLIST_DB_VERSION) + ".db").c_str(),
              &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A journal that is a file of its own holds the pages of a build a power cut broke off: only
// SQLite may roll it back and remove it.
TEST_F(RomDbTest, AJournalThatIsAFileIsLeftToSqlite) {
    const std::string journal = romDbPath(fc) + "-journal";
    root.write("/mnt/SDCARD/Roms/FC/FC_cache7.db-journal", "pages of a broken-off build");
    sqlite3* db = nullptr;
    captured([&] { EXPECT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db)); });
    sqlite3_close(db);
    EXPECT_EQ("pages of a broken-off build", root.read("/mnt/SDCARD/Roms/FC/FC_cache7.db-journal"));
}

TEST_F(RomDbTest, AFolderInTheDatabasePlaceIsLoggedAndKept) {
    file("a.nes");
    root.write("/mnt/SDCARD/Roms/FC/FC_cache7.db/kept.txt", "the player's");
    int n = -1;
    std::string out = captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(0, n);
    EXPECT_NE(std::string::npos, out.find("db " + romDbPath(fc) + " is a folder, not a database"))
        << out;
    EXPECT_EQ("the player's", root.read("/mnt/SDCARD/Roms/FC/FC_cache7.db/kept.txt"));
}

// A commit that fails (as on a full or read-only card) stores nothing and reports no rows.
int failCommitsWithRows(void* inserted) {
    // A non-zero result from a commit hook makes SQLite turn the commit into a rollback. A commit
    // made before any row, such as one that only creates the table, still goes through.
    return *static_cast<int*>(inserted) ? 1 : 0;
}
// SQLite calls an update hook for row changes in ordinary tables but not in its own schema table,
// so creating a table does not set the flag.
void noteInsert(void* inserted, int op, const char*, const char*, sqlite3_int64) {
    if (op == SQLITE_INSERT) *static_cast<int*>(inserted) = 1;
}

TEST_F(RomDbTest, AFailedCommitIsRolledBackAndCountsNothing) {
    file("a.nes");
    file("b.nes");
    sqlite3* db = nullptr;
    // openRomDb also works for a file that does not exist yet. The hooks are tied to this one
    // connection, which is why the test hands it to readFromFS instead of calling prepareRomDb.
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    int inserted = 0;
    sqlite3_update_hook(db, noteInsert, &inserted);
    sqlite3_commit_hook(db, failCommitsWithRows, &inserted);
    // Starting at -1 makes sure that a 0 comes from the call.
    int n = -1;
    std::string out = captured([&] { n = readFromFS(fc, "FC", db); });
    EXPECT_EQ(0, n);
    EXPECT_NE(std::string::npos, out.find("rolled back")) << out;
    sqlite3_commit_hook(db, nullptr, nullptr);
    int rc = 0;
    EXPECT_EQ(0, countFolderRows(db, "FC", ".", &rc));
    EXPECT_EQ(SQLITE_OK, rc);                          // the table stands, empty
    EXPECT_EQ(0, sqlite3_get_autocommit(db) ? 0 : 1);  // no transaction left open
    sqlite3_close(db);
}

// A commit refused outright, or one that finds another connection still reading (busy): SQLite
// ends the first transaction itself but leaves the busy one open for a retry.
struct CommitFault {
    // Chooses the failure: true lets the commit run into another connection's read lock, false
    // makes the hook refuse it.
    bool busy;
    // Only borrowed: the string it points into has to outlive the fault, since the insert hook
    // opens this file later.
    const char* path;
    int inserted = 0;
    // The second connection and its unfinished statement hold the read lock. The insert hook
    // creates them, and the test has to finalize and close them.
    sqlite3* reader = nullptr;
    sqlite3_stmt* reading = nullptr;
};
int refuseCommitsWithRows(void* arg) {
    CommitFault* f = static_cast<CommitFault*>(arg);
    // For a busy fault the hook lets the commit go on, so that it fails on the lock and not here.
    return f->inserted && !f->busy ? 1 : 0;
}
// At the first row, a busy build has another connection start reading and keep its read lock.
void noteFaultInsert(void* arg, int op, const char*, const char*, sqlite3_int64) {
    CommitFault* f = static_cast<CommitFault*>(arg);
    if (op != SQLITE_INSERT) return;
    f->inserted = 1;
    // The check on reader makes this happen once, at the first insert. The writer does not block
    // readers yet at that point, and a statement stepped to a row but not finalized keeps its lock
    // through the commit. If no row comes, reading is set back to null, which the test can notice.
    if (f->busy && !f->reader && sqlite3_open(f->path, &f->reader) == SQLITE_OK &&
        sqlite3_prepare_v2(f->reader, "SELECT COUNT(*) FROM sqlite_master;", -1, &f->reading,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(f->reading) != SQLITE_ROW) {
        sqlite3_finalize(f->reading);
        f->reading = nullptr;
    }
}

// Refuses every insert into the import's sorting table, as a full temporary folder would fail it.
int refuseSortedGames(void*, int action, const char* table, const char*, const char*, const char*) {
    return action == SQLITE_INSERT && table && strcmp(table, "build_rows") == 0 ? SQLITE_DENY
                                                                                : SQLITE_OK;
}

// A sort whose on-disk store is refused says so in its place, after what standard output already
// holds, and builds nothing.
TEST_F(GameListTest, AGameTheOnDiskSortRefusesIsLoggedInItsPlace) {
    file("a.nes");
    file("b.nes");
    gamelist(
        "<gameList><game><path>./a.nes</path><name>A</name></game>"
        "<game><path>./b.nes</path><name>B</name></game></gameList>");
    SortBound everyGameOnDisk(0);
    std::string log = combinedLog([&] {
        sqlite3* db = nullptr;
        if (openRomDb(romDbPath(fc), &db) != SQLITE_OK) return;
        sqlite3_set_authorizer(db, refuseSortedGames, nullptr);
        importGameList(fc.gamelist, "FC", db, {});
        sqlite3_close(db);
    });
    const size_t read = log.find("read xml from");
    // The store refuses its first row at once: the sort gives up with SQLite's reason.
    const size_t gaveUp = log.find("sort \"FC_roms\" fail: not authorized, nothing built\n");
    const size_t added = log.find("0 items added cost");
    ASSERT_NE(std::string::npos, read) << log;
    ASSERT_NE(std::string::npos, gaveUp) << log;
    ASSERT_NE(std::string::npos, added) << log;
    EXPECT_LT(read, gaveUp) << log;
    EXPECT_LT(gaveUp, added) << log;
}

TEST_F(GameListTest, EveryBuildWhoseCommitFailsIsRolledBackAndCountsNothing) {
    file("a.nes");
    file("b.nes");
    gamelist("<gameList><game><path>./a.nes</path><name>A</name></game></gameList>");
    const struct {
        const char* what;
        bool import;
        bool busy;
    } cases[] = {
        {"import, refused", true, false},
        {"import, busy", true, true},
        {"scan, busy", false, true},
    };
    for (const auto& c : cases) {
        std::string path = romDbPath(fc);
        // Each case starts from a new file, so nothing left by the case before can affect its
        // count.
        unlink(path.c_str());
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(path, &db)) << c.what;
        CommitFault fault{c.busy, path.c_str()};
        sqlite3_update_hook(db, noteFaultInsert, &fault);
        sqlite3_commit_hook(db, refuseCommitsWithRows, &fault);
        int n = -1;
        std::string out = captured([&] {
            // Import and scan are called directly because fc has a usable gamelist in each case,
            // and prepareRomDb would then choose the import.
            n = c.import ? importGameList(fc.gamelist, "FC", db, {}) : readFromFS(fc, "FC", db);
        });
        EXPECT_EQ(0, n) << c.what;
        EXPECT_NE(std::string::npos, out.find("rolled back")) << c.what << "\n" << out;
        EXPECT_EQ(c.busy, fault.reading != nullptr) << c.what;  // the fault was really made
        EXPECT_NE(0, sqlite3_get_autocommit(db)) << c.what;     // no transaction left open
        // The statement goes first, since SQLite refuses to close a connection that still has one
        // open. In the refused case both pointers are null and the two calls do nothing.
        sqlite3_finalize(fault.reading);
        sqlite3_close(fault.reader);
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_update_hook(db, nullptr, nullptr);
        int rc = 0;
        EXPECT_EQ(0, countFolderRows(db, "FC", ".", &rc)) << c.what;
        // With SQLITE_OK the 0 above is a real count of an existing, empty table and not the
        // result of a failed query.
        EXPECT_EQ(SQLITE_OK, rc) << c.what;
        sqlite3_close(db);
    }
}

TEST_F(RomDbTest, SearchesMatchInitialsAndTakeWildcardsLiterally) {
    for (const char* f :
         {"100%.nes", "100x.nes", "a_b.nes", "axb.nes", "魂斗罗.nes", "Hacks/Contra 2.nes"})
        file(f);
    captured([&] { prepareRomDb(fc, "", ""); });
    // "%" and "_" are LIKE wildcards and would match far more if passed on as they are; here each
    // finds only the name that contains it. "100" finds both 100%.nes and 100x.nes, "HDL" shows
    // that case does not matter, and "hd" that part of the initials is enough. A lone backslash,
    // the escape character itself, finds nothing.
    const struct {
        const char* search;
        int count;
    } cases[] = {
        {"%", 1},     {"_", 1},  {"a_b", 1},    {"100", 2},
        {"HDL", 1},   {"hd", 1}, {"contra", 1},  // a sub-folder's game
        {"Hacks", 0},                            // folder rows are never found
        {"\\", 0},    {"zz", 0},
    };
    // With a search text, prepareRomDb returns the number of hits in the database that is already
    // there.
    for (const auto& c : cases) EXPECT_EQ(c.count, prepareRomDb(fc, "", c.search)) << c.search;
}

TEST_F(RomDbTest, ChineseTitlesAreSearchedInChineseOnShortNameSystems) {
    EmuInfo arcade = fc;
    arcade.rompath = root.at("/mnt/SDCARD/Roms/ARCADE/");
    arcade.shortname = 1;
    root.write("/mnt/SDCARD/Roms/ARCADE/sf2.zip", "x");
    captured([&] { prepareRomDb(arcade, "", ""); });
    // The database was built under English, but it stores the keys for both languages, so
    // switching needs no rebuild.
    set_language_file("ch.lang");
    EXPECT_STREQ("cpinyin", titleKeyColumn(arcade));
    // The column depends on the system as well as the language: fc is not a short-name system and
    // keeps pinyin even under Chinese.
    EXPECT_STREQ("pinyin", titleKeyColumn(fc));
    EXPECT_EQ(1, prepareRomDb(arcade, "", "jtbw"));
    EXPECT_EQ(1, prepareRomDb(arcade, "", "sf2"));  // the file key is always searched
    // The English title is held in pinyin, which is not searched while Chinese is set, and "sf2"
    // does not contain the text.
    EXPECT_EQ(0, prepareRomDb(arcade, "", "Fighter II"));
    set_language_file("en.lang");
    EXPECT_EQ(1, prepareRomDb(arcade, "", "Fighter II"));
    EXPECT_EQ(0, prepareRomDb(arcade, "", "jtbw"));
}

TEST_F(RomDbTest, PagesAreReadThroughTheIndexWithoutASort) {
    file("a.nes");
    file("Hacks/b.nes");
    captured([&] { prepareRomDb(fc, "", ""); });
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    // The page query is written out here to ask SQLite for its plan. The parameters can stay
    // unbound, because the plan is reported without running the query.
    std::string sql =
        "EXPLAIN QUERY PLAN SELECT * FROM \"FC_roms\" WHERE ppath=?1 ORDER BY type DESC, "
        "disp ASC LIMIT ?2, ?3;";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += std::string((const char*)sqlite3_column_text(st, 3)) + ";";
    sqlite3_finalize(st);
    // "USING INDEX" means that the rows are read through an index; "TEMP B-TREE" would show that
    // SQLite sorts them separately before it returns the first.
    EXPECT_NE(std::string::npos, plan.find("USING INDEX")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("TEMP B-TREE")) << plan;
    // and the page statement the lists run gives folders first, then names in order
    int rc = 0;
    st = prepareFolderPage(db, "FC", ".", 0, 10, &rc);
    ASSERT_NE(nullptr, st);
    std::vector<std::string> names;
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back((const char*)sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    EXPECT_EQ((std::vector<std::string>{"Hacks", "a"}), names);
    sqlite3_close(db);
}

TEST_F(RomDbTest, CustomFolderNamesAreQuotedIdentifiers) {
    EmuInfo odd = fc;
    // The folder name ends up in the table name, which cannot be a bound parameter, so quotes,
    // spaces and the semicolon all have to survive as part of an identifier.
    odd.rompath = root.at("/mnt/SDCARD/Roms/My \"Odd\" Folder; DROP");
    root.write("/mnt/SDCARD/Roms/My \"Odd\" Folder; DROP/game.nes", "x");
    int n = 0;
    captured([&] { n = prepareRomDb(odd, "", ""); });
    EXPECT_EQ(1, n);
    // Inside an SQL identifier a quote is written twice, and the outer pair makes everything
    // between, "; DROP" included, part of the name.
    EXPECT_EQ("\"My \"\"Odd\"\" Folder; DROP_roms\"", romTableIdentifier(romDbFolder(odd)));
}

TEST_F(RomDbTest, AnEmulatorWithoutARomFolderBuildsNothing) {
    EmuInfo none = fc;
    none.rompath = "";
    int n = -1;
    captured([&] { n = prepareRomDb(none, "", ""); });
    EXPECT_EQ(0, n);
    // An empty folder and an empty name would join to this path in the real root directory,
    // outside the temporary one, so the check looks there.
    EXPECT_FALSE(pathExists("/_cache7.db"));
}

TEST_F(RomDbTest, CountableFilesAreGamesOfAnySystemAndArchives) {
    // Unlike the scan, which lists what its filter does not hide, this test accepts only known
    // endings, in either case: a.txt is not countable, though notes.txt gets a row in the next
    // test.
    const struct {
        const char* name;
        bool countable;
    } cases[] = {
        {"a.nes", true},       {"a.GBA", true},           {"a.zip", true},        {"a.ZIP", true},
        {"neogeo.zip", false}, {"gngeo_data.zip", false}, {"[BIOS] a.gb", false}, {"a.txt", false},
        {"a.png", false},      {"noext", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.countable, isCountableRom(c.name)) << c.name;
}

TEST_F(RomDbTest, PrepareAllBuildsOnlyTheMissingDatabasesThatHaveFiles) {
    // prepareAllRomDbs works from these two global lists. They are replaced for one call and put
    // back before the first check, so other tests find them unchanged.
    std::vector<EmuInfo> savedBuiltin = builtinSystems, savedCustom = customEmulators;
    EmuInfo five = fc, none = fc, built = fc;
    five.rompath = root.at("/mnt/SDCARD/Roms/FIVE/");
    none.rompath = root.at("/mnt/SDCARD/Roms/NONE/");
    built.rompath = root.at("/mnt/SDCARD/Roms/BUILT");
    for (const char* f : {"1.nes", "2.nes", "3.gba", "4.zip", "5.smc", "notes.txt"})
        root.write(std::string("/mnt/SDCARD/Roms/FIVE/") + f, "x");
    root.write("/mnt/SDCARD/Roms/NONE/readme.txt", "x");
    root.write("/mnt/SDCARD/Roms/BUILT/x.nes", "x");
    captured([&] { prepareRomDb(built, "", ""); });
    // Added after BUILT has its database, so a rebuild would show as a second row.
    root.write("/mnt/SDCARD/Roms/BUILT/y.nes", "x");
    builtinSystems = {five, none};
    customEmulators = {built};
    int sum = 0;
    std::string out = captured([&] { sum = prepareAllRomDbs(); });
    builtinSystems = savedBuiltin;
    customEmulators = savedCustom;
    // The sum is made of FIVE's five countable games: notes.txt does not count, NONE has only a
    // text file, and BUILT already has a database. The new database still holds six rows, as the
    // log line below says, because the scan lists notes.txt too.
    EXPECT_EQ(5, sum);
    EXPECT_EQ(0, scanProgress.total.load());
    EXPECT_TRUE(pathExists(romDbPath(five)));
    EXPECT_FALSE(pathExists(romDbPath(none)));
    EXPECT_EQ(1u, rowsOf(built).size());  // left as it was
    EXPECT_NE(std::string::npos, out.find("db " + five.rompath + " 6 items")) << out;
}

}  // namespace

namespace {

TEST_F(GameListTest, ACustomEmulatorKeepsGamesOfItsOwnExtensions) {
    file("celeste.p8");
    file("other.xyz");
    gamelist(R"(<gameList>
  <game><path>./celeste.p8</path><name>Celeste</name></game>
  <game><path>./other.xyz</path><name>Other</name></game>
</gameList>)");
    // The list is matched without regard to case: "P8" lets celeste.p8 through, while other.xyz,
    // whose ending is not in it, is left out of the import.
    fc.extlist = {"P8"};
    int n = 0;
    captured([&] { n = prepareRomDb(fc, "", ""); });
    EXPECT_EQ(1, n);
    std::vector<Row> rows = rowsOf(fc);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("Celeste", rows[0].disp);
}

}  // namespace

namespace {

// The rows a page statement yields, as "disp|path".
std::vector<std::string> pageRows(sqlite3_stmt* st) {
    // Takes over the statement and finalizes it; a null one gives an empty result. The path is
    // part of each entry so that rows with equal names can be told apart.
    std::vector<std::string> rows;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(std::string((const char*)sqlite3_column_text(st, 1)) + "|" +
                       (const char*)sqlite3_column_text(st, 2));
    sqlite3_finalize(st);
    return rows;
}

// Games of one display name keep the order the folder lists them in.
TEST_F(RomDbTest, GamesOfOneDisplayNameKeepTheListingOrder) {
    for (const char* f : {"Game.nes", "Game.zip", "Game.fds", "Game.unf", "Game.nez", "Alpha.nes"})
        file(f);
    std::vector<std::string> expected = {"Alpha|" + fc.rompath + "/Alpha.nes"};
    DIR* dir = opendir(fc.rompath.c_str());
    ASSERT_NE(nullptr, dir);
    while (struct dirent* e = readdir(dir))
        if (strncmp(e->d_name, "Game.", 5) == 0)
            expected.push_back("Game|" + fc.rompath + "/" + e->d_name);
    closedir(dir);
    captured([&] { prepareRomDb(fc, "", ""); });
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    int rc = 0;
    EXPECT_EQ(expected, pageRows(prepareFolderPage(db, "FC", ".", 0, 10, &rc)));
    sqlite3_close(db);
}

// The page as the plain statement orders and limits it.
std::vector<std::string> offsetPage(sqlite3* db, const std::string& ppath, int offset, int count) {
    sqlite3_stmt* st = nullptr;
    // This statement sorts the rows by its own ORDER BY and serves as the reference for the pages
    // of prepareFolderPage.
    sqlite3_prepare_v2(db,
                       "SELECT * FROM \"FC_roms\" WHERE ppath=?1 ORDER BY type DESC, disp ASC "
                       "LIMIT ?2, ?3;",
                       -1, &st, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on how long
    // ppath lives.
    sqlite3_bind_text(st, 1, ppath.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, offset);
    sqlite3_bind_int(st, 3, count);
    return pageRows(st);
}

// A file built here is paged by its row ids, never sorted again: a name changed behind the
// build's back keeps its row's place until the file loses its mark.
TEST_F(RomDbTest, AFileBuiltHereIsPagedInItsStoredOrder) {
    for (const char* f : {"a.nes", "b.nes", "c.nes"}) file(f);
    captured([&] { prepareRomDb(fc, "", ""); });
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    // The rows were stored as a, b, c; their names now read a, z, c, which is out of order on
    // purpose.
    sqlite3_exec(db, "UPDATE \"FC_roms\" SET disp='z' WHERE disp='b';", nullptr, nullptr, nullptr);
    int rc = 0;
    std::vector<std::string> stored = pageRows(prepareFolderPage(db, "FC", ".", 0, 3, &rc));
    ASSERT_EQ(3u, stored.size());
    EXPECT_EQ("z", stored[1].substr(0, stored[1].find('|')));
    // A user_version of 0 takes the mark away, and the same page then comes out sorted: a, c, z.
    sqlite3_exec(db, "PRAGMA user_version = 0;", nullptr, nullptr, nullptr);
    std::vector<std::string> sorted = pageRows(prepareFolderPage(db, "FC", ".", 0, 3, &rc));
    ASSERT_EQ(3u, sorted.size());
    EXPECT_EQ("z", sorted[2].substr(0, sorted[2].find('|')));
    sqlite3_close(db);
}

TEST_F(RomDbTest, PagesAtEveryOffsetMatchTheOrderedStatement) {
    for (const char* f :
         {"Tetris.nes", "Tetris.fds", "tetris.nes", "魂斗罗.nes", "Zelda.nes", "Alpha.nes",
          "B/One.nes", "B/Two.nes", "B/Two.fds", "A/Solo.nes", "Éclair.nes", "_x.nes",
          // a wide character among the first bytes, and names alike in their first 8 bytes
          // whose case differs past them
          "Pokémon.nes", "Mega Man X.nes", "Mega Man and Bass.nes"})
        file(f);
    root.mkdir("/mnt/SDCARD/Roms/FC/Empty");
    captured([&] { prepareRomDb(fc, "", ""); });
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
    for (const char* ppath : {".", "A", "B", "Empty"}) {
        for (int offset = 0; offset < 17; offset++) {
            for (int count : {1, 2, 5}) {
                int rc = 0;
                EXPECT_EQ(offsetPage(db, ppath, offset, count),
                          pageRows(prepareFolderPage(db, "FC", ppath, offset, count, &rc)))
                    << ppath << " " << offset << " " << count;
            }
        }
    }
    // A file built elsewhere, in another order and without our mark, is paged by its order.
    sqlite3_exec(db, "PRAGMA user_version = 0; DELETE FROM \"FC_roms\";", nullptr, nullptr,
                 nullptr);
    const std::pair<const char*, int> foreign[] = {
        {"Zed", 0}, {"Alpha", 0}, {"Mid", 0}, {"Hacks", 1}};
    for (const auto& [name, type] : foreign) {
        std::string sql = std::string(
                              "INSERT INTO \"FC_roms\"(disp,path,imgpath,type,ppath,pinyin,cpinyin,"
                              "opinyin) VALUES('") +
                          name + "','/" + name + "','', " + std::to_string(type) +
                          ",'.','','','');";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    int rc = 0;
    // its folder row, stored last, still comes first
    EXPECT_EQ((std::vector<std::string>{"Hacks|/Hacks", "Alpha|/Alpha", "Mid|/Mid"}),
              pageRows(prepareFolderPage(db, "FC", ".", 0, 3, &rc)));
    EXPECT_EQ((std::vector<std::string>{"Zed|/Zed"}),
              pageRows(prepareFolderPage(db, "FC", ".", 3, 5, &rc)));
    sqlite3_close(db);
}

// The search page as the plain statement words it: the title key or the file key contains text.
std::vector<std::string> searchOffsetPage(sqlite3* db, const std::string& text, int offset,
                                          int count) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM \"FC_roms\" WHERE type=0 AND (pinyin LIKE ?1 ESCAPE '\\' OR "
                       "opinyin LIKE ?1 ESCAPE '\\') ORDER BY type DESC, disp ASC LIMIT ?2, ?3;",
                       -1, &st, nullptr);
    // The text goes into the pattern unescaped, so callers must pass text without "%", "_" or a
    // backslash. The statement names pinyin as the title key, which fits the English setting made
    // in SetUp.
    std::string pattern = "%" + text + "%";
    sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, offset);
    sqlite3_bind_int(st, 3, count);
    return pageRows(st);
}

TEST_F(GameListTest, ImportedAndSearchedPagesMatchTheOrderedStatements) {
    for (const char* f : {"z.nes", "a1.nes", "a2.nes", "b1.nes", "b2.nes", "t.nes", "m.nes"})
        file(f);
    // Names out of order, one twice, and two that differ only in case.
    gamelist(R"(<gameList>
  <game><path>./z.nes</path><name>Zeta</name><image>z.png</image></game>
  <game><path>./b1.nes</path><name>Beta</name><image>b.png</image></game>
  <game><path>./a1.nes</path><name>alpha</name><image>a.png</image></game>
  <game><path>./b2.nes</path><name>Beta</name><image>b.png</image></game>
  <game><path>./a2.nes</path><name>Alpha</name><image>a.png</image></game>
  <game><path>./t.nes</path><name>Tetris</name><image>t.png</image></game>
  <game><path>./m.nes</path><name>魂斗罗</name><image>m.png</image></game>
</gameList>)");
    for (size_t bound : kSortBounds) {
        SortBound sorted(bound);
        unlink(romDbPath(fc).c_str());
        captured([&] { EXPECT_EQ(7, prepareRomDb(fc, "", "")); });
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
        for (int offset = 0; offset < 9; offset++) {
            for (int count : {1, 2, 5}) {
                int rc = 0;
                EXPECT_EQ(offsetPage(db, ".", offset, count),
                          pageRows(prepareFolderPage(db, "FC", ".", offset, count, &rc)))
                    << offset << " " << count << " " << bound;
                for (const char* text : {"a", "T", "e", "hd", "q"})
                    EXPECT_EQ(searchOffsetPage(db, text, offset, count),
                              pageRows(prepareSearchPage(db, "FC", fc, text, offset, count, &rc)))
                        << text << " " << offset << " " << count << " " << bound;
            }
        }
        sqlite3_close(db);
    }
}

}  // namespace

namespace {

// Every row of a database file in id order, ids included, as "id|disp|path|imgpath|type|ppath|
// pinyin|cpinyin|opinyin".
std::vector<std::string> rowsById(const EmuInfo& emu) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (openRomDb(romDbPath(emu), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db, ("SELECT * FROM " + romTableIdentifier(romDbFolder(emu)) + " ORDER BY id").c_str(),
            -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < 9; c++) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row += std::string(c ? "|" : "") + (t ? (const char*)t : "");
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// What a sort did with its temporary table: whether it made one, and the most reads of it
// running at once, each a run being merged.
struct TempTableUse {
    bool spilled = false;
    std::set<void*> reading;
    size_t mostReading = 0;
};

int noteTempTable(unsigned what, void* arg, void* stmt, void* sql) {
    TempTableUse* use = (TempTableUse*)arg;
    if (what == SQLITE_TRACE_STMT && strstr((const char*)sql, "CREATE TEMP TABLE"))
        use->spilled = true;
    if (strncmp(sqlite3_sql((sqlite3_stmt*)stmt), "SELECT rows FROM temp.build_rows", 32) != 0)
        return 0;
    // A read starts at its first step and ends at its last row or when it is finalized.
    if (what == SQLITE_TRACE_STMT) {
        use->reading.insert(stmt);
        use->mostReading = std::max(use->mostReading, use->reading.size());
    } else {
        use->reading.erase(stmt);
    }
    return 0;
}

// A scan on a connection of its own, telling whether its sort went to a temporary table and,
// in *mostRunsAtOnce, the most runs it merged at once.
int scanOnOwnConnection(const EmuInfo& emu, bool* spilled, const char* pragmas = "",
                        size_t* mostRunsAtOnce = nullptr) {
    unlink(romDbPath(emu).c_str());
    sqlite3* db = nullptr;
    if (openRomDb(romDbPath(emu), &db) != SQLITE_OK) return -1;
    sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    TempTableUse use;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, noteTempTable, &use);
    int top = -1;
    captured([&] { top = readFromFS(emu, romDbFolder(emu), db); });
    sqlite3_close(db);
    *spilled = use.spilled;
    if (mostRunsAtOnce) *mostRunsAtOnce = use.mostReading;
    return top;
}

// Rows are kept in memory below the bound and in runs on disk past it; the sub-folders' rows,
// the folder rows and the files of one display name must come out in one order either way, so
// that the ids the paging relies on are the same.
TEST_F(RomDbTest, AScanPastTheBoundGivesTheRowsAndIdsOfOneUnderIt) {
    std::vector<std::string> files = {
        "Game.nes",   "Game.zip",   "Game.fds",    "Gamez.nes",     "Game Boy.nes", "GameBoy.nes",
        "魂斗罗.nes", "_x.nes",     "sf2.zip",     "10yard.zip",    "B/One.nes",    "B/Game.nes",
        "B/Game.zip", "A/Solo.nes", "Zed/sf2.zip", ".hidden/No.nes"};
    // Enough games that the smallest bounds write more runs than are merged at once, and
    // titles that share display names across the runs.
    for (int i = 0; i < 200; i++)
        files.push_back("Many/Title " + std::to_string(i * 37 % 200) + ".nes");
    for (int i = 0; i < 21; i++)
        files.push_back("Title " + std::to_string(i % 7) +
                        (i < 7    ? ".nes"
                         : i < 14 ? ".zip"
                                  : ".fds"));
    for (const std::string& f : files) file(f);
    root.mkdir("/mnt/SDCARD/Roms/FC/Empty");
    for (int shortname : {0, 1}) {
        EmuInfo emu = fc;
        emu.shortname = shortname;
        std::vector<std::string> underTheBound;
        for (size_t bound : kSortBounds) {
            SortBound sorted(bound);
            bool spilled = false;
            size_t mostRuns = 0;
            int top = scanOnOwnConnection(emu, &spilled, "", &mostRuns);
            EXPECT_EQ(bound != kSortBounds[0], spilled) << bound;
            // Past the bound there are far more runs than 64: they are merged 64 at once, never
            // more, and never fewer, which would read the table over more often.
            EXPECT_EQ(bound != kSortBounds[0] ? 64u : 0u, mostRuns) << bound << " " << shortname;
            // 10 files at the top, 21 titles, and the rows of A, B, Many and Zed.
            EXPECT_EQ(35, top) << bound << " " << shortname;
            std::vector<std::string> rows = rowsById(emu);
            EXPECT_EQ(files.size() - 1 + 4, rows.size()) << bound << " " << shortname;
            if (underTheBound.empty())
                underTheBound = rows;
            else
                EXPECT_EQ(underTheBound, rows) << bound << " " << shortname;
        }
    }
}

TEST_F(GameListTest, GamesOfOneNameKeepTheirFileOrderAtEveryBound) {
    for (const char* f : {"b1.nes", "b2.nes", "b3.nes", "b4.nes", "a.nes", "z.nes"}) file(f);
    gamelist(R"(<gameList>
  <game><path>./b3.nes</path><name>Beta</name></game>
  <game><path>./z.nes</path><name>Zeta</name></game>
  <game><path>./b1.nes</path><name>Beta</name></game>
  <game><path>./a.nes</path><name>Alpha</name></game>
  <game><path>./b4.nes</path><name>Beta</name></game>
  <game><path>./b2.nes</path><name>Beta</name></game>
</gameList>)");
    std::vector<std::string> expected;
    for (const char* row : {"Alpha|a", "Beta|b3", "Beta|b1", "Beta|b4", "Beta|b2", "Zeta|z"}) {
        std::string r = row;
        expected.push_back(r.substr(0, r.find('|') + 1) + root.at("/mnt/SDCARD/Roms/FC/./") +
                           r.substr(r.find('|') + 1) + ".nes");
    }
    for (size_t bound : kSortBounds) {
        SortBound sorted(bound);
        unlink(romDbPath(fc).c_str());
        captured([&] { EXPECT_EQ(6, prepareRomDb(fc, "", "")); });
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(romDbPath(fc), &db));
        int rc = 0;
        EXPECT_EQ(expected, pageRows(prepareFolderPage(db, "FC", ".", 0, 10, &rc))) << bound;
        sqlite3_close(db);
    }
}

// SQLite's file system with its temporary files refused, as on a full card, while it lives.
class TempFilesRefused {
  public:
    TempFilesRefused() {
        sReal = sqlite3_vfs_find(nullptr);
        mShim = *sReal;
        mShim.zName = "temp-files-refused";
        mShim.xOpen = open;
        sRefused = 0;
        sqlite3_vfs_register(&mShim, 1);
    }
    ~TempFilesRefused() {
        sqlite3_vfs_register(sReal, 1);
        sqlite3_vfs_unregister(&mShim);
    }
    int refused() const { return sRefused; }

  private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL)) {
            sRefused++;
            return SQLITE_FULL;
        }
        return sReal->xOpen(sReal, name, file, flags, out);
    }
    static sqlite3_vfs* sReal;
    static int sRefused;
    sqlite3_vfs mShim;
};
sqlite3_vfs* TempFilesRefused::sReal = nullptr;
int TempFilesRefused::sRefused = 0;

// SQLite's file system with reads of its temporary files refused once the sort begins to read
// its runs back, as from a card that fails then, while it lives; their writes still succeed.
class TempReadsRefused {
  public:
    TempReadsRefused() {
        sReal = sqlite3_vfs_find(nullptr);
        mShim = *sReal;
        mShim.zName = "temp-reads-refused";
        mShim.szOsFile = (int)sizeof(File) + sReal->szOsFile;
        mShim.xOpen = open;
        sRefused = 0;
        sReading = false;
        sqlite3_vfs_register(&mShim, 1);
    }
    // Arms the fault on db: from the first statement that reads the runs.
    static void watch(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, noteRead, nullptr); }
    ~TempReadsRefused() {
        sqlite3_vfs_register(sReal, 1);
        sqlite3_vfs_unregister(&mShim);
    }
    int refused() const { return sRefused; }

  private:
    // A temporary file: the real one follows it.
    struct File {
        sqlite3_file base;
        sqlite3_file* real() { return (sqlite3_file*)(this + 1); }
    };
    static sqlite3_file* real(sqlite3_file* f) { return ((File*)f)->real(); }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        if (!(flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL)))
            return sReal->xOpen(sReal, name, file, flags, out);
        File* f = (File*)file;
        f->base.pMethods = nullptr;
        int rc = sReal->xOpen(sReal, name, f->real(), flags, out);
        if (rc == SQLITE_OK) f->base.pMethods = &kMethods;
        return rc;
    }
    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int noteRead(unsigned, void*, void*, void* sql) {
        if (strstr((const char*)sql, "SELECT") && strstr((const char*)sql, "build_rows"))
            sReading = true;
        return 0;
    }
    static int read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        if (!sReading) return real(f)->pMethods->xRead(real(f), p, n, at);
        sRefused++;
        return SQLITE_IOERR_READ;
    }
    static int write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xWrite(real(f), p, n, at);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 n) {
        return real(f)->pMethods->xTruncate(real(f), n);
    }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* n) {
        return real(f)->pMethods->xFileSize(real(f), n);
    }
    static int lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
    static int unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
    static int reserved(sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int control(sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int device(sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }
    static constexpr sqlite3_io_methods kMethods = {1,       close,      read,    write,   truncate,
                                                    sync,    fileSize,   lock,    unlock,  reserved,
                                                    control, sectorSize, device,  nullptr, nullptr,
                                                    nullptr, nullptr,    nullptr, nullptr};
    static sqlite3_vfs* sReal;
    static int sRefused;
    static bool sReading;
    sqlite3_vfs mShim;
};
sqlite3_vfs* TempReadsRefused::sReal = nullptr;
int TempReadsRefused::sRefused = 0;
bool TempReadsRefused::sReading = false;

// A small cache for the temporary table, so that a few hundred rows already need its file.
const char* const kSmallTempCache = "PRAGMA temp_store = FILE; PRAGMA temp.cache_size = 10;";

TEST_F(GameListTest, ABuildWhoseTemporaryStoreFailsKeepsNoRows) {
    longNamedGames(600);
    SortBound sorted(4096);
    const struct {
        const char* what;
        bool import;
        bool readsFail;  // else the files cannot be made
        const char* failedInsert;
        const char* why;
    } cases[] = {
        {"scan", false, false, "db exec at 3658 error: database or disk is full",
         "database or disk is full"},
        {"import", true, false, "db exec at 3486 error: database or disk is full",
         "database or disk is full"},
        {"scan, reads", false, true, "db exec at 3658 error: disk I/O error", "disk I/O error"},
        {"import, reads", true, true, "db exec at 3486 error: disk I/O error", "disk I/O error"},
    };
    for (const auto& c : cases) {
        std::string path = romDbPath(fc);
        unlink(path.c_str());
        std::unique_ptr<TempFilesRefused> full;
        std::unique_ptr<TempReadsRefused> unreadable;
        if (c.readsFail)
            unreadable.reset(new TempReadsRefused);
        else
            full.reset(new TempFilesRefused);
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(path, &db)) << c.what;
        sqlite3_exec(db, kSmallTempCache, nullptr, nullptr, nullptr);
        if (unreadable) TempReadsRefused::watch(db);
        int n = -1;
        std::string err;
        std::string out = captured(
            [&] {
                n = c.import ? importGameList(fc.gamelist, "FC", db, {}) : readFromFS(fc, "FC", db);
            },
            &err);
        EXPECT_EQ(0, n) << c.what;
        // the fault was really made
        EXPECT_LT(0, full ? full->refused() : unreadable->refused()) << c.what;
        EXPECT_NE(std::string::npos, err.find(c.failedInsert)) << c.what << "\n" << err;
        EXPECT_NE(std::string::npos,
                  out.find(std::string("sort \"FC_roms\" fail: ") + c.why + ", nothing built"))
            << c.what << "\n"
            << out.substr(out.size() - std::min<size_t>(out.size(), 1500));
        EXPECT_NE(0, sqlite3_get_autocommit(db)) << c.what;  // no transaction left open
        int rc = 0;
        EXPECT_EQ(0, countFolderRows(db, "FC", ".", &rc)) << c.what;
        EXPECT_EQ(SQLITE_OK, rc) << c.what;  // the table stands, empty
        sqlite3_close(db);
    }
}

// Interrupts one read of a sort's temporary table once the build's rows have begun to go into
// the folder's table, as a card failing a read would: the merge fails with a part already in.
struct MergeReadStopper {
    int rowsIn = 0;
    bool inserting = false, stopped = false;
};

// Notes each insert into the folder's table from its start to its end.
int followTableInserts(unsigned what, void* arg, void* stmt, void*) {
    MergeReadStopper* s = (MergeReadStopper*)arg;
    if (strncmp(sqlite3_sql((sqlite3_stmt*)stmt), "INSERT INTO \"FC_roms\"", 21) != 0) return 0;
    s->inserting = what == SQLITE_TRACE_STMT;
    if (s->inserting && !s->stopped) s->rowsIn++;
    return 0;
}

// Between two inserts only the merge's reads run.
int stopAMergeRead(void* arg) {
    MergeReadStopper* s = (MergeReadStopper*)arg;
    if (s->stopped || s->rowsIn == 0 || s->inserting) return 0;
    s->stopped = true;
    return 1;
}

TEST_F(GameListTest, ABuildWhoseMergeFailsAfterItsFirstRowsKeepsNone) {
    longNamedGames(600);
    // Runs of several pieces each, so that the merge reads again after its first rows are in.
    SortBound sorted(64 * 1024);
    for (bool import : {false, true}) {
        std::string path = romDbPath(fc);
        unlink(path.c_str());
        MergeReadStopper stop;
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, openRomDb(path, &db)) << import;
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, followTableInserts, &stop);
        sqlite3_progress_handler(db, 1, stopAMergeRead, &stop);
        int n = -1;
        std::string out = captured([&] {
            n = import ? importGameList(fc.gamelist, "FC", db, {}) : readFromFS(fc, "FC", db);
        });
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        EXPECT_TRUE(stop.stopped) << import;  // the fault was really made
        EXPECT_LT(0, stop.rowsIn) << import;  // after rows had gone in
        EXPECT_EQ(0, n) << import;
        EXPECT_NE(std::string::npos, out.find("sort \"FC_roms\" fail: interrupted, nothing built"))
            << import << "\n"
            << out.substr(out.size() - std::min<size_t>(out.size(), 2000));
        EXPECT_NE(0, sqlite3_get_autocommit(db)) << import;
        int rc = 0;
        EXPECT_EQ(0, countFolderRows(db, "FC", ".", &rc)) << import;
        EXPECT_EQ(SQLITE_OK, rc) << import;
        sqlite3_close(db);
    }
}

// Which of two folders saw files made while f ran.
std::pair<bool, bool> filesMadeIn(const std::string& a, const std::string& b,
                                  const std::function<void()>& f) {
    int fd = inotify_init1(IN_NONBLOCK);
    int wa = inotify_add_watch(fd, a.c_str(), IN_CREATE);
    int wb = inotify_add_watch(fd, b.c_str(), IN_CREATE);
    f();
    std::pair<bool, bool> seen(false, false);
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const inotify_event* ev = (const inotify_event*)p;
            if (wa >= 0 && ev->wd == wa) seen.first = true;
            if (wb >= 0 && ev->wd == wb) seen.second = true;
            p += sizeof(inotify_event) + ev->len;
        }
    }
    close(fd);
    return seen;
}

TEST_F(RomDbTest, ALargeSortWritesItsFilesOnTheCardUnlessSqliteTmpdirNamesAFolder) {
    for (int i = 0; i < 300; i++) file(std::string(90, 'n') + std::to_string(i * 7 % 300) + ".nes");
    const std::string card = root.at("/mnt/SDCARD/.tmp"), own = root.at("/own-tmp");
    root.mkdir("/own-tmp");
    // What a child saw, a bit each.
    enum { kCardFolder = 1, kFilesOnCard = 2, kFilesInOwn = 4, kLogged = 8, kSpilled = 16 };
    for (bool ownFolder : {false, true}) {
        rmdir(card.c_str());
        std::string log = root.at("/child.log");
        pid_t child = fork();
        if (child == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            if (ownFolder)
                setenv("SQLITE_TMPDIR", own.c_str(), 1);
            else
                unsetenv("SQLITE_TMPDIR");
            // SQLite reads its environment once, as it starts: as the launcher's does.
            sqlite3_shutdown();
            sqlite3_temp_directory = nullptr;
            sqlite3_initialize();
            setupSortFolder();
            fflush(stdout);
            int seen = isDirectory(card) ? kCardFolder : 0;
            bool spilled = false;
            gamelistSortBytes = 0;
            std::pair<bool, bool> made =
                filesMadeIn(card, own, [&] { scanOnOwnConnection(fc, &spilled, kSmallTempCache); });
            seen |= (made.first ? kFilesOnCard : 0) | (made.second ? kFilesInOwn : 0) |
                    (spilled ? kSpilled : 0);
            std::string out = root.read("/child.log");
            if (out.find("sort files in " + (ownFolder ? own : card) + "\n") != std::string::npos)
                seen |= kLogged;
            _exit(seen);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        int seen = WEXITSTATUS(status);
        EXPECT_EQ(!ownFolder, (seen & kCardFolder) != 0) << ownFolder;
        EXPECT_EQ(!ownFolder, (seen & kFilesOnCard) != 0) << ownFolder;
        EXPECT_EQ(ownFolder, (seen & kFilesInOwn) != 0) << ownFolder;
        EXPECT_TRUE(seen & kLogged) << ownFolder;
        EXPECT_TRUE(seen & kSpilled) << ownFolder;
    }
}

// The ids of a table against its page order: true when reading by id gives the rows as the
// page statement orders them, each folder's rows together.
bool idsFollowPageOrder(const EmuInfo& emu, std::string* why) {
    sqlite3* db = nullptr;
    bool ok = openRomDb(romDbPath(emu), &db) == SQLITE_OK;
    std::vector<long long> byPage;
    sqlite3_stmt* st = nullptr;
    std::string table = romTableIdentifier(romDbFolder(emu));
    if (ok && sqlite3_prepare_v2(
                  db, ("SELECT id FROM " + table + " ORDER BY ppath, type DESC, disp, id").c_str(),
                  -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) byPage.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (size_t i = 1; i < byPage.size(); i++)
        if (byPage[i] != byPage[i - 1] + 1) {
            *why = "row " + std::to_string(i) + " of the page order has id " +
                   std::to_string(byPage[i]) + " after " + std::to_string(byPage[i - 1]);
            return false;
        }
    return ok;
}

TEST_F(RomDbTest, HostileNamesAndEntriesGiveEveryFileOnceInPageOrder) {
    const std::string dir = root.at("/mnt/SDCARD/Roms/FC");
    const std::string longName = std::string(251, 'L') + ".nes";
    const std::string badUtf8 = std::string(120, 'u') + "\xe9\x9b" + "\xff\xfe" + "\xc3.nes";
    const struct {
        const char* what;
        std::function<void()> make;
        size_t rows;  // rows of the table once built
    } cases[] = {
        {"255-byte names",
         [&] {
             file(longName);
             file(std::string(200, 'L') + "." + std::string(50, 'x'));
         },
         2},
        {"quotes and newlines",
         [&] {
             for (const char* n : {"It's.nes", "\"Q\".nes", "a\nb.nes", "x';DROP TABLE x;--.nes"})
                 file(n);
             file("Sub \"q\"\n'/In.nes");
         },
         6},
        {"invalid UTF-8",
         [&] {
             file(badUtf8);
             file("\x80\x80.nes");
             file("Sub\xff/\xfe.nes");
         },
         4},
        {"many files of one name",
         [&] {
             for (int i = 0; i < 300; i++) file("Same." + std::to_string(i));
             for (int i = 0; i < 300; i++) file("Deep/Same." + std::to_string(i));
         },
         601},
        {"FIFOs, devices and links among the files",
         [&] {
             file("Real.nes");
             mkfifo((dir + "/Pipe.nes").c_str(), 0644);
             mknod((dir + "/Null.nes").c_str(), S_IFCHR | 0644, makedev(1, 3));
             symlink("Real.nes", (dir + "/Link.nes").c_str());
             symlink("missing.nes", (dir + "/Dangling.nes").c_str());
             root.mkdir("/mnt/SDCARD/Roms/FC/Sub");
             mkfifo((dir + "/Sub/Pipe.nes").c_str(), 0644);
             symlink("..", (dir + "/Sub/Up").c_str());
             symlink(dir.c_str(), (dir + "/Loop").c_str());
         },
         1},
        {"sub-folders of one file each",
         [&] {
             for (int i = 0; i < 200; i++) file("D" + std::to_string(i * 7 % 200) + "/G.nes");
         },
         400},
    };
    for (const auto& c : cases) {
        std::string rm = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(0, system(rm.c_str()));
        c.make();
        for (size_t bound : kSortBounds) {
            SortBound sorted(bound);
            bool spilled = false;
            scanOnOwnConnection(fc, &spilled);
            std::vector<std::string> rows = rowsById(fc);
            EXPECT_EQ(c.rows, rows.size()) << c.what << " " << bound;
            std::string why;
            EXPECT_TRUE(idsFollowPageOrder(fc, &why)) << c.what << " " << bound << ": " << why;
        }
    }
}

TEST_F(RomDbTest, AnUnusableSortFolderStillGivesTheWholeList) {
    for (int i = 0; i < 300; i++) file(std::string(90, 'n') + std::to_string(i * 7 % 300) + ".nes");
    const std::string card = root.at("/mnt/SDCARD/.tmp");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* missingTmpdir;  // SQLITE_TMPDIR, or null for none
        const char* logged;
    } cases[] = {
        {"a file", [&] { root.write("/mnt/SDCARD/.tmp", "x"); }, nullptr, "make "},
        {"a FIFO", [&] { mkfifo(card.c_str(), 0644); }, nullptr, "make "},
        {"a dangling link", [&] { symlink("/nowhere/at/all", card.c_str()); }, nullptr, "make "},
        {"SQLITE_TMPDIR missing", [] {}, "/no/such/folder", "sort files in /no/such/folder\n"},
    };
    for (const auto& c : cases) {
        unlink(card.c_str());
        rmdir(card.c_str());
        c.make();
        std::string log = root.at("/child.log");
        pid_t child = fork();
        if (child == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            if (c.missingTmpdir)
                setenv("SQLITE_TMPDIR", c.missingTmpdir, 1);
            else
                unsetenv("SQLITE_TMPDIR");
            sqlite3_shutdown();
            sqlite3_temp_directory = nullptr;
            sqlite3_initialize();
            alarm(20);  // a FIFO opened for writing would wait here for ever
            setupSortFolder();
            fflush(stdout);
            bool spilled = false;
            gamelistSortBytes = 0;
            int top = scanOnOwnConnection(fc, &spilled, kSmallTempCache);
            std::string out = root.read("/child.log");
            _exit((top == 300 ? 1 : 0) | (spilled ? 2 : 0) |
                  (out.find(c.logged) != std::string::npos ? 4 : 0));
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0)) << c.what;
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(7, WEXITSTATUS(status)) << c.what << "\n"
                                          << root.read("/child.log").substr(0, 2000);
    }
    unlink(card.c_str());
}

TEST_F(RomDbTest, AFolderChangedWhileScannedStillGivesRowsInPageOrder) {
    for (int i = 0; i < 400; i++) file("Stay " + std::to_string(i) + ".nes");
    for (int i = 0; i < 100; i++) file("Sub/Stay " + std::to_string(i) + ".nes");
    const std::string dir = root.at("/mnt/SDCARD/Roms/FC");
    for (size_t bound : kSortBounds) {
        SortBound sorted(bound);
        std::atomic<bool> done(false);
        // Files come and go, in the top folder and its sub-folder, for the whole scan.
        std::thread churn([&] {
            for (int i = 0; !done; i++) {
                std::string a = dir + "/Come " + std::to_string(i % 50) + ".nes";
                std::string b = dir + "/Sub/Come " + std::to_string(i % 50) + ".nes";
                close(::open(a.c_str(), O_WRONLY | O_CREAT, 0644));
                close(::open(b.c_str(), O_WRONLY | O_CREAT, 0644));
                if (i % 3 == 0) {
                    unlink(a.c_str());
                    rename(b.c_str(), (dir + "/Moved.nes").c_str());
                }
            }
        });
        bool spilled = false;
        int top = scanOnOwnConnection(fc, &spilled);
        done = true;
        churn.join();
        EXPECT_LE(401, top) << bound;  // the files that stayed and the sub-folder
        std::string why;
        EXPECT_TRUE(idsFollowPageOrder(fc, &why)) << bound << ": " << why;
    }
}

TEST_F(GameListTest, AScanThatFailedOnAFullCardIsBuiltAgainAtTheNextOpen) {
    // More rows than SQLite's default cache for the temporary table holds, so that its file opens.
    const std::string longer(100, 'g');
    for (int i = 0; i < 20000; i++) file(longer + std::to_string(i) + ".nes");
    file("Sub/In.nes");
    SortBound sorted(4096);
    unlink(romDbPath(fc).c_str());
    {
        TempFilesRefused full;
        int n = -1;
        captured([&] { n = prepareRomDb(fc, "", ""); });
        EXPECT_EQ(0, n);
        EXPECT_LT(0, full.refused());
        EXPECT_EQ(0u, rowsById(fc).size());  // no half table
    }
    int n = -1, sub = -1;
    captured([&] {
        n = prepareRomDb(fc, "", "");
        sub = prepareRomDb(fc, "Sub", "");
    });
    EXPECT_EQ(20001, n);
    EXPECT_EQ(1, sub);  // the sub-folder opens
    std::string why;
    EXPECT_TRUE(idsFollowPageOrder(fc, &why)) << why;
}

}  // namespace
