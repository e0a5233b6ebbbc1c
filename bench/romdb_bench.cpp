// The ROM-list database on generated folders in a temporary directory: building a new folder's
// table from a scan and from a gamelist beside the floor of each (the least work for the same
// rows), a page at several offsets (by row id and, for comparison, by OFFSET), a search count, the
// count of every later open and the reopen of a built list from the key to its rows. The code logs
// per row on stdout: run with --benchmark_out=FILE and stdout sent elsewhere.
//
// Each build runs in a fresh process (this program run again with --build-child), so that the
// peak resident memory it reports (VmHWM of that process, whole: program, libraries, SQLite and
// the build) is its own and no earlier run's heap is counted; the time is that of the build alone,
// reported as manual time. The floors: a listing typed by its own entry types (an lstat only for
// an entry it does not type, as the launcher does; no stat per file), or rapidxml over the
// whole file read at once with a stat per kept game, then the same table and two indexes filled
// by one prepared INSERT per row in one transaction, with the same keys and the same closing
// sync(). --build-sizes=10000,100000 limits the build sizes (1,000,000 takes minutes and 1.3 GB
// of disk).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <rapidxml.hpp>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/peak_memory.h"
#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "runtime/lru_cache.h"
#include "screens/menu_factory.h"
#include "screens/rom_list.h"
#include "ui/thumbnail.h"
#include "ui/window.h"

