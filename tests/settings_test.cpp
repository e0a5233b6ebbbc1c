/*
 * Checks how settings travel between a JSON file, the shared key slots, the language name and the
 * caller's theme string, then checks the file helpers on their own. The fixture gives each test
 * its own root folder and slots, and tests put a file there, fill the slots with marker values,
 * load, and compare. The language name is not part of the slots or the fixture, so it has to be
 * reset by hand. Save tests run the path the other way and read the written text back. The last
 * two tests pin down which files can be opened and how large they may be.
 */
#include "runtime/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/keybox.h"
#include "runtime/files.h"
#include "tests/test_support.h"

namespace {

// Field order matters, because slots() and the expectation tables fill this by position: {5, 10,
// 1, 1, 8} means volume 5, brightness 10, keymap 1, mute 1, BGM 8.
struct Slots {
    int vol, brightness, keymap, mute, bgm;
};

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        InitKeyShm(&shm);
        // The name is set without reference to shm, so one chosen by an earlier test in the same
        // process would otherwise carry over.
        set_language_file("");
    }
    void TearDown() override { UninitKeyShm(&shm); }
    Slots slots() {
        return {GetKeyShm(&shm, KEYSHM_VOLUME), GetKeyShm(&shm, KEYSHM_BRIGHTNESS),
                GetKeyShm(&shm, KEYSHM_KEYMAP), GetKeyShm(&shm, KEYSHM_MUTE),
                GetKeyShm(&shm, KEYSHM_BGM_VOLUME)};
    }
    // Puts odd values in every slot so that defaults and untouched slots can be told apart.
    void scramble() {
        // 7 is none of the defaults 20, 10, 0 and 8, so a slot the loader skipped shows up as 7.
        for (int s : {KEYSHM_VOLUME, KEYSHM_BRIGHTNESS, KEYSHM_MUTE, KEYSHM_BGM_VOLUME})
            SetKeyShm(&shm, s, 7);
        // Keymap gets 1 because an unusable file resets it to 0.
        SetKeyShm(&shm, KEYSHM_KEYMAP, 1);
    }
    TempRoot root;
    KeyShm shm;
};

TEST_F(Settings, UnusableFilesGiveTheDefaults) {
    // The malformed, truncated and oversized contents all carry vol 5. A loader that kept what it
    // had parsed before failing would show 5 instead of the default 20.
    struct Case {
        const char* what;
        std::string content;
        bool present;
    } cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"malformed", "{\"vol\": 5, ", true},
        {"truncated", "{\"vol\": 5, \"mute\": 1, \"bgm", true},
        {"not an object", "[1, 2, 3]", true},
        {"oversized", "{\"vol\": 5, \"pad\": \"" + std::string(140000, 'x') + "\"}", true},
    };
    for (const Case& c : cases) {
        root.remove("/mnt/system.json");
        if (c.present) root.write("/mnt/system.json", c.content);
        scramble();
        // A heap copy, so the free() at the end of the loop is valid whether the loader keeps or
        // replaces the string.
        char* theme = strdup("/keep");
        testing::internal::CaptureStdout();
        load_system_settings(&shm, &theme);
        std::string log = testing::internal::GetCapturedStdout();
        Slots s = slots();
        EXPECT_EQ(20, s.vol) << c.what;
        EXPECT_EQ(10, s.brightness) << c.what;
        EXPECT_EQ(0, s.keymap) << c.what;
        EXPECT_EQ(0, s.mute) << c.what;
        EXPECT_EQ(8, s.bgm) << c.what;
        EXPECT_STREQ("/keep", theme) << c.what << ": theme left alone";
        EXPECT_STREQ("en.lang", get_language_file()) << c.what;
        EXPECT_NE(std::string::npos, log.find("system.json")) << c.what << ": no log line";
        free(theme);
    }
}

