/*
 * Checks the lookups that turn a file name, an id or a label into a system or a user-defined
 * emulator, along with the folders and labels that go with it. The extension, label and folder
 * tests are plain tables of input and expected result. The tests of the built-in table first
 * create a TempRoot and then call loadBuiltinSystems, because the paths it fills in lie beneath
 * that root. Several tests work on process-wide lists, so the CustomEmulators fixture and the
 * language test clean up what they put there.
 */
#include "library/systems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "data/builtin_texts.h"
#include "library/catalogue.h"
#include "runtime/settings.h"
#include "tests/test_support.h"
#include "ui/lang.h"

namespace {

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return toupper(c); });
    return s;
}

// The meaning of both fields depends on the table: ext is a bare extension in kEveryExtension but
// a whole file name elsewhere, and id is a system id or, in the CustomEmulators tests, an index
// into customEmulators. An id of -1 means no match.
struct ExtCase {
    const char* ext;
    int id;
};

// Every extension of every system's table.
const ExtCase kEveryExtension[] = {
    {"smc", 8},  {"fig", 8},  {"sfc", 8},  {"gd3", 8},  {"gd7", 8},  {"dx2", 8},
    {"bsx", 8},  {"swc", 8},  {"gen", 10}, {"md", 10},  {"smd", 10}, {"32x", 10},
    {"sms", 12}, {"rom", 12}, {"gg", 12},  {"sg", 12},  {"nes", 7},  {"fds", 7},
    {"unf", 7},  {"unif", 7}, {"gba", 11}, {"agb", 11}, {"gbz", 11}, {"pbp", 14},
    {"iso", 14}, {"cue", 14}, {"gb", 9},   {"gbc", 9},  {"pce", 13},
};

TEST(Systems, EveryExtensionInBothCasesFindsItsSystem) {
    for (const ExtCase& c : kEveryExtension) {
        std::string lower = std::string("game.") + c.ext;
        EXPECT_EQ(c.id, systemTypeOfFile(lower.c_str())) << lower;
        std::string up = "GAME." + upper(c.ext);
        EXPECT_EQ(c.id, systemTypeOfFile(up.c_str())) << up;
        // Only the first letter of the extension is raised, so "gbc" becomes "Game.Gbc". For "32x"
        // toupper leaves the digit alone and the extension stays in lower case.
        std::string mixed = std::string("Game.") + (char)toupper(c.ext[0]) + (c.ext + 1);
        EXPECT_EQ(c.id, systemTypeOfFile(mixed.c_str())) << mixed;
    }
}

TEST(Systems, ExtensionsMatchByPrefixAndLastDotOnly) {
    // "gbax" starts with both "gb" (9) and "gba" (11) and must give 11, so the shorter entry may
    // not win. The prefix rule runs one way only: "pc" is shorter than the table's "pce" and finds
    // nothing.
    const ExtCase cases[] = {
        {"game.gbax", 11},  // longer extensions match their prefix
        {"game.mdx", 10},
        {"game.sgx", 12},
        {"a.b.nes", 7},  // only the text after the last
                         // dot counts
        {"archive.nes.zip", -1},
        {"game.zip", -1},
        {"noextension", -1},
        {"", -1},
        {"game.", -1},
        {"game.g", -1},
        {"game.txt", -1},
        {".nes", 7},
        {"game.pc", -1},
    };
    for (const ExtCase& c : cases) EXPECT_EQ(c.id, systemTypeOfFile(c.ext)) << c.ext;
    EXPECT_EQ(-1, systemTypeOfFile(nullptr));
}

struct LabelCase {
    int type;
    const char* label;  // null: no label
};

