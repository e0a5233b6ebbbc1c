/*
 * Checks how translated texts get from JSON files under the temporary root into the global list of
 * languages, and how they come back out by index. Most tests write .lang files, choose one with
 * set_language_file, run initLanguages and then read texts with getLangString or getLangFormat.
 * The two getters differ on purpose: the first returns the translation as it is, the second
 * returns it only if its printf conversions agree with the English text and falls back to English
 * otherwise. The chosen file name and the language list are globals, so the fixture resets them
 * around the tests.
 */
#include "ui/lang.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <printf.h>

#include <atomic>
#include <random>
#include <string>

#include "data/builtin_texts.h"
#include "runtime/settings.h"
#include "tests/test_support.h"

namespace {

// A complete language file whose texts are the English ones with a prefix, with overrides.
std::string langFile(const char* name, const std::string& prefix,
                     std::vector<std::pair<std::string, std::string>> overrides = {},
                     std::vector<std::string> drop = {}) {
    // A null name leaves out "lang", and a key in drop leaves out that text; either makes the file
    // incomplete. If overrides names a key twice, the last one wins. For example prefix "de:"
    // turns text 105, "Search", into "de:Search".
    cJSON* doc = cJSON_CreateObject();
    if (name) cJSON_AddStringToObject(doc, "lang", name);
    for (int i = 0; i < kLangStringCount; i++) {
        std::string key = std::to_string(i);
        if (std::find(drop.begin(), drop.end(), key) != drop.end()) continue;
        std::string text = prefix + builtinTexts[i];
        for (auto& o : overrides)
            if (o.first == key) text = o.second;
        cJSON_AddStringToObject(doc, key.c_str(), text.c_str());
    }
    // cJSON_Print hands over a heap buffer that the caller must free, so the text is copied into a
    // string first.
    char* out = cJSON_Print(doc);
    std::string s = out;
    free(out);
    cJSON_Delete(doc);
    return s;
}

// Keeps the global language state of one test from leaking into the next. gtest builds a new
// fixture object for each test, so root starts out fresh as well.
class Languages : public ::testing::Test {
  protected:
    void SetUp() override { set_language_file(""); }
    void TearDown() override {
        languages.clear();
        set_language_file("");
    }
    // File names in the order in which the languages are listed, so the tests can check the order
    // as well as the selection.
    std::vector<std::string> loadedFiles() {
        std::vector<std::string> out;
        for (auto& item : getLanguageList()) out.push_back(item.file);
        return out;
    }
    TempRoot root;
};

// The two ends behave differently: a negative index gives an empty text, while an index past the
// last text, 105, gives the marker "wrongbeef". Neither gives a null pointer, so callers can print
// the result directly.
TEST_F(Languages, IndexBounds) {
    initLanguages();
    EXPECT_STREQ("", getLangString(-1));
    EXPECT_STREQ("", getLangString(-1000));
    EXPECT_STREQ("wrongbeef", getLangString(106));
    EXPECT_STREQ("Search", getLangString(105));
    EXPECT_STREQ("RETROGAME", getLangString(0));
}

TEST_F(Languages, FirstStartWritesEnglishAndItsShortFile) {
    // Only the parent folder exists beforehand, so initLanguages has to create the lang folder
    // itself.
    root.mkdir("/usr/quorin/res");
    ASSERT_FALSE(root.exists("/usr/quorin/res/lang"));
    initLanguages();
    cJSON* en = cJSON_Parse(root.read("/usr/quorin/res/lang/en.lang").c_str());
    ASSERT_NE(nullptr, en);
    // The 107 entries are the 106 texts, keys "0" to "105", plus the "lang" name.
    EXPECT_EQ(107, cJSON_GetArraySize(en));
    EXPECT_STREQ("English", cJSON_GetObjectItem(en, "lang")->valuestring);
    EXPECT_STREQ("lang", en->child->string) << "\"lang\" comes first";
    EXPECT_STREQ("Search", cJSON_GetObjectItem(en, "105")->valuestring);
    // The strings compared above belong to the parsed document, so it can be freed only after the
    // last of them has been read.
    cJSON_Delete(en);
    cJSON* shortDoc = load_short_lang_file("en.lang");
    ASSERT_NE(nullptr, shortDoc);
    // The short file holds a subset of the texts. Index 88 is in it; index 20 is a valid text but
    // not in it and gives null, which callers must expect; 106 is past the end and gives the same
    // marker as the full list.
    EXPECT_EQ(18, cJSON_GetArraySize(shortDoc));
    EXPECT_STREQ("OPEN", get_short_lang_string(shortDoc, 88));
    EXPECT_EQ(nullptr, get_short_lang_string(shortDoc, 20));
    EXPECT_STREQ("wrongbeef", get_short_lang_string(shortDoc, 106));
    free_short_lang_file(shortDoc);
    EXPECT_EQ(std::vector<std::string>{"en.lang"}, loadedFiles());
}

// Of five files in the folder only de.lang is accepted: fr.lang has no name, it.lang lacks text
// 57, and the other two do not end in .lang. English joins them because initLanguages writes the
// missing en.lang, and it is listed first although "de" sorts before it.
TEST_F(Languages, DirectoryScanKeepsOnlyCompleteFiles) {
    root.write("/usr/quorin/res/lang/de.lang", langFile("Deutsch", "de:"));
    root.write("/usr/quorin/res/lang/fr.lang", langFile(nullptr, "fr:"));
    root.write("/usr/quorin/res/lang/it.lang", langFile("Italiano", "it:", {}, {"57"}));
    root.write("/usr/quorin/res/lang/de.lang.short", langFile("Short", "short:"));
    root.write("/usr/quorin/res/lang/notes.txt", "just notes");
    // The reasons for refusing a file show up only in the log on stdout, so just this one call is
    // captured.
    testing::internal::CaptureStdout();
    initLanguages();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::vector<std::string>{"en.lang", "de.lang"}), loadedFiles());
    EXPECT_NE(std::string::npos, log.find("fr.lang have no lang string"));
    EXPECT_NE(std::string::npos, log.find("notes.txt ok=0"));
    EXPECT_EQ(std::string::npos,
              log.find("read lang file " + root.at("/usr/quorin/res/lang/de.lang.short")));
    // The short file of an accepted language is written once and never overwritten.
    EXPECT_TRUE(root.exists("/usr/quorin/res/lang/de.lang.short"));
    EXPECT_NE(std::string::npos, root.read("/usr/quorin/res/lang/de.lang.short").find("short:"));

    // Choosing another file takes effect without a new scan. Since it.lang never entered the list,
    // choosing it gives the English text, not the "it:" one.
    set_language_file("de.lang");
    EXPECT_STREQ("de:Search", getLangString(105));
    set_language_file("it.lang");
    EXPECT_STREQ("Search", getLangString(105)) << "an incomplete file is never used";
}