TEST_F(Settings, ValuesFromTheFile) {
    // A file that parses is treated field by field. A missing or non-numeric volume falls back to
    // 20, any non-zero mute becomes 1, and key names match in any letter case. Keymap differs:
    // absent or given as a string it stays as it was, while the numbers 3 and 0 both give 0.
    struct Case {
        const char* json;
        Slots expect;  // keymap 1 means "left as it was" (scramble sets 1)
    } cases[] = {
        {R"({"vol": 5, "mute": 1})", {5, 10, 1, 1, 8}},
        {R"({"vol": 0, "mute": 1})", {0, 10, 1, 1, 8}},
        {R"({"mute": 1})", {20, 10, 1, 1, 8}},
        {R"({"mute": 5})", {20, 10, 1, 1, 8}},
        {R"({"keymap": 3})", {20, 10, 0, 0, 8}},
        {R"({"keymap": 0})", {20, 10, 0, 0, 8}},
        {R"({"keymap": "1", "vol": "9"})", {20, 10, 1, 0, 8}},
        {R"({"VOL": 4, "BrightNess": 2, "bgmVol": 3})", {4, 2, 1, 0, 3}},
        // Values outside what the slots mean are clamped.
        {R"({"vol": 50, "brightness": 99, "bgmvol": -1})", {20, 10, 1, 0, 0}},
        {R"({"vol": -3, "brightness": -2, "bgmvol": 21})", {0, 0, 1, 0, 20}},
    };
    for (const auto& c : cases) {
        root.write("/mnt/system.json", c.json);
        // Needed before each load: the "keymap": 0 case leaves 0 in the slot, and the next case
        // expects to find 1 untouched.
        scramble();
        load_system_settings(&shm, nullptr);
        Slots s = slots();
        EXPECT_EQ(c.expect.vol, s.vol) << c.json;
        EXPECT_EQ(c.expect.brightness, s.brightness) << c.json;
        EXPECT_EQ(c.expect.keymap, s.keymap) << c.json;
        EXPECT_EQ(c.expect.mute, s.mute) << c.json;
        EXPECT_EQ(c.expect.bgm, s.bgm) << c.json;
    }
}

TEST_F(Settings, LanguageAndThemeFolder) {
    root.mkdir("/mnt/SDCARD/Themes/Night");
    // The theme is taken up only along with a language. With one present, a folder that exists is
    // stored and anything else sets the variable to null; without one, even an existing folder
    // leaves the variable alone.
    struct Case {
        const char* json;
        const char* language;
        const char* theme;  // "(kept)" when the variable must be left alone
    } cases[] = {
        {R"({"language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Night/"})", "zh.lang",
         "/mnt/SDCARD/Themes/Night/"},
        {R"({"language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Gone/"})", "zh.lang", nullptr},
        {R"({"language": "zh.lang", "theme": 3})", "zh.lang", nullptr},
        // A parent step is followed as the file system follows it.
        {R"({"language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Night/../Night/"})", "zh.lang",
         "/mnt/SDCARD/Themes/Night/../Night/"},
        {R"({"language": "zh.lang", "theme": "/mnt/SDCARD/Themes/Gone/../Night/"})", "zh.lang",
         nullptr},
        {R"({"theme": "/mnt/SDCARD/Themes/Night/"})", "en.lang", "(kept)"},
    };
    for (const auto& c : cases) {
        // Without this, a zh.lang seen after the load could be left from the case before.
        set_language_file("");
        root.write("/mnt/system.json", c.json);
        char* theme = strdup("(kept)");
        char* before = theme;
        load_system_settings(&shm, &theme);
        EXPECT_STREQ(c.language, get_language_file()) << c.json;
        if (c.theme)
            EXPECT_STREQ(c.theme, theme) << c.json;
        else
            EXPECT_EQ(nullptr, theme) << c.json;
        // The old string stays the caller's to free once the variable points elsewhere. Comparing
        // pointers avoids freeing a kept string twice, and free() accepts the null of a refused
        // theme.
        if (theme != before) free(before);
        free(theme);
    }
}

TEST_F(Settings, LanguageNameIsBoundedAndTerminated) {
    std::string longName(200, 'x');
    set_language_file(longName.c_str());
    // 200 characters are cut to 63, which with the terminator makes 64 bytes.
    EXPECT_EQ(63u, strlen(get_language_file()));
}

TEST_F(Settings, SaveThenLoadRoundTrips) {
    // The folder has to exist, or the load at the end would give a null theme.
    root.mkdir("/mnt/SDCARD/Themes/A");
    SetKeyShm(&shm, KEYSHM_VOLUME, 3);
    SetKeyShm(&shm, KEYSHM_BRIGHTNESS, 4);
    SetKeyShm(&shm, KEYSHM_KEYMAP, 1);
    // Mute is saved as a flag: 9 goes out as 1 and comes back as 1.
    SetKeyShm(&shm, KEYSHM_MUTE, 9);
    SetKeyShm(&shm, KEYSHM_BGM_VOLUME, 6);
    set_language_file("zh.lang");
    ASSERT_TRUE(save_system_settings(&shm, "/mnt/SDCARD/Themes/A"));
    std::string text = root.read("/mnt/system.json");
    EXPECT_NE(std::string::npos, text.find("\"mute\":\t1")) << text;
    // Overwrites the saved values, so that volume 3, brightness 4, mute 1 and BGM 6 can only come
    // from the file.
    scramble();
    set_language_file("");
    char* theme = nullptr;
    load_system_settings(&shm, &theme);
    Slots s = slots();
    EXPECT_EQ(3, s.vol);
    EXPECT_EQ(4, s.brightness);
    EXPECT_EQ(1, s.keymap);
    EXPECT_EQ(1, s.mute);
    EXPECT_EQ(6, s.bgm);
    EXPECT_STREQ("zh.lang", get_language_file());
    EXPECT_STREQ("/mnt/SDCARD/Themes/A", theme);
    free(theme);
}

