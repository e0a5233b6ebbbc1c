/*
 * Writes small config.json files under a temporary card root, loads them as emulators, apps or
 * themes, and checks which entries are accepted and how their fields come out. Scanning tests go
 * through the fixture's helpers, which write an entry and run a loader with its output captured.
 * Tests of order and replacement skip the folder scan and hand parsed cJSON objects to
 * parseEmuConfig and parseAppConfig, and the lookup tests work on lists filled by hand. Paths are
 * given as /mnt/SDCARD/..., and root.at turns them into the form expected in emulator and app
 * fields.
 */
#include "library/catalogue.h"

#include <SDL/SDL_ttf.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "library/romdb.h"
#include "tests/test_support.h"
#include "ui/skin.h"

namespace {

// GoogleTest builds a new fixture object for each test, so root starts empty and nothing a test
// writes reaches the next one.
class CatalogueTest : public ::testing::Test {
  protected:
    void emu(const std::string& entry, const std::string& json) {
        root.write("/mnt/SDCARD/Emus/" + entry + "/config.json", json);
    }
    void app(const std::string& entry, const std::string& json) {
        root.write("/mnt/SDCARD/Apps/" + entry + "/config.json", json);
    }
    void theme(const std::string& entry, const std::string& json) {
        root.write("/mnt/SDCARD/Themes/" + entry + "/config.json", json);
    }
    // Runs the loader inside captured, so its log lines come back as text instead of mixing with
    // the test report. The text is passed on when out is given; a test that needs just the list
    // leaves it null.
    std::vector<EmuInfo> emus(std::string* out = nullptr) {
        std::vector<EmuInfo> list;
        std::string o = captured([&] { loadEmus(list, "/mnt/SDCARD/Emus"); });
        if (out) *out = o;
        return list;
    }
    std::vector<AppInfo> appList(std::string* out = nullptr) {
        std::vector<AppInfo> list;
        std::string o = captured([&] { loadApps(list, "/mnt/SDCARD/Apps"); });
        if (out) *out = o;
        return list;
    }
    std::vector<ThemeInfo> themeList(std::string* out = nullptr) {
        std::vector<ThemeInfo> list;
        std::string o = captured([&] { loadThemes(list, "/mnt/SDCARD/Themes"); });
        if (out) *out = o;
        return list;
    }
    // The loaders are called with plain /mnt/SDCARD paths and still find what was written through
    // this object, so it has to be alive while they run.
    TempRoot root;
};

// Writes one emulator config of the given keys (each "key": value text).
std::string object(const std::vector<std::string>& pairs) {
    std::string s = "{";
    // The comma goes before every pair but the first, so two pairs give {a,b} and an empty vector
    // gives {}.
    for (size_t i = 0; i < pairs.size(); i++) s += (i ? "," : "") + pairs[i];
    return s + "}";
}

// Label, icon and launch are required. Beyond those, an entry needs rompath and imgpath together,
// or a gamelist that is a string, even an empty one. So rompath alone fails, but rompath with an
// empty gamelist passes. Keys match in any letter case.
TEST_F(CatalogueTest, AnEmulatorNeedsItsKeysAndARomFolderWithImagesOrAGamelist) {
    // Three pairs in one string: object puts a comma after the whole of it, so each case adds just
    // the keys it is about.
    const std::string base = R"("label":"E","icon":"i.png","launch":"run.sh")";
    const struct {
        std::string json;
        bool accepted;
    } cases[] = {
        {object({base, R"("rompath":"/r","imgpath":"/i")"}), true},
        {object({base, R"("rompath":"/r")"}), false},
        {object({base, R"("imgpath":"/i")"}), false},
        {object({base, R"("gamelist":"g.xml")"}), true},
        {object({base, R"("gamelist":"")"}), true},
        {object({base, R"("rompath":"/r","gamelist":"")"}), true},
        {object({base, R"("gamelist":7)"}), false},  // not a string: absent
        {object({R"("icon":"i.png","launch":"run.sh","rompath":"/r","imgpath":"/i")"}), false},
        {object({R"("label":"E","launch":"run.sh","rompath":"/r","imgpath":"/i")"}), false},
        {object({R"("label":"E","icon":"i.png","rompath":"/r","imgpath":"/i")"}), false},
        {object({R"("LABEL":"E","Icon":"i.png","LAUNCH":"run.sh","RomPath":"/r","IMGPATH":"/i")"}),
         true},
        {object({base, R"("rompath":"../../Roms/E","imgpath":"../../Imgs/E")"}), true},
        {object({R"("label":"E","icon":"../../x.png","launch":"run.sh","gamelist":"")"}), true},
        {"not json at all", false},
        {"[1,2]", false},
    };
    for (const auto& c : cases) {
        // A root per case keeps an accepted entry from being counted again in the next case, where
        // the expected size is 0 or 1.
        TempRoot fresh;
        fresh.write("/mnt/SDCARD/Emus/E/config.json", c.json);
        std::vector<EmuInfo> list;
        captured([&] { loadEmus(list, "/mnt/SDCARD/Emus"); });
        EXPECT_EQ(c.accepted ? 1u : 0u, list.size()) << c.json;
    }
}

TEST_F(CatalogueTest, EmulatorFieldsAreResolvedInsideTheirFolderAndRooted) {
    // The parentheses pick the fill constructor, 140 times the letter r; braces would make a
    // two-character string.
    std::string longName(140, 'r');
    emu("Pico", R"({"label":"Pico","icon":"icon.png","iconsel":"","launch":"launch.sh",
        "rompath":"/mnt/SDCARD/Roms/PICO","imgpath":")" +
                    longName + R"(",
        "gamelist":"list/gamelist.xml","extlist":"p8||png|","shortname":1,"hidebios":1})");
    std::string out;
    std::vector<EmuInfo> list = emus(&out);
    ASSERT_EQ(1u, list.size());
    const EmuInfo& e = list[0];
    // The trailing slash stays in the result, so a file name can be appended directly to form the
    // expected path.
    std::string folder = root.at("/mnt/SDCARD/Emus/Pico/");
    EXPECT_EQ("Pico", e.label);
    EXPECT_EQ(folder + "icon.png", e.icon);
    EXPECT_EQ(e.icon, e.iconsel);  // an empty iconsel is the icon
    EXPECT_EQ(folder + "launch.sh", e.launch);
    // An absolute path is not joined to the emulator's folder; it is just moved under the root.
    // The relative ones around it get the folder in front.
    EXPECT_EQ(root.at("/mnt/SDCARD/Roms/PICO"), e.rompath);
    EXPECT_EQ(folder + longName, e.imgpath);  // kept whole, however long
    EXPECT_EQ(folder + "list/gamelist.xml", e.gamelist);
    // Splitting p8||png| at the bars gives p8, an empty piece, png and another empty piece; the
    // empty ones are dropped.
    EXPECT_EQ((std::vector<std::string>{"p8", "png"}), e.extlist);
    // The config has no useswap key, so this 1 is the default, unlike the two flags below, which
    // the config sets.
    EXPECT_EQ(1, e.useswap);
    EXPECT_EQ(1, e.shortname);
    EXPECT_EQ(1, e.hidebios);
    EXPECT_NE(std::string::npos, out.find("add Pico run(" + e.launch + "), rom(" + e.rompath))
        << out;
}

