#include "library/pinyin.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "data/pinyin_table.h"
#include "runtime/utf8.h"
#include "tests/test_support.h"

namespace {

std::string initialsOf(const char* text) {
    char* raw = getPinyinInitials(text);
    std::string s = raw ? raw : "<null>";
    free(raw);
    return s;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Pinyin : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initPinyinMap(); }
};

TEST(PinyinTable, RowsAreAscendingAndSyllablesWellFormed) {
    for (size_t i = 1; i < kPinyinTableSize; i++) {
        ASSERT_LT(pinyinTable[i - 1].codePoint, pinyinTable[i].codePoint) << "row " << i;
    }
    for (size_t i = 0; i < kPinyinTableSize; i++) {
        ASSERT_LT(pinyinTable[i].syllable, kPinyinSyllableCount) << "row " << i;
    }
    for (size_t i = 0; i < kPinyinSyllableCount; i++) {
        std::string s = pinyinSyllables[i];
        SCOPED_TRACE(s);
        ASSERT_GE(s.size(), 2u);
        ASSERT_LE(s.size(), 7u);
        EXPECT_TRUE(s.back() >= '1' && s.back() <= '5');
        for (size_t k = 0; k + 1 < s.size(); k++) EXPECT_TRUE(s[k] >= 'a' && s[k] <= 'z');
        // No pinyin syllable starts with i, u or v (u with diaeresis); one that does was
        // converted wrongly.
        EXPECT_EQ(nullptr, strchr("iuv", s[0]));
        if (i) {
            EXPECT_LT(std::string(pinyinSyllables[i - 1]), s);
        }
    }
}

// The committed table must be what the committed generator makes from the installed source.
TEST(PinyinTable, MatchesItsGenerator) {
    TempRoot root;
    std::string src = LAUNCHER_SOURCE_DIR;
    ASSERT_EQ(0, sh("python3 '" + src + "/tools/gen_pinyin_table.py' --out-dir '" + root.path() +
                    "' > /dev/null"));
    for (const char* name : {"pinyin_table.h", "pinyin_table.cpp"}) {
        std::string committed = fileText(src + "/data/" + name);
        ASSERT_FALSE(committed.empty()) << name;
        EXPECT_TRUE(committed == fileText(root.path() + "/" + name)) << name << " is stale";
    }
}

TEST_F(Pinyin, MapHoldsTheFirstReadingInTableForm) {
    struct Case {
        const char* character;
        const char* syllable;
    } const cases[] = {
        {"魂", "hun2"},
        {"斗", "dou4"},   // first of several readings
        {"行", "xing2"},  // xíng before háng
        {"乐", "le4"},    // lè before yuè
        {"绿", "lv4"},    // ü as v
        {"略", "lve4"},   // ü as v, the tone mark on another vowel
        {"吗", "ma5"},    // no mark: neutral tone
        {"嗯", "n2"},
        {"呣", "m2"},                 // syllables without a vowel
        {"\xF0\xA0\x80\x80", "he1"},  // U+20000, outside the basic plane
    };
    EXPECT_EQ(kPinyinTableSize, pinyinMap.size());
    for (const Case& c : cases) {
        const char* p = c.character;
        uint32_t cp = utf8Next(&p, c.character + strlen(c.character));
        auto it = pinyinMap.find(cp);
        ASSERT_NE(pinyinMap.end(), it) << c.character;
        EXPECT_EQ(c.syllable, it->second) << c.character;
    }
    for (uint32_t none : {0x3042u /* hiragana a */, 0xFF21u /* full-width A */, 0x1F600u}) {
        EXPECT_EQ(0u, pinyinMap.count(none)) << std::hex << none;
    }
}

// Every character of the table, and the code point after it when that has no row.
TEST_F(Pinyin, EveryTableCharacterGivesItsFirstLetter) {
    for (size_t i = 0; i < kPinyinTableSize; i++) {
        uint32_t cp = pinyinTable[i].codePoint;
        std::string text;
        utf8::append(cp, std::back_inserter(text));
        bool nextHasRow = i + 1 < kPinyinTableSize && pinyinTable[i + 1].codePoint == cp + 1;
        if (!nextHasRow) utf8::append(cp + 1, std::back_inserter(text));
        std::string expect(1, pinyinSyllables[pinyinTable[i].syllable][0]);
        if (!nextHasRow) expect += ' ';
        ASSERT_EQ(expect, initialsOf(text.c_str())) << std::hex << cp;
    }
}