TEST(Systems, LabelsOfWindowTypes) {
    const LabelCase cases[] = {
        {1, "RETROGAME"},  {2, "FAVORITE"},     {3, "GAME"},      {4, "FILE"},
        {5, "ARCADE"},     {6, "NEOGEO"},       {7, "FC"},        {8, "SFC"},
        {9, "GB"},         {10, "MD"},          {11, "GBA"},      {12, "SMS"},
        {13, "PCE"},       {14, "PS"},          {15, "OTHER"},    {16, "SETTING"},
        {17, "GAME INFO"}, {18, "DEVICE INFO"}, {19, "PLAYLIST"}, {21, "ADC INFO"},
        {0, nullptr},      {20, nullptr},       {22, nullptr},    {23, nullptr},
        {24, nullptr},     {27, nullptr},       {28, nullptr},    {-1, nullptr},
    };
    for (const LabelCase& c : cases) {
        const char* got = systemLabel(c.type);
        // A type without a label gives a null pointer, so the result has to be tested before it is
        // used as text.
        if (c.label)
            EXPECT_STREQ(c.label, got) << c.type;
        else
            EXPECT_EQ(nullptr, got) << c.type;
    }
}

TEST(Systems, FoldersOfSystemIds) {
    struct FolderCase {
        int id;
        const char* rom;
        const char* img;
    };
    // The folder does not always follow the label: id 12 is labelled "SMS" but lives in "MS". The
    // folders of 12 end in a slash and those of 14 do not, so the two forms must not be mixed up
    // when a file name is appended.
    const FolderCase cases[] = {
        {5, "/mnt/SDCARD/Roms/ARCADE/", "/mnt/SDCARD/Imgs/ARCADE/"},
        {12, "/mnt/SDCARD/Roms/MS/", "/mnt/SDCARD/Imgs/MS/"},
        {14, "/mnt/SDCARD/Roms/PS", "/mnt/SDCARD/Imgs/PS"},
        {15, "/mnt/SDCARD/Roms/OTHER", ""},
    };
    for (const FolderCase& c : cases) {
        EXPECT_STREQ(c.rom, romDirOfSystem(c.id)) << c.id;
        EXPECT_STREQ(c.img, imgDirOfSystem(c.id)) << c.id;
    }
    // 4 and 16 lie directly outside the ids 5 and 15 that have a folder above.
    for (int id : {-1, 0, 4, 16, 24, 27}) {
        EXPECT_EQ(nullptr, romDirOfSystem(id)) << id;
        EXPECT_EQ(nullptr, imgDirOfSystem(id)) << id;
    }
}

TEST(Systems, BuiltinTableHoldsTheTenSystemsInIdOrderUnderTheRoot) {
    TempRoot root;
    loadBuiltinSystems();
    loadBuiltinSystems();  // a second load replaces, never appends
    // This has to stop the test on failure, since the loop below indexes ten entries.
    ASSERT_EQ(10u, builtinSystems.size());
    struct Row {
        const char* label;
        const char* folder;
        int useswap, shortname, hidebios;
    };
    // Row i describes system id i + 5, from ARCADE at 5 to PS at 14, so the order of the rows is
    // part of the check.
    const Row rows[] = {
        {"ARCADE", "ARCADE/", 1, 1, 0}, {"NEOGEO", "NEOGEO/", 1, 1, 0}, {"FC", "FC/", 0, 0, 0},
        {"SFC", "SFC/", 0, 0, 1},       {"GB", "GB/", 0, 0, 1},         {"MD", "MD/", 0, 0, 1},
        {"GBA", "GBA/", 0, 0, 1},       {"SMS", "MS/", 0, 0, 1},        {"PCE", "PCE/", 0, 0, 1},
        {"PS", "PS", 1, 0, 0},
    };
    for (int i = 0; i < 10; i++) {
        const EmuInfo& e = builtinSystems[i];
        EXPECT_EQ(rows[i].label, e.label) << i;
        // The table stores paths with the root already in front, unlike romDirOfSystem, which
        // returns the bare console path.
        EXPECT_EQ(root.at(std::string("/mnt/SDCARD/Roms/") + rows[i].folder), e.rompath) << i;
        EXPECT_EQ(root.at(std::string("/mnt/SDCARD/Imgs/") + rows[i].folder), e.imgpath) << i;
        EXPECT_EQ(rows[i].useswap, e.useswap) << i;
        EXPECT_EQ(rows[i].shortname, e.shortname) << i;
        EXPECT_EQ(rows[i].hidebios, e.hidebios) << i;
        EXPECT_TRUE(e.icon.empty() && e.iconsel.empty() && e.launch.empty() && e.gamelist.empty() &&
                    e.extlist.empty())
            << i;
    }
}

