// The global search over ten systems of 10,000 games each: the counts of every system and the
// first page of rows, for search texts of 1, 2 and 3 letters.
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/catalogue.h"
#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "screens/global_search.h"

namespace {

constexpr int kSystems = 10;
constexpr int kGames = 10000;

// Words built from a small generator, so that longer texts match fewer games.
std::string gameName(unsigned seed) {
    static const char* const syllables[] = {"ka", "ro", "mi", "zu", "te", "shi", "na", "bo",
                                            "ri", "ga", "pe", "lo", "du", "xe",  "fa", "wu"};
    std::string name;
    for (int w = 0; w < 3; w++) {
        if (w) name += ' ';
        for (int s = 0; s < 2; s++) {
            seed = seed * 1103515245u + 12345u;
            name += syllables[(seed >> 16) % 16];
        }
    }
    return name;
}

// Ten systems of generated games under a root of our own, their databases built once.
bool setUp() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    static char root[] = "/tmp/launcher-bench-XXXXXX";
    if (!mkdtemp(root)) return false;
    setenv("LAUNCHER_ROOT", root, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    initPinyinMap();
    set_language_file("en.lang");
    loadBuiltinSystems();
    customEmulators.clear();
    unsigned seed = 7;
    for (int s = 0; s < kSystems && s < (int)builtinSystems.size(); s++) {
        EmuInfo& emu = builtinSystems[s];
        emu.gamelist.clear();
        emu.shortname = 0;
        makeDirs(emu.rompath);
        for (int g = 0; g < kGames; g++) {
            std::string path =
                emu.rompath + "/" + gameName(seed++) + " " + std::to_string(g) + ".nes";
            FILE* f = fopen(path.c_str(), "w");
            if (f) fclose(f);
        }
        prepareRomDb(emu, ".", "");
    }
    state = 1;
    return true;
}

void BM_GlobalSearch(benchmark::State& state, int letters) {
    if (!setUp()) {
        state.SkipWithError("no generated systems");
        return;
    }
    static const char* const texts[] = {"", "a", "ka", "kar"};
    const char* text = texts[letters];
    int total = 0;
    for (auto _ : state) {
        MultiDBCachedTextMenu list(text);
        list.restorePos(0, 0, 0);
        total = list.count();
        // The first page is in once its rows are in the cache.
        int shown = total < MultiDBCachedTextMenu::kRowsPerPage
                        ? total
                        : MultiDBCachedTextMenu::kRowsPerPage;
        for (int spins = 0; spins < 100000; spins++) {
            int loaded = 0;
            for (int r = 0; r < shown; r++) loaded += list.getItem(r) != nullptr;
            if (loaded == shown) break;
            SDL_Delay(0);
        }
    }
    state.counters["matches"] = total;
}
// Named by the systems and games they search, then the letters typed.
const bool registered = [] {
    for (int letters = 1; letters <= 3; letters++)
        benchmark::RegisterBenchmark(
            ("BM_GlobalSearch/10x10000/" + std::to_string(letters)).c_str(), BM_GlobalSearch,
            letters)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