// A value that is no JSON number leaves the default, 1 for useswap and 0 for hidebios, which is
// why true, null and the string "1" all give 1, 0. A number loses its fraction first and then
// counts as set when it is not zero: 0.5 and -0.5 become 0, while 2.7 becomes 2 and so 1. Numbers
// far beyond the range of int, such as 1e300, count as set too.
TEST_F(CatalogueTest, OnlyNumbersSetFlags) {
    const struct {
        const char* value;
        int useswap, hidebios;
    } cases[] = {
        {"true", 1, 0},  {"false", 1, 0},  {"0", 0, 0},      {"0.5", 0, 0},  {"1", 1, 1},
        {"2.7", 1, 1},   {"-1", 1, 1},     {"\"1\"", 1, 0},  {"null", 1, 0}, {"-0.5", 0, 0},
        {"1e300", 1, 1}, {"-1e300", 1, 1}, {"1e-300", 0, 0},
    };
    for (const auto& c : cases) {
        TempRoot fresh;
        // The value is pasted in as raw JSON text, for both flags at once, so its type in the file
        // is exactly what the table spells. Their different defaults tell an ignored value from a
        // zero.
        fresh.write(
            "/mnt/SDCARD/Emus/E/config.json",
            std::string(R"({"label":"E","icon":"i","launch":"l","gamelist":"","useswap":)") +
                c.value + R"(,"hidebios":)" + c.value + "}");
        std::vector<EmuInfo> list;
        captured([&] { loadEmus(list, "/mnt/SDCARD/Emus"); });
        ASSERT_EQ(1u, list.size()) << c.value;
        EXPECT_EQ(c.useswap, list[0].useswap) << c.value;
        EXPECT_EQ(c.hidebios, list[0].hidebios) << c.value;
        // The config never names shortname, so it must stay 0 whatever the other two flags hold.
        EXPECT_EQ(0, list[0].shortname) << c.value;
    }
}

