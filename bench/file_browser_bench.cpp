// Listing a folder of N game files for the file browser: read, filter by extension and sort.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "screens/file_browser.h"

namespace {

// A folder of n empty game files with names in no particular order.
std::string makeFolder(int n) {
    char tmpl[] = "/tmp/launcher-loaddir-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    for (int i = 0; i < n; i++) {
        unsigned scrambled = unsigned(i) * 2654435761u;
        std::string p =
            dir + "/" + std::to_string(scrambled) + " game " + std::to_string(i) + ".nes";
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    return dir;
}

void BM_LoadDir(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string dir = makeFolder(n);
    for (auto _ : state) {
        FileRows rows;
        int added = loaddir(rows, dir, fileBrowserFilter, DirCache::kListingLimit, true);
        benchmark::DoNotOptimize(added);
        // Freeing the rows is the cache's eviction, not the listing.
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (system(cleanup.c_str()) != 0) state.SkipWithError("cleanup failed");
}
BENCHMARK(BM_LoadDir)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
