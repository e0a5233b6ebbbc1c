/*
 * Turns text into one search letter per code point. initPinyinMap copies the built-in table into a
 * map and then flattens the first letters into two arrays; getPinyinInitials walks a text and
 * finds its non-ASCII characters there by binary search. Until initPinyinMap has run the arrays
 * are empty, and such characters come out as spaces.
 */
#include "library/pinyin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/pinyin_table.h"
#include "runtime/utf8.h"

std::map<uint32_t, std::string> pinyinMap;

namespace {

// The first letters of pinyinMap as two flat sorted arrays: a tree walk per character was most of
// the cost of building a large list's search keys.
std::vector<uint32_t> initialCodePoints;
std::vector<char> initialLetters;

char initialOf(uint32_t cp) {
    auto it = std::lower_bound(initialCodePoints.begin(), initialCodePoints.end(), cp);
    if (it == initialCodePoints.end() || *it != cp) return ' ';
    return initialLetters[it - initialCodePoints.begin()];
}

}  // namespace

void initPinyinMap() {
    pinyinMap.clear();
    for (const PinyinRow& row : pinyinTable) {
        pinyinMap[row.codePoint] = pinyinSyllables[row.syllable];
    }
    initialCodePoints.clear();
    initialLetters.clear();
    initialCodePoints.reserve(pinyinMap.size());
    initialLetters.reserve(pinyinMap.size());
    // The map iterates in ascending code point order, which the binary search in initialOf needs;
    // pushing to both arrays together keeps their indexes matched.
    for (const auto& [cp, syllable] : pinyinMap) {
        if (syllable.empty()) continue;
        initialCodePoints.push_back(cp);
        initialLetters.push_back(syllable[0]);
    }
}

char* getPinyinInitials(const char* text) {
    if (!text) text = "";
    size_t n = utf8Count(text);
    char* out = static_cast<char*>(calloc(n + 1, 1));
    if (!out) return nullptr;
    const char* p = text;
    const char* end = text + strlen(text);
    for (size_t i = 0; i < n; i++) {
        uint32_t cp = utf8Next(&p, end);
        out[i] = cp <= 127 ? static_cast<char>(cp) : initialOf(cp);
    }
    return out;
}
