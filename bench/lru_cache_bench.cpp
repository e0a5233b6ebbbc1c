// The row cache of a list at its full capacity of 1000 (1001 entries): lookups and insertions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/lru_cache.h"

namespace {

constexpr int kCapacity = 1000;

std::vector<std::string> keys(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back("FC_" + std::to_string(i));
    return out;
}

void freeInt(void* v) {
    delete static_cast<int*>(v);
}

void fill(LruCache& cache, const std::vector<std::string>& names) {
    for (int i = 0; i <= kCapacity; i++) cache.put(names[i], new int(i));
}

// Hits spread over the whole cache, as a list scrolled back and forth asks for its rows.
void BM_LruCacheGetHit(benchmark::State& state) {
    LruCache cache(freeInt, kCapacity);
    std::vector<std::string> names = keys(kCapacity + 1);
    fill(cache, names);
    unsigned i = 0;
    for (auto _ : state) {
        i = i * 1103515245u + 12345u;
        benchmark::DoNotOptimize(cache.get(names[(i >> 8) % names.size()]));
    }
}

// A row not loaded yet: the whole list is walked.
void BM_LruCacheGetMiss(benchmark::State& state) {
    LruCache cache(freeInt, kCapacity);
    std::vector<std::string> names = keys(kCapacity + 1);
    fill(cache, names);
    const std::string missing = "FC_999999";
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(missing));
}

// Every put evicts and frees the oldest entry first.
void BM_LruCachePutFull(benchmark::State& state) {
    LruCache cache(freeInt, kCapacity);
    std::vector<std::string> names = keys(2 * kCapacity);
    fill(cache, names);
    size_t i = 0;
    for (auto _ : state) {
        cache.put(names[i], new int(0));
        i = (i + 1) % names.size();
    }
}

}  // namespace

BENCHMARK(BM_LruCacheGetHit);
BENCHMARK(BM_LruCacheGetMiss);
BENCHMARK(BM_LruCachePutFull);