namespace {

const char* const kWords[] = {"Super", "Mario", "Bros",    "Contra", "Street",  "Fighter", "Metal",
                              "Slug",  "Final", "Fantasy", "Dragon", "Quest",   "King",    "of",
                              "the",   "Sonic", "Zelda",   "Legend", "Rockman", "Ninja"};
const char* const kChinese[] = {"魂斗罗", "超级马里奥", "坦克大战", "冒险岛", "双截龙", "热血物语"};

char benchDir[] = "/tmp/romdb-bench-XXXXXX";
std::vector<int> buildSizes = {10000, 100000, 1000000};

void removeBenchDir() {
    std::string cmd = std::string("rm -rf '") + benchDir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", benchDir);
}

std::string tempDir() {
    static bool made = [] {
        if (!mkdtemp(benchDir)) abort();
        atexit(removeBenchDir);
        return true;
    }();
    (void)made;
    return benchDir;
}

// A folder of n generated games (one in ten Chinese), with a gamelist naming them all.
struct Folder {
    EmuInfo emu;
};

// A game name as the lists hold them: a few words or a Chinese title, and a number.
std::string gameName(std::mt19937& rng, int i) {
    std::string name;
    if (rng() % 10 == 0) {
        name = kChinese[rng() % 6];
    } else {
        int words = 2 + rng() % 3;
        for (int w = 0; w < words; w++) name += std::string(w ? " " : "") + kWords[rng() % 20];
    }
    return name + " " + std::to_string(i);
}

// A name as ROM sets name their files, about 50 bytes: a game name with its region and release
// tags.
std::string romSetName(std::mt19937& rng, int i) {
    static const char* const kTags[] = {" (USA) (Rev 1)", " (Europe) (En,Fr,De)", " (Japan) [!]",
                                        " (USA, Europe) (Beta)", " (World) (Proto 2)"};
    return gameName(rng, i) + kTags[rng() % 5];
}

Folder& folderOf(int n, bool gamelist) {
    static std::map<std::pair<int, bool>, Folder> folders;
    auto key = std::make_pair(n, gamelist);
    auto it = folders.find(key);
    if (it != folders.end()) return it->second;
    if (pinyinMap.empty()) initPinyinMap();
    Folder& f = folders[key];
    std::string dir = tempDir() + "/" + (gamelist ? "XML" : "SCAN") + std::to_string(n);
    std::string cmd = "mkdir -p '" + dir + "'";
    if (system(cmd.c_str()) != 0) abort();
    std::mt19937 rng(n);
    std::string xml = "<?xml version=\"1.0\"?>\n<gameList>\n";
    for (int i = 0; i < n; i++) {
        std::string name = gameName(rng, i);
        FILE* file = fopen((dir + "/" + name + ".nes").c_str(), "wb");
        if (!file) abort();
        fputs("rom", file);
        fclose(file);
        xml += "  <game>\n    <path>./" + name + ".nes</path>\n    <name>" + name +
               "</name>\n    <image>./img/" + name + ".png</image>\n  </game>\n";
    }
    xml += "</gameList>\n";
    f.emu.label = "FC";
    f.emu.rompath = dir + "/";
    f.emu.imgpath = tempDir() + "/Imgs";
    if (gamelist) {
        f.emu.gamelist = dir + "/gamelist.xml";
        FILE* file = fopen(f.emu.gamelist.c_str(), "wb");
        if (!file) abort();
        fputs(xml.c_str(), file);
        fclose(file);
    }
    return f;
}

// A folder with its table built.
Folder& builtFolder(int n) {
    Folder& f = folderOf(n, false);
    if (access(romDbPath(f.emu).c_str(), F_OK) != 0) prepareRomDb(f.emu, "", "");
    return f;
}

// Page jobs of the five rows from offset, each on empty caches, timed without the clearing.
void timePageJobs(benchmark::State& state, sqlite3* db, Folder& f, int offset) {
    LruCache items(freeCachedItem, 1000), images(freeCachedPath, 1000);
    for (auto _ : state) {
        DBCacheWorker job(db, romDbFolder(f.emu), "FC", offset, 5, 7, &items, &images, &f.emu, ".",
                          "", false);
        job.run();
        state.PauseTiming();
        if (!items.get("FC_" + std::to_string(offset + 4))) state.SkipWithError("page not loaded");
        items.clear();
        images.clear();
        state.ResumeTiming();
    }
}

// One page request of the list, as its job thread runs it: the query and the five rows made
// into items, on empty caches.
void BM_FolderPage(benchmark::State& state) {
    Folder& f = builtFolder((int)state.range(0));
    int offset = (int)state.range(1);
    sqlite3* db = nullptr;
    openRomDb(romDbPath(f.emu), &db);
    timePageJobs(state, db, f, offset);
    sqlite3_close(db);
}
BENCHMARK(BM_FolderPage)
    ->Args({100000, 0})
    ->Args({100000, 50000})
    ->Args({100000, 99995})
    ->Unit(benchmark::kMillisecond);

// The same page of a file without the page-order mark (as one built in file order would be),
// found with OFFSET through the page index: the cost that inserting in page order saves.
void BM_FolderPageByOffset(benchmark::State& state) {
    Folder& f = builtFolder((int)state.range(0));
    int offset = (int)state.range(1);
    sqlite3* db = nullptr;
    openRomDb(romDbPath(f.emu), &db);
    sqlite3_stmt* st = nullptr;
    int mark = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        mark = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_exec(db, "PRAGMA user_version = 0;", nullptr, nullptr, nullptr);
    timePageJobs(state, db, f, offset);
    // The mark goes back for the other cases.
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(mark) + ";").c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}
BENCHMARK(BM_FolderPageByOffset)
    ->Args({100000, 50000})
    ->Args({100000, 99995})
    ->Unit(benchmark::kMillisecond);

