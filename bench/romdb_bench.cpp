// The ROM-list database on generated folders in a temporary directory: building a new folder's
// table from a scan and from a gamelist, a page at several offsets, a search count and the count
// of every later open. The code logs per row on stdout: run with --benchmark_out=FILE and stdout
// sent elsewhere.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "runtime/lru_cache.h"
#include "screens/rom_list.h"

namespace {

const char* const kWords[] = {"Super", "Mario", "Bros",    "Contra", "Street",  "Fighter", "Metal",
                              "Slug",  "Final", "Fantasy", "Dragon", "Quest",   "King",    "of",
                              "the",   "Sonic", "Zelda",   "Legend", "Rockman", "Ninja"};
const char* const kChinese[] = {"魂斗罗", "超级马里奥", "坦克大战", "冒险岛", "双截龙", "热血物语"};

char benchDir[] = "/tmp/romdb-bench-XXXXXX";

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
        std::string name;
        if (rng() % 10 == 0) {
            name = kChinese[rng() % 6];
        } else {
            int words = 2 + rng() % 3;
            for (int w = 0; w < words; w++) name += std::string(w ? " " : "") + kWords[rng() % 20];
        }
        name += " " + std::to_string(i);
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

void buildNewFolder(benchmark::State& state, bool gamelist) {
    int n = (int)state.range(0);
    Folder& f = folderOf(n, gamelist);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        unlink(romDbPath(f.emu).c_str());
        state.ResumeTiming();
        rows = prepareRomDb(f.emu, "", "");
    }
    if (rows < n) state.SkipWithError("not every game was stored");
    state.counters["rows"] = rows;
}

void BM_BuildFromScan(benchmark::State& state) {
    buildNewFolder(state, false);
}
BENCHMARK(BM_BuildFromScan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BuildFromGamelist(benchmark::State& state) {
    buildNewFolder(state, true);
}
BENCHMARK(BM_BuildFromGamelist)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One page request of the list, as its job thread runs it: the query and the five rows made
// into items, on empty caches.
void BM_FolderPage(benchmark::State& state) {
    Folder& f = builtFolder((int)state.range(0));
    int offset = (int)state.range(1);
    sqlite3* db = nullptr;
    openRomDb(romDbPath(f.emu), &db);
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
    sqlite3_close(db);
}
BENCHMARK(BM_FolderPage)
    ->Args({100000, 0})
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

}  // namespace