TEST_F(Languages, FilesAreFoundWhenTheListingGivesNoType) {
    root.write("/usr/quorin/res/lang/de.lang", langFile("Deutsch", "de:"));
    root.mkdir("/usr/quorin/res/lang/fr.lang");
    // Some file systems report no entry type when a folder is listed, so the loader must find out
    // for itself what is a file. The switch is global and is put back right after the scan so that
    // it does not reach other tests.
    listingsWithoutTypes = true;
    initLanguages();
    listingsWithoutTypes = false;
    EXPECT_EQ((std::vector<std::string>{"en.lang", "de.lang"}), loadedFiles())
        << "a folder is still no language";
}

// One number where a text belongs is enough to refuse the whole file, even for English. The
// built-in texts then take over, and the user's file stays byte for byte as it was instead of
// being written anew.
TEST_F(Languages, EnglishFileWithAWrongValueIsRejected) {
    std::string bad = langFile("English", "");
    cJSON* doc = cJSON_Parse(bad.c_str());
    // The replaced item is freed and the new one belongs to the document, so the single delete
    // below covers both.
    cJSON_ReplaceItemInObject(doc, "57", cJSON_CreateNumber(3));
    char* text = cJSON_Print(doc);
    root.write("/usr/quorin/res/lang/en.lang", text);
    free(text);
    cJSON_Delete(doc);
    std::string before = root.read("/usr/quorin/res/lang/en.lang");
    initLanguages();
    EXPECT_STREQ("Update system?", getLangString(57));
    EXPECT_EQ(before, root.read("/usr/quorin/res/lang/en.lang"));
}

TEST_F(Languages, RemovedLanguageFallsBackToEnglish) {
    root.write("/usr/quorin/res/lang/de.lang", langFile("Deutsch", "de:"));
    set_language_file("de.lang");
    initLanguages();
    EXPECT_STREQ("de:OK", getLangString(46));
    root.remove("/usr/quorin/res/lang/de.lang");
    // The second scan must rebuild the list and not add to it, or the deleted language would still
    // answer. The stored choice stays "de.lang" all the same: the fallback happens on reading and
    // does not change the setting.
    initLanguages();
    EXPECT_STREQ("OK", getLangString(46));
    EXPECT_STREQ("de.lang", get_language_file());
}

