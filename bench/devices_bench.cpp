// The probes the status bar and the start-up checks call: one battery sample per drawn frame,
// and a look-up in a mount table of a busy system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/devices.h"
#include "runtime/storage.h"

namespace {

class BenchRoot {
  public:
    BenchRoot() {
        char tmpl[] = "/tmp/launcher-bench-XXXXXX";
        mPath = mkdtemp(tmpl);
        setenv("LAUNCHER_ROOT", mPath.c_str(), 1);
        system(
            ("mkdir -p " + mPath + "/proc " + mPath + "/sys/devices/soc/1c23400.battery").c_str());
        std::ofstream(mPath + "/sys/devices/soc/1c23400.battery/adc") << "44\n";
        std::ofstream mounts(mPath + "/proc/mounts");
        for (int i = 0; i < 40; i++) mounts << "tmpfs /run/user/" << i << " tmpfs rw 0 0\n";
        mounts << "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n";
    }
    ~BenchRoot() {
        system(("rm -rf " + mPath).c_str());
        unsetenv("LAUNCHER_ROOT");
    }

  private:
    std::string mPath;
};

void BM_BatterySample(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state) benchmark::DoNotOptimize(getBatteryADC());
}
BENCHMARK(BM_BatterySample);

void BM_MountLookup(benchmark::State& state) {
    BenchRoot root;
    // The look-up logs what it found; keep that out of the report.
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) benchmark::DoNotOptimize(isSDCardMounted());
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}
BENCHMARK(BM_MountLookup);

}  // namespace