// Entries a and c share /l/run.sh. Reading c takes a out and then adds c, so b moves up to index 0
// and two entries remain.
TEST_F(CatalogueTest, ALaterEmulatorWithTheSameLaunchPathReplacesTheEarlier) {
    std::vector<EmuInfo> list;
    const char* const configs[] = {
        R"({"gamelist":"","icon":"i","label":"a","launch":"/l/run.sh"})",
        R"({"gamelist":"","icon":"i","label":"b","launch":"/l/other.sh"})",
        R"({"gamelist":"","icon":"i","label":"c","launch":"/l/run.sh"})",
    };
    std::string out;
    for (const char* c : configs) {
        cJSON* json = cJSON_Parse(c);
        out += captured([&] { parseEmuConfig(list, "/mnt/SDCARD/Emus", "x", json); });
        // The test owns the parsed tree and frees it after each call, before the list is checked,
        // so an entry must hold its own copies of the strings.
        cJSON_Delete(json);
    }
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("b", list[0].label);
    EXPECT_EQ("c", list[1].label);
    // The log names the launch path after rooting, so the comparison of entries is seen to work on
    // resolved paths.
    EXPECT_NE(std::string::npos, out.find("remove app " + root.at("/l/run.sh") + "\n")) << out;
}

// The sort by label must be stable: b with /b1, a, b with /b2 becomes a, /b1, /b2. The two b
// entries have different launch paths, so neither replaces the other and both stay.
TEST_F(CatalogueTest, LabelsBAThenBAreOrderedAFirstThenTheBsInReadingOrder) {
    std::vector<EmuInfo> list;
    const char* const labels[] = {"b", "a", "b"};
    const char* const launches[] = {"/b1", "/a", "/b2"};
    for (int i = 0; i < 3; i++) {
        cJSON* json = cJSON_Parse((std::string(R"({"gamelist":"","icon":"i","label":")") +
                                   labels[i] + R"(","launch":")" + launches[i] + R"("})")
                                      .c_str());
        captured([&] { parseEmuConfig(list, "/mnt/SDCARD/Emus", "x", json); });
        cJSON_Delete(json);
    }
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("a", list[0].label);
    EXPECT_EQ(root.at("/b1"), list[1].launch);
    EXPECT_EQ(root.at("/b2"), list[2].launch);
}

