/*
 * Exercises LruCache with heap strings it owns, so that evictions, clearing and destruction show
 * up in freedValues through recordFree. The fixture empties that log before each of its tests, and
 * the order of the frees tells which entry the cache held to be oldest. The threaded test instead
 * balances a count of allocations against a count of frees.
 */
#include "runtime/lru_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Values are heap strings that name themselves; the free function records what it was handed.
std::vector<std::string> freedValues;
void recordFree(void* value) {
    auto* s = static_cast<std::string*>(value);
    freedValues.push_back(*s);
    delete s;
}
void* value(const std::string& s) {
    return new std::string(s);
}
std::string valueOf(void* v) {
    return v ? *static_cast<std::string*>(v) : "(null)";
}

class LruCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { freedValues.clear(); }
};

TEST_F(LruCacheTest, EvictsBeforeInsertingSoItHoldsCapacityPlusOne) {
    LruCache cache(recordFree, 1000);
    // These are 1001 puts without a free: eviction starts only once the size is already above the
    // capacity, so the next put drops FC_0 and the size stays 1001.
    for (int i = 0; i <= 1000; i++) cache.put("FC_" + std::to_string(i), value(std::to_string(i)));
    EXPECT_EQ(1001, cache.size());
    EXPECT_TRUE(freedValues.empty());
    cache.put("FC_1001", value("1001"));
    EXPECT_EQ(1001, cache.size());
    EXPECT_EQ((std::vector<std::string>{"0"}), freedValues);
    EXPECT_EQ(nullptr, cache.get("FC_0"));
    EXPECT_EQ("1", valueOf(cache.get("FC_1")));
    EXPECT_EQ("1001", valueOf(cache.get("FC_1001")));
}

TEST_F(LruCacheTest, GetMakesAnEntryTheLastToBeEvicted) {
    LruCache cache(recordFree, 3);
    for (const char* k : {"a", "b", "c", "d"}) cache.put(k, value(k));
    // The get moves a behind d, which leaves b and then c as the oldest when e and f arrive.
    EXPECT_EQ("a", valueOf(cache.get("a")));
    cache.put("e", value("e"));
    cache.put("f", value("f"));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), freedValues);
    EXPECT_EQ("a", valueOf(cache.get("a")));
    EXPECT_EQ(nullptr, cache.get("b"));
}

TEST_F(LruCacheTest, KeysAreExactAndASecondPutShadowsTheFirst) {
    LruCache cache(recordFree, 10);
    cache.put("Mario", value("old"));
    cache.put("Mario", value("new"));
    // The second put adds an entry instead of replacing one, and get finds the newer.
    EXPECT_EQ(2, cache.size());
    EXPECT_EQ("new", valueOf(cache.get("Mario")));
    EXPECT_EQ(nullptr, cache.get("mario"));
    EXPECT_EQ(nullptr, cache.get("Mari"));
}

TEST_F(LruCacheTest, ClearAndDestructionFreeEveryValue) {
    {
        LruCache cache(recordFree, 10);
        cache.put("a", value("a"));
        cache.put("b", value("b"));
        cache.clear();
        EXPECT_EQ(0, cache.size());
        // Clearing frees from the most recently used entry to the oldest. The cache stays usable,
        // and c is left to the destructor.
        EXPECT_EQ((std::vector<std::string>{"b", "a"}), freedValues);
        cache.put("c", value("c"));
    }
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), freedValues);
}

TEST_F(LruCacheTest, WithoutAFreeFunctionValuesStayTheCallers) {
    std::string kept = "kept";
    {
        // Capacity 0 still holds one entry. Both values point at a local string, which must not be
        // deleted.
        LruCache cache(nullptr, 0);
        cache.put("a", &kept);
        cache.put("b", &kept);  // evicts a, frees nothing
        EXPECT_EQ(nullptr, cache.get("a"));
        EXPECT_EQ(&kept, cache.get("b"));
    }
    EXPECT_EQ("kept", kept);
}

TEST(LruCacheThreads, AJobThreadPutsWhileTheMainThreadGetsAndClears) {
    // Atomic because an eviction on the producer and a clear on the main thread can both free.
    static std::atomic<int> freed{0};
    freed = 0;
    const int puts = 20000;
    {
        LruCache cache(
            [](void* v) {
                delete static_cast<int*>(v);
                freed++;
            },
            100);
        std::thread producer([&] {
            for (int i = 0; i < puts; i++) cache.put("row_" + std::to_string(i % 300), new int(i));
        });
        // A value got here may be evicted by the next put of the other thread, so it is only
        // looked at, never read.
        for (int i = 0; i < puts; i++) {
            cache.get("row_" + std::to_string(i % 300));
            if (i % 1000 == 0) cache.clear();
            // Capacity 100 plus the one entry that put may add beyond it.
            EXPECT_LE(cache.size(), 101);
        }
        // The cache must outlive the producer, so the join comes before the scope ends and the
        // destructor frees what is left.
        producer.join();
    }
    EXPECT_EQ(puts, freed.load());
}

}  // namespace