TEST_F(Pinyin, InitPinyinMapStartsFromAnEmptyMap) {
    pinyinMap[0x41] = "stale1";
    pinyinMap.erase(0x9B42);
    initPinyinMap();
    EXPECT_EQ(0u, pinyinMap.count(0x41));
    EXPECT_EQ("hun2", pinyinMap[0x9B42]);
    EXPECT_EQ(kPinyinTableSize, pinyinMap.size());
}

TEST_F(Pinyin, InitialsHaveOneBytePerCodePoint) {
    struct Case {
        const char* text;
        const char* initials;
    } const cases[] = {
        {"", ""},
        {"Contra", "Contra"},
        {"SFC", "SFC"},  // case kept
        {"魂斗罗", "hdl"},
        {"魂斗罗 2", "hdl 2"},
        {"Super 魂斗罗3 (J)\t", "Super hdl3 (J)\t"},
        {"中文游戏", "zwyx"},
        {"ロックマン", "     "},    // kana have no reading
        {"\xEF\xBC\xA1", " "},      // full-width A
        {"😀x", " x"},               // emoji, four bytes, one position
        {"\xF0\xA0\x80\x80", "h"},  // U+20000
        {"a\xFF"
         "b",
         "a b"},  // stray byte
        {"a\xE9\x82"
         "b",
         "a  b"},                 // sequence cut short: each byte on its own
        {"\xC0\xAF", "  "},       // overlong form of '/'
        {"\xED\xA0\x80", "   "},  // UTF-16 surrogate
        {"魂\xE6\x96", "h  "},    // cut at the end of the text
    };
    for (const Case& c : cases) {
        std::string got = initialsOf(c.text);
        EXPECT_EQ(c.initials, got) << c.text;
        EXPECT_EQ(utf8Count(c.text), got.size()) << c.text;
    }
    EXPECT_EQ("", initialsOf(nullptr));
}

TEST_F(Pinyin, MatchGivesStartAndByteLengthInTheName) {
    struct Case {
        const char* what;
        const char* text;
        const char* initials;  // null: computed from the text
        const char* pattern;
        int result;
        int startByte;
        int length;
    } const cases[] = {
        {"middle of three characters", "魂斗罗", "hdl", "DL", 0, 3, 6},
        {"at the start", "魂斗罗", nullptr, "hd", 0, 0, 6},
        {"case of the initials ignored", "Contra", nullptr, "cON", 0, 0, 3},
        {"mixed name", "Super 魂斗罗 2", nullptr, "hdl 2", 0, 6, 11},
        {"first occurrence", "魂魂", nullptr, "h", 0, 0, 3},
        {"after invalid bytes",
         "a\xE9\x82"
         "b魂",
         nullptr, "bh", 0, 3, 4},
        {"after an emoji", "😀魂斗", nullptr, "hd", 0, 4, 6},
        // Initials of a longer name than the text drawn: the match stops at the end of it.
        {"pattern past the end", "魂斗", "hdl", "dl", 0, 3, 3},
        {"starts past the end", "魂", "hdl", "dl", 0, 3, 0},
        {"empty pattern", "魂斗", nullptr, "", 0, 0, 0},
        {"not found", "魂斗罗", nullptr, "x", -1, -7, -7},
        {"longer than the initials", "魂斗罗", nullptr, "hdlx", -1, -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* computed = c.initials ? nullptr : getPinyinInitials(c.text);
        const char* initials = c.initials ? c.initials : computed;
        const char* sentinel = "untouched";
        const char* start = sentinel;
        int length = -7;
        EXPECT_EQ(c.result, findPinyinMatch(c.text, initials, c.pattern, &start, &length));
        if (c.result == 0) {
            EXPECT_EQ(c.startByte, start - c.text);
        } else {
            EXPECT_EQ(sentinel, start);
        }
        EXPECT_EQ(c.length, length);
        free(computed);
    }
}

TEST(PinyinMatch, MissingArgumentsFindNothing) {
    const char* start = nullptr;
    int length = -1;
    EXPECT_EQ(-1, findPinyinMatch(nullptr, "hd", "h", &start, &length));
    EXPECT_EQ(-1, findPinyinMatch("魂斗", nullptr, "h", &start, &length));
    EXPECT_EQ(-1, findPinyinMatch("魂斗", "hd", nullptr, &start, &length));
    EXPECT_EQ(-1, findPinyinMatch("魂斗", "hd", "h", nullptr, &length));
    EXPECT_EQ(-1, findPinyinMatch("魂斗", "hd", "h", &start, nullptr));
    EXPECT_EQ(nullptr, start);
    EXPECT_EQ(-1, length);
}

}  // namespace