// Apps are not sorted: Two comes before Three, although the alphabet would turn them round. Three
// shares its launch path with One, so One goes and Three is added at the end. NoIcon lacks a
// required key and is refused, which leaves two entries out of four.
TEST_F(CatalogueTest, AppsKeepDirectoryOrderAndALaterSameLaunchReplaces) {
    std::vector<AppInfo> list;
    const char* const configs[] = {
        R"({"label":"One","icon":"one.png","launch":"/apps/run.sh","description":"first"})",
        R"({"label":"Two","icon":"two.png","iconsel":"","launch":"two.sh"})",
        R"({"label":"Three","icon":"/x/three.png","launch":"/apps/run.sh"})",
        R"({"label":"NoIcon","launch":"x.sh"})",
    };
    for (int i = 0; i < 4; i++) {
        cJSON* json = cJSON_Parse(configs[i]);
        captured([&] {
            // The entry name becomes the app's folder, so the second config, which is e1, resolves
            // two.sh to /mnt/SDCARD/Apps/e1/two.sh under the root.
            parseAppConfig(list, "/mnt/SDCARD/Apps", ("e" + std::to_string(i)).c_str(), json);
        });
        cJSON_Delete(json);
    }
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("Two", list[0].label);
    EXPECT_EQ(root.at("/mnt/SDCARD/Apps/e1/"), list[0].iconsel);  // an empty iconsel: the folder
    EXPECT_EQ(root.at("/mnt/SDCARD/Apps/e1/two.sh"), list[0].launch);
    EXPECT_EQ("Three", list[1].label);
    EXPECT_EQ(root.at("/x/three.png"), list[1].icon);
    // A missing iconsel falls back to the icon, whereas the empty one above is joined like any
    // other name and yields the bare folder.
    EXPECT_EQ(list[1].icon, list[1].iconsel);
    // One had the description "first". The replacement is a new entry and takes over nothing from
    // the one it removes.
    EXPECT_EQ("", list[1].description);
    // The lookup takes a whole command line, so arguments after the launch path do not prevent the
    // match.
    EXPECT_EQ(1, findAppIdx(list, root.at("/apps/run.sh --arg").c_str()));
    EXPECT_EQ(-1, findAppIdx(list, "/apps/other"));
    EXPECT_EQ(-1, findAppIdx(list, nullptr));
}

TEST_F(CatalogueTest, TheScannerSkipsDotFoldersPlainFilesAndFoldersWithoutConfig) {
    app("Good", R"({"label":"Good","icon":"i","launch":"l"})");
    app(".Hidden", R"({"label":"Hidden","icon":"i","launch":"h"})");
    root.mkdir("/mnt/SDCARD/Apps/Empty");
    root.write("/mnt/SDCARD/Apps/loose.txt", "x");
    app("Broken", "{\"label\": ");
    // This file holds valid JSON, 200000 spaces and then {}, so it is refused for its size. An
    // empty object would give no entry either, which is why the "load ... fail" line is checked
    // below and not just the list.
    root.write("/mnt/SDCARD/Apps/Huge/config.json", std::string(200000, ' ') + "{}");
    std::string out;
    std::vector<AppInfo> list = appList(&out);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Good", list[0].label);
    EXPECT_NE(std::string::npos, out.find("open /mnt/SDCARD/Apps\n")) << out;
    // Log lines carry the path as it was passed in, without the temporary root. A plain file is
    // tried like a folder, so loose.txt fails at the same stat step.
    EXPECT_NE(std::string::npos, out.find("stat /mnt/SDCARD/Apps/Empty/config.json fail\n")) << out;
    EXPECT_NE(std::string::npos, out.find("stat /mnt/SDCARD/Apps/loose.txt/config.json fail\n"));
    EXPECT_NE(std::string::npos, out.find("load /mnt/SDCARD/Apps/Huge/config.json fail\n")) << out;
    // A dot folder leaves no trace in the log, which shows it is passed over before its config is
    // looked at.
    EXPECT_EQ(std::string::npos, out.find("Hidden")) << out;
    // A missing folder is an empty list.
    std::vector<EmuInfo> none = emus();
    EXPECT_TRUE(none.empty());
}