TEST_F(Settings, ShorterSaveLeavesExactlyOneObject) {
    root.mkdir("/mnt");
    // The long path makes the first file bigger than the second. If the second save overwrote
    // without truncating, the tail of the first would remain after the closing brace, with its run
    // of L's.
    std::string longDir = "/mnt/SDCARD/Themes/" + std::string(120, 'L');
    ASSERT_TRUE(save_system_settings(&shm, longDir.c_str()));
    ASSERT_TRUE(save_system_settings(&shm, "/s"));
    std::string text = root.read("/mnt/system.json");
    // back() on an empty string is undefined, so the test stops here in that case.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('}', text.back() == '\n' ? text[text.size() - 2] : text.back()) << text;
    EXPECT_EQ(std::string::npos, text.find('L'));
}

TEST_F(Settings, FailedSaveLeavesThePreviousFileWhole) {
    root.write("/mnt/system.json", "{\"vol\": 11}");
    // The new settings do not fit on the card: the old ones must survive.
    bool saved = true;
    {
        // Lives only for this block, so its effect ends before the file is read back. A save that
        // truncated the old file before running out of room would fail the exact comparison below.
        FullCard full;
        saved = save_system_settings(&shm, nullptr);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ("{\"vol\": 11}", root.read("/mnt/system.json"));
}

TEST(WholeFile, OnlyRegularFilesAreOpenedLinksFollowedUnlessRefused) {
    TempRoot root;
    root.write("/file", "text");
    // Link targets are full paths under the test root, since the kernel resolves them and knows
    // nothing of that root.
    ASSERT_EQ(0, symlink(root.at("/file").c_str(), root.at("/link").c_str()));
    ASSERT_EQ(0, symlink(root.at("/gone").c_str(), root.at("/dangling").c_str()));
    // A plain blocking open for reading would wait here for a writer, so this case also shows that
    // the opener returns.
    ASSERT_EQ(0, mkfifo(root.at("/fifo").c_str(), 0644));
    root.mkdir("/folder");
    // Paths that lead to no file, and a link refused by O_NOFOLLOW, fail without the log line; a
    // FIFO or folder that does exist is named in it.
    struct Case {
        const char* path;
        int extraFlags;
        bool opens;
        bool logged;  // the refusal names the path
    } cases[] = {
        {"/file", 0, true, false},           {"/link", 0, true, false},
        {"/link", O_NOFOLLOW, false, false}, {"/dangling", 0, false, false},
        {"/fifo", 0, false, true},           {"/folder", 0, false, true},
        {"/missing", 0, false, false},
    };
    for (const Case& c : cases) {
        std::string path = root.at(c.path);
        FILE* f = nullptr;
        bool checked = false;
        std::string log = captured([&] {
            f = openRegularFile(path, c.extraFlags);
            if (c.extraFlags == 0) checked = checkRegularFile(path);
        });
        EXPECT_EQ(c.opens, f != nullptr) << c.path;
        // checkRegularFile takes no flags, so it can only be held to the same answer where the
        // opener had none either.
        if (c.extraFlags == 0) {
            EXPECT_EQ(c.opens, checked) << c.path;
        }
        if (f) {
            EXPECT_EQ('t', fgetc(f)) << c.path;
            fclose(f);
        }
        EXPECT_EQ(c.logged,
                  log.find(path + " is not a regular file, unreadable\n") != std::string::npos)
            << c.path << "\n"
            << log;
    }
}

TEST(WholeFile, SizeLimits) {
    TempRoot root;
    // Accepted sizes run from 1 to 131071 bytes. The upper limit is exclusive, so 131072 (128 *
    // 1024) fails, as does an empty file, and a refusal leaves the text empty.
    struct Case {
        size_t size;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {131071, true}, {131072, false}};
    for (const Case& c : cases) {
        root.write("/f", std::string(c.size, 'a'));
        std::string text;
        testing::internal::CaptureStdout();
        int r = readWholeFile(root.at("/f"), text);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ok ? 0 : -1, r) << c.size;
        EXPECT_EQ(c.ok ? c.size : 0u, text.size()) << c.size;
        if (!c.ok) {
            EXPECT_NE(std::string::npos, log.find("invalid size")) << c.size;
        }
    }
    std::string text;
    EXPECT_EQ(-1, readWholeFile(root.at("/missing"), text));
}

}  // namespace
