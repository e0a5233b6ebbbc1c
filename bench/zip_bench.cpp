// Telling an update package from a large file that is no archive: the end record is looked for
// in the file's tail only, so a 100 MB game costs what a small one does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/zip.h"

namespace {

void BM_ZipCheck(benchmark::State& state) {
    char tmpl[] = "/tmp/launcher-zip-bench-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const off_t size = off_t(state.range(0)) << 20;
    std::string block(1 << 16, 'P');
    for (off_t at = 0; at < size; at += off_t(block.size())) {
        if (pwrite(fd, block.data(), block.size(), at) != ssize_t(block.size())) break;
    }
    close(fd);
    for (auto _ : state) {
        ZipArchive* archive = zip_open(tmpl);
        benchmark::DoNotOptimize(archive);
        zip_close(archive);
    }
    unlink(tmpl);
}
BENCHMARK(BM_ZipCheck)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