// A theme needs a name, so NoName is dropped, and .Secret is skipped for its dot. Any size or
// colour that cannot be used leaves the default in place and does not cost the theme its entry.
TEST_F(CatalogueTest, ThemesTakeTheirNameFontsSizesAndColours) {
    theme(
        "Dark",
        R"({"name":"Dark","font":"dark.ttf","fontsize":{"title":22.9,"list":"big","statbar":1e300},
        "fontcolor":{"title":"#ff8000","list":"ff8000","popup":"#fff","highlight":"#ff8000aa",
        "subtext":"#zz8000","statbar":12}})");
    theme("NoName", R"({"font":"x.ttf"})");
    theme(".Secret", R"({"name":"Secret"})");
    std::string out;
    std::vector<ThemeInfo> list = themeList(&out);
    ASSERT_EQ(1u, list.size()) << out;
    // Expected fallbacks are read from setDefaultTheme, not written out, so a change of the
    // defaults does not break this test.
    ThemeInfo def;
    setDefaultTheme(def);
    const ThemeInfo& t = list[0];
    EXPECT_EQ("Dark", t.name);
    // Unlike an emulator's paths, a theme's folder is stored without the temporary root, and its
    // closing slash is part of the value. The lookups below depend on that: the same path without
    // the slash finds nothing.
    EXPECT_EQ("/mnt/SDCARD/Themes/Dark/", t.dir);
    EXPECT_EQ("dark.ttf", t.font);
    EXPECT_EQ(def.fontascii, t.fontascii);
    // Fractions are cut, not rounded: 22.9 gives 22.
    EXPECT_EQ(22, t.titleSize);
    EXPECT_EQ(def.listSize, t.listSize);
    EXPECT_EQ(def.statbarSize, t.statbarSize);  // no size has that many points
    // Leaves alpha out of the comparison; the two extra digits of #ff8000aa are ignored as well.
    auto rgb = [](SDL_Color c) { return std::vector<int>{c.r, c.g, c.b}; };
    EXPECT_EQ((std::vector<int>{255, 128, 0}), rgb(t.title));
    EXPECT_EQ(rgb(def.list), rgb(t.list));
    EXPECT_EQ(rgb(def.popup), rgb(t.popup));
    EXPECT_EQ((std::vector<int>{255, 128, 0}), rgb(t.highlight));
    // The pair zz has no hex digit and reads as 0, but the colour is still taken, as it has its
    // hash and enough characters.
    EXPECT_EQ((std::vector<int>{0, 128, 0}), rgb(t.subtext));
    EXPECT_EQ(rgb(def.statbar), rgb(t.statbar));
    EXPECT_NE(std::string::npos, out.find("push theme item Dark\n"));
    EXPECT_EQ(&list[0], findThemeByDir(list, "/mnt/SDCARD/Themes/Dark/"));
    EXPECT_EQ(nullptr, findThemeByDir(list, "/mnt/SDCARD/Themes/Dark"));
    EXPECT_EQ(nullptr, findThemeByDir(list, nullptr));
}

TEST_F(CatalogueTest, ThemeFontsNamedFromTheThemeFolderUpwardsAreTakenAndOpen) {
    ensureSdl();
    // Shared sits beside the theme folder and gets no config here, so it must not turn up as a
    // theme in the list below.
    installFonts(root.at("/mnt/SDCARD/Themes/Shared"));
    theme("Odd", R"({"name":"Odd","font":"../Shared/HYZhengYuan-95W.ttf",
                     "fontascii":"x/../../Shared/BPreplayBold.otf"})");
    std::vector<ThemeInfo> list = themeList();
    ASSERT_EQ(1u, list.size());
    const ThemeInfo& odd = list[0];
    // Font names are kept as written and are joined to the theme's folder when the font is opened,
    // not while the config is read.
    EXPECT_EQ("../Shared/HYZhengYuan-95W.ttf", odd.font);
    EXPECT_EQ("x/../../Shared/BPreplayBold.otf", odd.fontascii);
    // No built-in font is installed: only the theme's own path can open.
    TTF_Font* font = nullptr;
    std::string out = captured(
        [&] { font = openThemeFont(odd.dir, odd.font, kDefaultThemeDir, "none.ttf", 16); });
    EXPECT_NE(nullptr, font) << out;
    // The text would appear if the first path had failed and the fallback been tried, so its
    // absence ties the opened font to the theme's own path.
    EXPECT_EQ(std::string::npos, out.find("fail, try open")) << out;
    if (font) TTF_CloseFont(font);
}