// The empty prefix makes all other texts equal to the English ones, so the file is complete and
// only the five overridden formats matter. A format is judged by itself, so text 58 is used
// although text 87 of the same file is refused.
TEST_F(Languages, TranslationsWithOtherConversionsAreNotUsedAsFormats) {
    root.write("/usr/quorin/res/lang/xx.lang", langFile("Test", "",
                                                        {{"87", "Aus in %s Sekunden"},
                                                         {"58", "Wenig Platz\n%d MB"},
                                                         {"97", "%d von %d%n"},
                                                         {"63", "%d MHz %%"},
                                                         {"65", "%*d M"}}));
    set_language_file("xx.lang");
    initLanguages();
    struct Case {
        int index;
        const char* format;
    } cases[] = {
        {87, "Power off in %d seconds"},  // %s for %d
        {58, "Wenig Platz\n%d MB"},       // same conversions: the translation is used
        {97, "Record %d/%d"},             // an extra %n
        {63, "%d MHz %%"},                // a literal percent sign is no conversion
        {65, "%dM"},                      // a '*' width would read a missing argument
        {-1, ""},
        {200, "wrongbeef"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.format, getLangFormat(c.index)) << c.index;
    EXPECT_STREQ("Aus in %s Sekunden", getLangString(87)) << "shown as text, just not formatted";
}

// Width and precision may be at most 64, whatever the conversion. The long values also test the
// reading of the number: 2147483646 still fits an int, while the one with twenty nines does not
// fit 64 bits, so a parser that let it wrap could take it for a small width.
TEST_F(Languages, TranslatedFormatsWithHugeWidthsOrPrecisionsGiveWayToEnglish) {
    struct Case {
        const char* translation;  // of "Power off in %d seconds"
        bool used;
    } cases[] = {
        {"Aus in %2147483646d Sekunden", false},
        {"Aus in %.2147483646d Sekunden", false},
        {"Aus in %-99999999999999999999d Sekunden", false},
        {"Aus in %3.65d Sekunden", false},
        {"Aus in %65d Sekunden", false},
        {"Aus in %64d Sekunden", true},
        {"Aus in %02d Sekunden", true},
        {"Aus in %2.2d Sekunden", true},
        {"Aus in %64.64d Sekunden", true},  // width and precision are bounded each on its own
    };
    for (const Case& c : cases) {
        root.write("/usr/quorin/res/lang/xx.lang", langFile("Test", "", {{"87", c.translation}}));
        set_language_file("xx.lang");
        // The file name stays the same from case to case, so the new text is seen only because
        // each scan reads the file again.
        initLanguages();
        EXPECT_STREQ(c.used ? c.translation : "Power off in %d seconds", getLangFormat(87))
            << c.translation;
    }
}

// The conversions as the C library reads them: a '%' that ends the text or a second '.' in one
// conversion is no conversion there, so such a format is never safe.
TEST(FormatConversions, ReadsEachConversionAsTheCLibraryDoes) {
    // An entry holds the length modifier and the conversion letter; flags, width and precision are
    // dropped, so "%-5.3ld" gives "ld". "%%" adds nothing, and "!" stands for a broken conversion,
    // after which reading goes on. "100%%%" is therefore a literal percent sign followed by a lone
    // '%', which gives one "!". In "%.d." the second '.' comes after the conversion has ended and
    // is plain text.
    const struct {
        const char* format;
        std::vector<std::string> conversions;
    } cases[] = {
        {"%", {"!"}},
        {"Aus in %d Sekunden %", {"d", "!"}},
        {"100%%%", {"!"}},
        {"%5", {"!"}},
        {"%..d", {"!"}},
        {"Record %.0.d/%d", {"!", "d"}},
        {"%5.2.d", {"!"}},
        {"%.d.", {"d"}},
        {"%%", {}},
        {"100%%", {}},
        {"%.2d", {"d"}},
        {"%5s", {"s"}},
        {"%-5.3ld%%%d", {"ld", "d"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.conversions, formatConversions(c.format)) << c.format;
}

TEST_F(Languages, TranslatedFormatsTheCLibraryReadsOtherwiseGiveWayToEnglish) {
    const struct {
        int index;
        const char* translation;
        bool used;
    } cases[] = {
        {87, "Aus in %d Sekunden %", false},
        {87, "Aus in %d Sekunden%", false},
        {97, "Rekord %d/%d %", false},
        {87, "Aus in %..d Sekunden", false},
        {97, "Rekord %.0.d/%d", false},
        {97, "Rekord %d/%5..2d", false},
        {87, "Aus in %d Sekunden (100%%)", true},
        {87, "%% Aus in %.2d Sekunden", true},
        {87, "Aus in %5d Sekunden", true},
        {87, "Aus in %.d Sekunden.", true},
        {97, "Rekord %3.2d/%-4d", true},
    };
    for (const auto& c : cases) {
        root.write("/usr/quorin/res/lang/xx.lang",
                   langFile("Test", "", {{std::to_string(c.index), c.translation}}));
        set_language_file("xx.lang");
        captured([] { initLanguages(); });
        const char* format = getLangFormat(c.index);
        EXPECT_STREQ(c.used ? c.translation : builtinTexts[c.index], format) << c.translation;
        char text[128];
        // Both arguments are passed for either text, because printf ignores surplus ones: text 87
        // prints the 7 and leaves the 9. A result above zero shows that the C library accepted the
        // format, as it reports a broken one with a negative number.
        EXPECT_GT(snprintf(text, sizeof text, format, 7, 9), 0) << c.translation;
    }
}

// Random translations of every format text, each used only when the C library reads it as it
// reads the English one: the same arguments of the same types, and a text printed, never -1.
TEST_F(Languages, AnyTranslatedFormatInUseTakesTheEnglishArgumentsAndPrints) {
    // Pieces that occur more than once are drawn more often: a bare "%" has 3 chances in 45.
    // Pieces are single characters for the most part, so that flags, widths, length modifiers and
    // letters join into conversions that nobody listed.
    static const char* const kPieces[] = {"%",
                                          "%",
                                          "%",
                                          "%%",
                                          "%d",
                                          "%ld",
                                          "d",
                                          "i",
                                          "s",
                                          "l",
                                          "h",
                                          "L",
                                          "q",
                                          "j",
                                          "z",
                                          "t",
                                          "n",
                                          "m",
                                          "x",
                                          "c",
                                          "p",
                                          "f",
                                          "S",
                                          "C",
                                          "I",
                                          "$",
                                          "*",
                                          ".",
                                          ".",
                                          "0",
                                          "1",
                                          "5",
                                          "6",
                                          "9",
                                          "-",
                                          "+",
                                          " ",
                                          "#",
                                          "'",
                                          "M",
                                          "/",
                                          "\n",
                                          "\xe4\xb8\xad",
                                          "\xff",
                                          "\x80"};
    const int kFormats[] = {58, 63, 65, 87, 97, 102};
    // The list is filled by hand, without files, since writing and scanning one in each of 200000
    // rounds would take far too long. The second entry starts as a full copy of English and has
    // one text at a time replaced.
    LangEntry english{"en.lang", "English", {}};
    for (int i = 0; i < kLangStringCount; i++) english.strings.push_back(builtinTexts[i]);
    LangEntry test = english;
    test.file = "xx.lang";
    languages = {english, test};
    set_language_file("xx.lang");
    // The fixed seed repeats the same rounds on each run, so a failing text can be reproduced.
    std::mt19937 random(23);
    int used = 0;
    for (int round = 0; round < 200000; round++) {
        const int index = kFormats[random() % (sizeof kFormats / sizeof *kFormats)];
        std::string text;
        // About a third of the rounds alter the English text, which often leaves its conversions
        // intact. The others are built from 1 to 14 pieces and seldom match, so they mainly
        // exercise refusal.
        if (random() % 3 == 0) {
            // The English text with a few pieces put in.
            text = builtinTexts[index];
            for (int n = 1 + (int)(random() % 3); n > 0; n--)
                text.insert(random() % (text.size() + 1),
                            kPieces[random() % (sizeof kPieces / sizeof *kPieces)]);
        } else {
            for (int n = 1 + (int)(random() % 14); n > 0; n--)
                text += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
        }
        languages[1].strings[index] = text;
        const char* format = getLangFormat(index);
        // The fallback is recognised by its address, not its contents: it is the built-in text
        // itself, whereas a translation in use lives in the list.
        if (format == builtinTexts[index]) continue;
        ASSERT_EQ(text, format);
        used++;
        int wanted[4], taken[4];
        // This glibc function returns how many arguments a format takes and stores their types, up
        // to the 4 there is room for. The counts are compared first, since the types can be
        // compared only where both calls filled them in.
        const size_t n = parse_printf_format(builtinTexts[index], 4, wanted);
        ASSERT_EQ(n, parse_printf_format(format, 4, taken)) << text;
        for (size_t k = 0; k < n; k++) ASSERT_EQ(wanted[k], taken[k]) << text;
        char printed[256];
        // A text longer than the buffer is cut and still returns its full length, so only a real
        // printing error gives a negative result.
        ASSERT_GE(snprintf(printed, sizeof printed, format, 7, 9), 0) << text;
    }
    // Without this floor, a getLangFormat that refused everything would pass, because the loop
    // skips each refused text.
    EXPECT_GT(used, 10000) << "too few translations were used to tell anything";
}

}  // namespace
