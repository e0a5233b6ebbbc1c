// Initials of 100,000 generated game names, the work of building one large ROM-list table.
#include <benchmark/benchmark.h>
#include <utf8.h>

#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "data/pinyin_table.h"
#include "library/pinyin.h"

namespace {

constexpr int kNames = 100000;

// The values serve as benchmark arguments and as results of i % 3 in names(), so the three
// concrete kinds must stay 0 to 2 and kAll last.
enum NameKind { kLatin, kChinese, kMixed, kAll };

const char* const kWords[] = {"Super",    "Mario", "Bros",  "Contra", "Street",
                              "Fighter",  "Metal", "Slug",  "Final",  "Fantasy",
                              "Dragon",   "Quest", "King",  "of",     "the",
                              "Fighters", "Sonic", "Zelda", "Legend", "Rockman"};
const char* const kTags[] = {"(USA)", "(Japan)", "(Europe)", "(China)", "[!]", "(Rev 1)"};

// Generates names from a fixed seed, so a new object repeats the same sequence and runs stay
// comparable. The ideographs come from pinyinTable itself, so each one drawn has a row there.
class NameMaker {
  public:
    NameMaker() {
        // Game names use the common ideographs, not the rare extension blocks.
        for (const PinyinRow& row : pinyinTable) {
            if (row.codePoint >= 0x4E00 && row.codePoint <= 0x9FFF) mHan.push_back(row.codePoint);
        }
    }

    std::string latin() {
        std::string s;
        int words = pick(2, 5);
        for (int i = 0; i < words; i++) {
            if (i) s += ' ';
            s += kWords[pick(0, std::size(kWords) - 1)];
        }
        if (pick(0, 1)) s += " " + std::to_string(pick(1, 9));
        s += ' ';
        s += kTags[pick(0, std::size(kTags) - 1)];
        return s;
    }

    // Ideographs in this range take three bytes in UTF-8, so two to eight of them make 6 to 24
    // bytes.
    std::string chinese() {
        std::string s;
        int chars = pick(2, 8);
        for (int i = 0; i < chars; i++)
            utf8::append(mHan[pick(0, mHan.size() - 1)], std::back_inserter(s));
        return s;
    }

    std::string mixed() { return chinese() + " " + std::to_string(pick(1, 99)) + " " + latin(); }

    std::vector<std::string> names(NameKind kind) {
        std::vector<std::string> out;
        out.reserve(kNames);
        for (int i = 0; i < kNames; i++) {
            // kAll cycles through the kinds: i = 0, 1, 2 gives Latin, Chinese, mixed, so 100000
            // names hold 33334 Latin ones and 33333 of each other kind.
            NameKind k = kind == kAll ? static_cast<NameKind>(i % 3) : kind;
            out.push_back(k == kLatin ? latin() : k == kChinese ? chinese() : mixed());
        }
        return out;
    }

  private:
    // Both ends are inclusive, hence the size minus 1 at the callers, which needs a list that is
    // not empty.
    int pick(size_t lo, size_t hi) {
        return std::uniform_int_distribution<int>(static_cast<int>(lo), static_cast<int>(hi))(mRng);
    }

    std::mt19937 mRng{20240101};
    std::vector<uint32_t> mHan;
};

void BM_Initials100k(benchmark::State& state) {
    // Filled before the timed loop, so building the map does not count towards the initials.
    if (pinyinMap.empty()) initPinyinMap();
    std::vector<std::string> names = NameMaker().names(static_cast<NameKind>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& name : names) {
            char* initials = getPinyinInitials(name.c_str());
            benchmark::DoNotOptimize(initials);
            // The caller owns the returned string, and freeing it is part of the measured time.
            free(initials);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_Initials100k)
    ->ArgName("latin0_chinese1_mixed2_all3")
    ->DenseRange(kLatin, kAll)
    ->Unit(benchmark::kMillisecond);

void BM_InitPinyinMap(benchmark::State& state) {
    // The map is not cleared here between iterations, so each call starts from what the previous
    // one left.
    for (auto _ : state) initPinyinMap();
    state.SetItemsProcessed(state.iterations() * kPinyinTableSize);
}
BENCHMARK(BM_InitPinyinMap)->Unit(benchmark::kMillisecond);

}  // namespace
