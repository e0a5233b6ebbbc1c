// Walking a gamelist of generated shapes (ordinary entries, and one long construct outside them or
// one long entry) beside the floor: the same file read once in the walk's pieces, with a look at
// every byte for "<", the least any walk does. Each run is a fresh process (this program run again
// with --walk-child), so that its peak resident memory (VmHWM, whole process) is its own; the
// walk's own peak (its buffers and its parser's nodes) is reported beside it. Time is that of the
// walk alone, as manual time. The files are written in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/child_run.h"
#include "bench/peak_memory.h"
#include "library/gamelist_xml.h"

namespace {

const char* const kShapes[] = {"entries",    "tag-name",   "list-attribute", "attribute",
                               "cdata",      "text",       "reference",      "attribute-reference",
                               "long-entry", "bound-entry"};

std::map<std::pair<int, int>, std::string> made;

std::string tempDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/launcher-gamelist-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void repeat(FILE* f, char c, size_t n) {
    const std::string block(1 << 16, c);
    for (size_t k; n > 0; n -= k) {
        k = std::min(n, block.size());
        fwrite(block.data(), 1, k, f);
    }
}

// Writes the shape with about mb MiB in its long part, streamed; gives its path.
std::string shapeFile(int shape, int mb) {
    auto& path = made[{shape, mb}];
    if (!path.empty()) return path;
    path = tempDir() + "/" + kShapes[shape] + "-" + std::to_string(mb) + ".xml";
    FILE* f = fopen(path.c_str(), "wb");
    const size_t n = size_t(mb) << 20;
    const char* game = "<game><path>./a.nes</path><name>A</name></game>";
    const std::string name = kShapes[shape];
    if (name == "entries") {
        fputs("<gameList>\n", f);
        for (size_t written = 0, i = 0; written < n; i++)
            written += fprintf(f,
                               "\t<game id=\"%zu\">\n\t\t<path>./g%zu.nes</path>\n\t\t<name>Game "
                               "%zu</name>\n\t\t<desc>A game told in a line.</desc>\n\t\t<image>"
                               "./i/g%zu.png</image>\n\t</game>\n",
                               i, i, i, i);
        fputs("</gameList>\n", f);
    } else if (name == "long-entry" || name == "bound-entry") {
        const char* head = "<game><path>./b.nes</path><desc>";
        const char* tail = "</desc></game>";
        fprintf(f, "<gameList>%s%s", game, head);
        repeat(f, 'd',
               name == "long-entry" ? n : kMaxGamelistEntryBytes - strlen(head) - strlen(tail));
        fprintf(f, "%s</gameList>", tail);
    } else {
        const char *open = "", *close = "";
        char fill = 'b';
        if (name == "tag-name") open = "<gameList><", close = "/>";
        if (name == "list-attribute") open = "<gameList a='", close = "'>";
        if (name == "attribute") open = "<gameList><x a='", close = "'/>";
        if (name == "cdata") open = "<gameList><x><![CDATA[", close = "]]></x>";
        if (name == "text") open = "<gameList><x>", close = "</x>";
        if (name == "reference") open = "<gameList><x>&#", close = "65;</x>", fill = '0';
        if (name == "attribute-reference") open = "<gameList a='&#", close = "65;'>", fill = '0';
        fputs(open, f);
        repeat(f, fill, n);
        fprintf(f, "%s%s</gameList>", close, game);
    }
    fclose(f);
    return path;
}

// In the child: one walk (or the floor's read) of the file; its time, the walk's peak, the
// process's peak and whether it was read written to fd.
int runWalkChild(bool floor, const char* path, int fd) {
    FILE* f = fopen(path, "rb");
    if (!f) return 1;
    auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    size_t walkPeak = 0;
    if (floor) {
        static char piece[64 * 1024];
        size_t n, tags = 0;
        while ((n = fread(piece, 1, sizeof piece, f)) > 0)
            for (const char* p = piece; (p = (const char*)memchr(p, '<', piece + n - p)); p++)
                tags++;
        benchmark::DoNotOptimize(tags);
    } else {
        std::string error;
        size_t visited = 0;
        ok = walkGameList(
            f, [&](rapidxml::xml_node<>*) { visited++; }, &error);
        walkPeak = lastGamelistWalkPeakBytes();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    fclose(f);
    dprintf(fd, "%.6f %zu %ld %d\n", seconds, walkPeak, peakRssKb(), ok ? 1 : 0);
    return 0;
}

void walkInChild(benchmark::State& state, bool floor) {
    const std::string path = shapeFile((int)state.range(0), (int)state.range(1));
    state.SetLabel(kShapes[state.range(0)]);
    size_t walkPeak = 0;
    long kb = 0;
    int ok = 0;
    for (auto _ : state) {
        const std::string out = runSelfInChild(
            "gamelist_xml_bench", {"--walk-child", floor ? "floor" : "walk", path});
        double seconds = 0;
        if (sscanf(out.c_str(), "%lf %zu %ld %d", &seconds, &walkPeak, &kb, &ok) != 4) {
            state.SkipWithError("the walk process failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["walk_peak_KB"] = walkPeak / 1024.0;
    state.counters["peak_rss_MB"] = kb / 1024.0;
    state.counters["read"] = ok;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        state.SetBytesProcessed(int64_t(state.iterations()) * st.st_size);
}

void BM_WalkFloor(benchmark::State& state) {
    walkInChild(state, true);
}
void BM_Walk(benchmark::State& state) {
    walkInChild(state, false);
}

void shapes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < int(sizeof kShapes / sizeof *kShapes); shape++)
        b->Args({shape, 20});
    b->Args({6, 80});  // the long reference again, four times as long: its time grows four times
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_WalkFloor)->Apply(shapes);
BENCHMARK(BM_Walk)->Apply(shapes);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--walk-child") == 0)
        return runWalkChild(strcmp(argv[2], "floor") == 0, argv[3], atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& file : made) unlink(file.second.c_str());
    rmdir(tempDir().c_str());
    return 0;
}