// From Emus/pico/, two steps up lead to the card's top folder, so ../../Roms/PICO names
// /mnt/SDCARD/Roms/PICO. The stored path keeps the dots, and the scan at the end shows that it
// still leads to the game.
TEST_F(CatalogueTest, EmulatorFoldersNamedFromTheEmulatorFolderUpwardsAreTakenAndScanned) {
    emu("pico", R"({"label":"PICO-8","icon":"../../Icons/pico.png","launch":"launch.sh",
                    "rompath":"../../Roms/PICO","imgpath":"../../Imgs/PICO","extlist":"p8"})");
    root.write("/mnt/SDCARD/Roms/PICO/celeste.p8", "cart");
    std::vector<EmuInfo> list = emus();
    ASSERT_EQ(1u, list.size());
    const EmuInfo& e = list[0];
    std::string folder = root.at("/mnt/SDCARD/Emus/pico/");
    EXPECT_EQ(folder + "../../Roms/PICO", e.rompath);
    EXPECT_EQ(folder + "../../Imgs/PICO", e.imgpath);
    EXPECT_EQ(folder + "../../Icons/pico.png", e.icon);
    sqlite3* db = nullptr;
    // The database path lies in the very folder that is scanned. The extension list holds just p8,
    // so the expected count of 1 is celeste.p8 alone.
    ASSERT_EQ(SQLITE_OK, openRomDb(root.at("/mnt/SDCARD/Roms/PICO/PICO_cache7.db"), &db));
    int rows = 0;
    std::string out = captured([&] { rows = readFromFS(e, "PICO", db); });
    sqlite3_close(db);
    EXPECT_EQ(1, rows) << "the game in the folder the path leads to\n" << out;
}

// Each path of an emulator's or an app's configuration may climb out of its folder: it is kept
// as joined, and the entry stays.
TEST_F(CatalogueTest, EveryPathOfAnEmulatorOrAnAppMayNameItsFileFromItsFolderUpwards) {
    const std::string climbing = "../../Shared/x";
    // Pairs a JSON key with a pointer to the member it fills, so one loop can check all six paths
    // and a failure names its key.
    const struct {
        const char* key;
        std::string EmuInfo::*field;
    } emuKeys[] = {
        {"icon", &EmuInfo::icon},       {"iconsel", &EmuInfo::iconsel},
        {"launch", &EmuInfo::launch},   {"rompath", &EmuInfo::rompath},
        {"imgpath", &EmuInfo::imgpath}, {"gamelist", &EmuInfo::gamelist},
    };
    for (const auto& k : emuKeys) {
        TempRoot fresh;
        // All keys are present from the start because cJSON_ReplaceItemInObject changes an
        // existing item and adds none. The tree takes over the new string item, so the single
        // cJSON_Delete frees both.
        cJSON* json = cJSON_Parse(R"({"label":"E","icon":"i.png","iconsel":"s.png",
            "launch":"run.sh","rompath":"/r","imgpath":"/i","gamelist":"g.xml"})");
        cJSON_ReplaceItemInObject(json, k.key, cJSON_CreateString(climbing.c_str()));
        std::vector<EmuInfo> list;
        captured([&] { parseEmuConfig(list, "/mnt/SDCARD/Emus", "E", json); });
        cJSON_Delete(json);
        ASSERT_EQ(1u, list.size()) << k.key;
        // Nothing was written under this root, so the entry is accepted without its files being
        // there. The expected value is a plain join with the dots left in.
        EXPECT_EQ(fresh.at("/mnt/SDCARD/Emus/E/") + climbing, list[0].*k.field) << k.key;
    }
    const struct {
        const char* key;
        std::string AppInfo::*field;
    } appKeys[] = {
        {"icon", &AppInfo::icon},
        {"iconsel", &AppInfo::iconsel},
        {"launch", &AppInfo::launch},
    };
    for (const auto& k : appKeys) {
        TempRoot fresh;
        cJSON* json = cJSON_Parse(R"({"label":"A","icon":"i.png","iconsel":"s.png",
            "launch":"run.sh"})");
        cJSON_ReplaceItemInObject(json, k.key, cJSON_CreateString(climbing.c_str()));
        std::vector<AppInfo> list;
        captured([&] { parseAppConfig(list, "/mnt/SDCARD/Apps", "A", json); });
        cJSON_Delete(json);
        ASSERT_EQ(1u, list.size()) << k.key;
        EXPECT_EQ(fresh.at("/mnt/SDCARD/Apps/A/") + climbing, list[0].*k.field) << k.key;
    }
}