// The table keeps the labels of the language current at start-up; systemLabel follows a change.
TEST(Systems, LanguageChangeRelabelsWindowTypesButNotTheTable) {
    TempRoot root;
    set_language_file("");
    loadBuiltinSystems();
    LangEntry german;
    german.file = "de.lang";
    // Each text gets the prefix "de ", so a label shows which language it came from: "SMS" turns
    // into "de SMS".
    for (int i = 0; i < kLangStringCount; i++)
        german.strings.push_back(std::string("de ") + builtinTexts[i]);
    // The entry has to be in the list before set_language_file asks for it by file name.
    languages.push_back(german);
    set_language_file("de.lang");
    EXPECT_STREQ("de SMS", systemLabel(12));
    EXPECT_STREQ("de RETROGAME", systemLabel(1));
    // The table starts at id 5, so id 12 is at index 7.
    EXPECT_EQ("SMS", builtinSystems[12 - 5].label);
    languages.clear();
    set_language_file("");
}

// Gives each test an empty customEmulators list. The first swap parks the existing entries in
// saved, and the second puts them back and leaves the test's own entries to be destroyed with the
// fixture.
class CustomEmulators : public ::testing::Test {
  protected:
    void SetUp() override { saved.swap(customEmulators); }
    void TearDown() override { saved.swap(customEmulators); }
    void add(const char* label, std::vector<std::string> exts) {
        EmuInfo e;
        e.label = label;
        e.extlist = exts;
        customEmulators.push_back(e);
    }
    std::vector<EmuInfo> saved;
};

TEST_F(CustomEmulators, FirstEmulatorWhoseTokenPrefixesTheExtensionWins) {
    add("Alpha", {"gb"});
    add("Beta", {"agb", "gb", "nes"});
    add("Gamma", {".zip", ""});
    // "x.gbc" fits the token "gb" of both Alpha and Beta and goes to Alpha, which was added first.
    // "x.agb" does not begin with "gb", so Alpha passes it by and Beta, at index 1, takes it.
    const ExtCase cases[] = {
        {"x.gbc", 0},    {"x.GB", 0},   {"x.agb", 1},  {"x.NES", 1},
        {"a.b.nesx", 1}, {"x.zip", -1},  // a token written with its dot never matches
        {"x", -1},       {"x.", -1},    {"x.sfc", -1}, {"gb", -1},
    };
    for (const ExtCase& c : cases) EXPECT_EQ(c.id, findCustomEmulator(c.ext)) << c.ext;
    EXPECT_EQ(-1, findCustomEmulator(nullptr));
}

TEST_F(CustomEmulators, NoneLoadedClaimsNothing) {
    EXPECT_EQ(-1, findCustomEmulator("x.gba"));
}

TEST_F(CustomEmulators, FindByLabelPrefix) {
    add("MAME", {});
    add("MAME Plus", {});
    add("Pico", {});
    // Here the text searched for must be a prefix of the label, the reverse of the extension rule.
    // "MAME" fits entries 0 and 1 and the first wins, while "MAME Plus Extra" is longer than each
    // label and finds nothing.
    EXPECT_EQ(0, findEmuByLabel(customEmulators, "MAME"));
    EXPECT_EQ(0, findEmuByLabel(customEmulators, "MA"));
    EXPECT_EQ(2, findEmuByLabel(customEmulators, "Pico"));
    EXPECT_EQ(0, findEmuByLabel(customEmulators, ""));
    EXPECT_EQ(-1, findEmuByLabel(customEmulators, "MAME Plus Extra"));
    EXPECT_EQ(-1, findEmuByLabel(customEmulators, nullptr));
}

}  // namespace