// The count of a search typed on the keyboard, on the list's open connection.
void BM_SearchCount(benchmark::State& state) {
    Folder& f = builtFolder((int)state.range(0));
    const std::string texts[] = {"", "m", "ma", "mar"};
    std::string text = texts[state.range(1)];
    sqlite3* db = nullptr;
    openRomDb(romDbPath(f.emu), &db);
    int found = 0;
    for (auto _ : state) {
        int rc = 0;
        found = countSearchRows(db, romDbFolder(f.emu), f.emu, text, &rc);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    sqlite3_close(db);
}
BENCHMARK(BM_SearchCount)
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Args({100000, 3})
    ->Unit(benchmark::kMillisecond);

// Opening a list of a folder whose table is built: open, count, close.
void BM_ReopenCount(benchmark::State& state) {
    Folder& f = builtFolder((int)state.range(0));
    int rows = 0;
    for (auto _ : state) rows = prepareRomDb(f.emu, "", "");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReopenCount)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- Builds at console sizes, each in a process of its own ----


// One scraper-style entry of about entryBytes bytes: ids and source, description and the usual
// fields.
void writeEntry(FILE* xml, const std::string& name, int i, size_t entryBytes) {
    std::string head = "  <game id=\"" + std::to_string(100000 + i) +
                       "\" source=\"ScreenScraper.fr\">\n    <path>./" + name +
                       ".nes</path>\n    <name>" + name + "</name>\n    <image>./media/images/" +
                       name +
                       ".png</image>\n    <rating>0.7</rating>\n    <releasedate>"
                       "19870101T000000</releasedate>\n    <developer>Konami &amp; Co"
                       "</developer>\n    <publisher>Konami</publisher>\n    <genre>Action"
                       "</genre>\n    <players>1-2</players>\n    <desc>";
    const std::string tail = "</desc>\n  </game>\n";
    size_t fill =
        entryBytes > head.size() + tail.size() ? entryBytes - head.size() - tail.size() : 0;
    static const std::string text =
        "A side-scrolling run and gun game in which two soldiers fight their way through the "
        "jungle, a base and an alien hive. ";
    std::string desc;
    while (desc.size() < fill) desc += text;
    desc.resize(fill);
    fputs(head.c_str(), xml);
    fputs(desc.c_str(), xml);
    fputs(tail.c_str(), xml);
}

// A folder of n empty games with a gamelist naming them all (entries of 700 bytes, 450 at a
// million so that the file stays under the import's 512 MB limit) and a gamelist nested 100,000
// deep. A million games carry ROM-set names of about 50 bytes, as a full set's folder has them.
std::string buildFolder(int n) {
    static std::map<int, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    std::string dir = tempDir() + "/BUILD" + std::to_string(n);
    if (mkdir(dir.c_str(), 0755) != 0) abort();
    std::mt19937 rng(n);
    FILE* xml = fopen((dir + "/gamelist.xml").c_str(), "wb");
    if (!xml) abort();
    fputs("<?xml version=\"1.0\"?>\n<gameList>\n", xml);
    const size_t entryBytes = n >= 1000000 ? 450 : 700;
    for (int i = 0; i < n; i++) {
        std::string name = n >= 1000000 ? romSetName(rng, i) : gameName(rng, i);
        int fd = open((dir + "/" + name + ".nes").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) abort();
        close(fd);
        writeEntry(xml, name, i, entryBytes);
    }
    fputs("</gameList>\n", xml);
    fclose(xml);
    FILE* deep = fopen((dir + "/nested.xml").c_str(), "wb");
    if (!deep) abort();
    fputs("<gameList><game><path>./a.nes</path><name>A</name>", deep);
    for (int i = 0; i < 100000; i++) fputs("<d>", deep);
    for (int i = 0; i < 100000; i++) fputs("</d>", deep);
    fputs("</game></gameList>\n", deep);
    fclose(deep);
    made[n] = dir;
    return dir;
}

EmuInfo buildEmu(const std::string& dir, const char* gamelist) {
    EmuInfo emu;
    emu.label = "FC";
    emu.rompath = dir + "/";
    emu.imgpath = dir.substr(0, dir.rfind('/')) + "/Imgs";
    if (gamelist) emu.gamelist = dir + "/" + gamelist;
    return emu;
}

constexpr const char* kFloorColumns =
    "id INTEGER PRIMARY KEY AUTOINCREMENT,disp TEXT NOT NULL,path TEXT NOT NULL,imgpath TEXT NOT "
    "NULL,type INTEGER DEFAULT 0,ppath TEXT NOT NULL,pinyin TEXT NOT NULL,cpinyin TEXT NOT "
    "NULL,opinyin TEXT NOT NULL";

// The floor's table: created, filled in one transaction through one prepared INSERT, indexed as
// the launcher indexes it, committed.
class FloorTable {
  public:
    explicit FloorTable(const std::string& dbPath) {
        unlink(dbPath.c_str());
        sqlite3_open_v2(dbPath.c_str(), &mDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr);
        sqlite3_exec(mDb, (std::string("CREATE TABLE \"FC_roms\"(") + kFloorColumns + ");").c_str(),
                     nullptr, nullptr, nullptr);
        sqlite3_exec(mDb, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(mDb,
                           "INSERT INTO \"FC_roms\"(disp,path,imgpath,type,ppath,pinyin,cpinyin,"
                           "opinyin) VALUES(?1,?2,?3,0,'.',?4,?4,?4);",
                           -1, &mInsert, nullptr);
    }
    void insert(const std::string& disp, const std::string& path, const std::string& image) {
        char* keys = getPinyinInitials(disp.c_str());
        sqlite3_bind_text(mInsert, 1, disp.data(), (int)disp.size(), SQLITE_STATIC);
        sqlite3_bind_text(mInsert, 2, path.data(), (int)path.size(), SQLITE_STATIC);
        sqlite3_bind_text(mInsert, 3, image.data(), (int)image.size(), SQLITE_STATIC);
        sqlite3_bind_text(mInsert, 4, keys, -1, SQLITE_STATIC);
        if (sqlite3_step(mInsert) == SQLITE_DONE) mRows++;
        sqlite3_reset(mInsert);
        free(keys);
    }
    int finish() {
        sqlite3_finalize(mInsert);
        sqlite3_exec(mDb, "CREATE INDEX \"FC_roms_page\" ON \"FC_roms\"(ppath, type DESC, disp);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(
            mDb, "CREATE INDEX \"FC_roms_keys\" ON \"FC_roms\"(type, pinyin, cpinyin, opinyin);",
            nullptr, nullptr, nullptr);
        sqlite3_exec(mDb, "END TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_close(mDb);
        sync();
        return mRows;
    }

  private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mInsert = nullptr;
    int mRows = 0;
};

int scanFloor(const EmuInfo& emu) {
    std::string dir = emu.rompath.substr(0, emu.rompath.size() - 1);
    FloorTable table(romDbPath(emu));
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        std::string path = dir + "/" + e->d_name;
        // The listing's own type, as the launcher takes it: lstat only where it gives none.
        struct stat st;
        if (e->d_type == DT_UNKNOWN ? lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
                                    : e->d_type != DT_REG)
            continue;
        if (isHiddenFile(path.c_str(), e->d_name, 0)) continue;
        std::string disp = e->d_name;
        size_t dot = disp.rfind('.');
        if (dot != std::string::npos) disp.resize(dot);
        table.insert(disp, path, emu.imgpath + "/" + disp + ".png");
    }
    if (d) closedir(d);
    return table.finish();
}

int gamelistFloor(const EmuInfo& emu) {
    std::string xmlDir = emu.gamelist.substr(0, emu.gamelist.rfind('/'));
    FloorTable table(romDbPath(emu));
    FILE* f = fopen(emu.gamelist.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    rewind(f);
    std::vector<char> text(n + 1);
    if (fread(text.data(), 1, n, f) != (size_t)n) abort();
    fclose(f);
    text[n] = 0;
    rapidxml::xml_document<> doc;
    doc.parse<0>(text.data());
    rapidxml::xml_node<>* list = doc.first_node("gameList");
    for (auto* g = list ? list->first_node("game") : nullptr; g; g = g->next_sibling()) {
        auto* path = g->first_node("path");
        auto* name = g->first_node("name");
        auto* image = g->first_node("image");
        if (!path || !name) continue;
        std::string full = xmlDir + "/" + path->value();
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;
        table.insert(name->value(), full, image ? xmlDir + "/" + image->value() : "");
    }
    return table.finish();
}

// In the child: one build of the named kind in a fresh database, its time, peak memory and rows
// written to fd.
int runBuildChild(const char* kind, const char* dir, int fd) {
    initPinyinMap();
    const std::string what = kind;
    const char* gamelist = what == "gamelist" || what == "gamelist-floor" ? "gamelist.xml"
                           : what == "nested"                             ? "nested.xml"
                                                                          : nullptr;
    EmuInfo emu = buildEmu(dir, gamelist);
    unlink(romDbPath(emu).c_str());
    auto t0 = std::chrono::steady_clock::now();
    int rows = 0;
    if (what == "scan-floor")
        rows = scanFloor(emu);
    else if (what == "gamelist-floor")
        rows = gamelistFloor(emu);
    else
        rows = prepareRomDb(emu, "", "");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fflush(stdout);
    dprintf(fd, "%.6f %ld %d\n", seconds, peakRssKb(), rows);
    return 0;
}

void buildInChild(benchmark::State& state, const char* kind) {
    std::string dir = buildFolder((int)state.range(0));
    double rssMb = 0;
    int rows = 0;
    for (auto _ : state) {
        const std::string log = tempDir() + "/child.log";
        const std::string out =
            runSelfInChild("romdb_bench", {"--build-child", kind, dir}, log.c_str());
        double seconds = 0;
        long kb = 0;
        if (sscanf(out.c_str(), "%lf %ld %d", &seconds, &kb, &rows) != 3) {
            state.SkipWithError("the build process failed");
            break;
        }
        state.SetIterationTime(seconds);
        rssMb = kb / 1024.0;
    }
    state.counters["peak_rss_MB"] = rssMb;
    state.counters["rows"] = rows;
}

void BM_ScanFloor(benchmark::State& state) {
    buildInChild(state, "scan-floor");
}
void BM_BuildFromScan(benchmark::State& state) {
    buildInChild(state, "scan");
}
void BM_GamelistFloor(benchmark::State& state) {
    buildInChild(state, "gamelist-floor");
}
void BM_BuildFromGamelist(benchmark::State& state) {
    buildInChild(state, "gamelist");
}
// A gamelist nested 100,000 deep beside the games: the import refuses it and the scan runs.
void BM_BuildFromNestedGamelist(benchmark::State& state) {
    buildInChild(state, "nested");
}

// Reopening a list whose table is built, from the key to its rows: the count under the busy
// screen (its thread started and waited for, as the menu factory does it) and the first page of
// seven rows as the list's job thread loads it.
void BM_ReopenKeyToRows(benchmark::State& state) {
    std::string dir = buildFolder((int)state.range(0));
    EmuInfo emu = buildEmu(dir, nullptr);
    if (access(romDbPath(emu).c_str(), F_OK) != 0) prepareRomDb(emu, "", "");
    if (!screenSurface) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        screenSurface = SDL_SetVideoMode(320, 240, 32, SDL_SWSURFACE);
        backSurface = createSurface32(320, 240);
    }
    LruCache items(freeCachedItem, 1000), images(freeCachedPath, 1000);
    int rows = 0;
    for (auto _ : state) {
        LoadArgs args;
        clearLoadArgs(&args);
        args.type = 7;
        args.rompath = emu.rompath.c_str();
        runUnderBusyScreen(&args, [&] { rows = prepareRomDb(emu, "", ""); });
        sqlite3* db = nullptr;
        openRomDb(romDbPath(emu), &db);
        DBCacheWorker job(db, romDbFolder(emu), "FC", 0, 7, 7, &items, &images, &emu, ".", "",
                          false);
        job.run();
        sqlite3_close(db);
        state.PauseTiming();
        if (!items.get("FC_6")) state.SkipWithError("page not loaded");
        items.clear();
        images.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void registerBuilds() {
    for (int n : buildSizes) {
        int reps = n >= 1000000 ? 3 : 5;
        auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(n)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(reps)
                ->Unit(benchmark::kMillisecond);
        };
        add("BM_ScanFloor", BM_ScanFloor);
        add("BM_BuildFromScan", BM_BuildFromScan);
        add("BM_GamelistFloor", BM_GamelistFloor);
        add("BM_BuildFromGamelist", BM_BuildFromGamelist);
        if (n == 100000) {
            add("BM_BuildFromNestedGamelist", BM_BuildFromNestedGamelist);
            benchmark::RegisterBenchmark("BM_ReopenKeyToRows", BM_ReopenKeyToRows)
                ->Arg(n)
                ->Repetitions(5)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--build-child") == 0)
        return runBuildChild(argv[2], argv[3], atoi(argv[4]));
    for (int i = 1; i < argc; i++) {
        const char* flag = "--build-sizes=";
        if (strncmp(argv[i], flag, strlen(flag)) != 0) continue;
        buildSizes.clear();
        for (const char* p = argv[i] + strlen(flag); *p;) {
            buildSizes.push_back(atoi(p));
            while (*p && *p != ',') p++;
            if (*p == ',') p++;
        }
        argv[i] = argv[--argc];
        i--;
    }
    registerBuilds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
