// Marking the rows of one list page as favourites, with F favourites in the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/favourites.h"
#include "runtime/files.h"

namespace {

// A root of our own, so that no console path of the machine is read.
bool setUp() {
    static bool ready = false;
    if (ready) return true;
    static char root[] = "/tmp/launcher-bench-XXXXXX";
    if (!mkdtemp(root)) return false;
    setenv("LAUNCHER_ROOT", root, 1);
    ready = makeDirs(std::string(root) + "/mnt/SDCARD/Roms");
    return ready;
}

std::string romOf(int i) {
    return "/mnt/SDCARD/Roms/FC/Some Game Title Number " + std::to_string(i) + " (Japan).nes";
}

void BM_FavouriteMarks(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no temporary root");
        return;
    }
    int f = (int)state.range(0);
    std::vector<std::string> lines;
    for (int i = 0; i < f; i++) {
        Favourite fav;
        fav.label = "Some Game Title Number " + std::to_string(i);
        fav.rompath = romOf(i);
        fav.imgpath = "/mnt/SDCARD/Imgs/FC/" + fav.label + ".png";
        fav.type = 7;
        lines.push_back(appendedFavouriteLine(fav));
    }
    if (!writeFavouriteLines(favouritesPath(), lines)) {
        state.SkipWithError("favourites not written");
        return;
    }
    // A page of five rows: every other one a favourite.
    std::vector<std::string> page;
    for (int i = 0; i < 5; i++) page.push_back(i % 2 ? romOf(f - 1 - i) : romOf(f + i));
    if (!favouriteMarks(favouritesPath())->hasRom(romOf(f - 2))) {
        state.SkipWithError("favourites not read back");
        return;
    }
    int marked = 0;
    for (auto _ : state) {
        // Once per page, as the page loader does: the file is checked, read only when it changed.
        auto marks = favouriteMarks(favouritesPath());
        for (const std::string& rom : page) marked += marks->hasRom(rom);
    }
    benchmark::DoNotOptimize(marked);
}
BENCHMARK(BM_FavouriteMarks)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same page right after the file changed: the first page load reads and parses it whole.
void BM_FavouriteMarksAfterChange(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no temporary root");
        return;
    }
    int f = (int)state.range(0);
    std::vector<std::string> lines;
    for (int i = 0; i < f; i++) {
        Favourite fav;
        fav.label = "Some Game Title Number " + std::to_string(i);
        fav.rompath = romOf(i);
        fav.type = 7;
        lines.push_back(appendedFavouriteLine(fav));
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    int marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeFileAtomic(favouritesPath(), text);
        state.ResumeTiming();
        auto marks = favouriteMarks(favouritesPath());
        for (int i = 0; i < 5; i++) marked += marks->hasRom(romOf(i));
    }
    if (marked != 5 * (int)state.iterations()) state.SkipWithError("favourites not read back");
    benchmark::DoNotOptimize(marked);
}
BENCHMARK(BM_FavouriteMarksAfterChange)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