// A colour needs a hash and at least six more characters; what follows them is ignored. Each pair
// is read by itself, so #0f0g00 gives 15, then 0 because reading stops at g, then 0. In #+f8000
// the plus is no digit and no sign, so red is 0 and not 15.
TEST_F(CatalogueTest, HexColoursNeedAHashAndSixDigits) {
    const struct {
        const char* text;
        int taken;
        int r, g, b;
    } cases[] = {
        {"#ff8000", 1, 255, 128, 0},
        {"#FF8000", 1, 255, 128, 0},
        {"#ff8000aa", 1, 255, 128, 0},
        {"#0f0g00", 1, 15, 0, 0},  // reading a pair stops at its first non-digit
        {"#+f8000", 1, 0, 128, 0},
        {"ff8000", 0, 1, 2, 3},
        {"ff80000", 0, 1, 2, 3},  // long enough, but no hash
        {"#ff800", 0, 1, 2, 3},   // one digit short
        {"#fff", 0, 1, 2, 3},
        {"", 0, 1, 2, 3},
    };
    for (const auto& c : cases) {
        // 1, 2, 3 serves as a marker: a refused text must leave the colour as it was, so these
        // numbers come back in the rows where taken is 0.
        SDL_Color colour = {1, 2, 3, 0};
        EXPECT_EQ(c.taken, parseHexColor(c.text, &colour)) << c.text;
        EXPECT_EQ(c.r, colour.r) << c.text;
        EXPECT_EQ(c.g, colour.g) << c.text;
        EXPECT_EQ(c.b, colour.b) << c.text;
    }
    SDL_Color colour = {1, 2, 3, 0};
    EXPECT_EQ(0, parseHexColor(nullptr, &colour));
}

TEST_F(CatalogueTest, LookupsByLaunchPathAndLabelPrefix) {
    // These entries are filled in by hand, so the launch paths carry no root and are compared just
    // as they stand here.
    std::vector<EmuInfo> list(3);
    list[0].label = "MAME";
    list[0].launch = "/emus/mame/run.sh";
    list[1].label = "MAME Plus";
    list[1].launch = "/emus/mameplus/run.sh";
    list[2].label = "Pico";
    list[2].launch = "/emus/pico/run.sh";
    std::string out =
        captured([&] { EXPECT_EQ(2, findEmuIdx(list, "/emus/pico/run.sh /roms/x.p8")); });
    EXPECT_NE(std::string::npos,
              out.find("findEmuIdx /emus/mame/run.sh vs /emus/pico/run.sh /roms/x.p8\n"));
    captured([&] {
        EXPECT_EQ(-1, findEmuIdx(list, "/emus/other"));
        EXPECT_EQ(-1, findEmuIdx(list, nullptr));
    });
    // A label matches when it begins with the text, and the first such entry wins. MA fits both
    // MAME labels and gives 0, MAME P is longer than the label MAME and gives 1, and an empty text
    // fits the first entry.
    EXPECT_EQ(0, findEmuByLabel(list, "MA"));
    EXPECT_EQ(1, findEmuByLabel(list, "MAME P"));
    EXPECT_EQ(0, findEmuByLabel(list, ""));
    EXPECT_EQ(-1, findEmuByLabel(list, "Zed"));
    EXPECT_EQ(0, removeEmuByLaunch(list, "/emus/mame/run.sh"));
    // The entry went with the first call, so the same path is now unknown and the list keeps its
    // two others.
    EXPECT_EQ(-1, removeEmuByLaunch(list, "/emus/mame/run.sh"));
    EXPECT_EQ(2u, list.size());
}

TEST_F(CatalogueTest, TheBuiltinAppsAreAFacilityOnly) {
    // One entry is already there, so the three built-in ones must follow it at 1 to 3, and the
    // result 4 equals the length of the list afterwards.
    std::vector<AppInfo> list(1);
    EXPECT_EQ(4, addBuiltinApps(list));
    EXPECT_EQ("opentyrian", list[1].label);
    EXPECT_EQ("cdogs", list[2].label);
    EXPECT_EQ("digger", list[3].label);
    // A find result of 0 means the launch path starts with this folder; any other position would
    // fail.
    for (int i = 1; i < 4; i++) EXPECT_EQ(0u, list[i].launch.find("/usr/quorin/apps/")) << i;
}

}  // namespace
