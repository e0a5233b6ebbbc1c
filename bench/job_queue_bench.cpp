// From pushing a job onto an idle queue to the job running on the queue's thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "runtime/job_queue.h"

namespace {

struct FlagJob : BGWorker {
    std::atomic<bool>& ran;
    explicit FlagJob(std::atomic<bool>& flag) : ran(flag) {}
    void run() override { ran.store(true, std::memory_order_release); }
    void done() override {}
};

void BM_JobQueuePushToRun(benchmark::State& state) {
    JobQueue queue(10);
    std::atomic<bool> ran{false};
    for (auto _ : state) {
        ran.store(false, std::memory_order_relaxed);
        queue.push(new FlagJob(ran));
        while (!ran.load(std::memory_order_acquire)) std::this_thread::yield();
    }
}

}  // namespace

BENCHMARK(BM_JobQueuePushToRun)->Unit(benchmark::kMicrosecond)->UseRealTime();
