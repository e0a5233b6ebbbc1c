#include "ui/skin.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/settings.h"
#include "tests/test_support.h"

namespace {

class Skin : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        set_language_file("");
        setDefaultTheme(theme);
        writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 10, 20, 30);
        writeImage(root.at("/usr/quorin/res/skin/title-bg.png"), 320, 38, 200, 0, 0);
        installFonts(root.at("/usr/quorin/res"));
        root.mkdir("/mnt/SDCARD/Themes/Blue/skin");
    }
    void TearDown() override { freeSkin(); }
    TempRoot root;
    ThemeInfo theme;
};

TEST_F(Skin, LookupFallsBackFromThemeToDefaultFolder) {
    writeImage(root.at("/mnt/SDCARD/Themes/Blue/skin/background.png"), 16, 16, 0, 0, 255);
    struct Case {
        const char* themeDir;
        const char* file;
        int expectW;  // 0: nothing loads
    } cases[] = {
        {"/mnt/SDCARD/Themes/Blue/", "skin/background.png", 16},
        {"/mnt/SDCARD/Themes/Blue/", "skin/title-bg.png", 320},
        {nullptr, "skin/title-bg.png", 320},
        {"/mnt/SDCARD/Themes/Blue/", "skin/none.png", 0},
        {"/mnt/SDCARD/Themes/Blue/", "/mnt/SDCARD/Themes/Blue/skin/background.png", 16},
        {"/mnt/SDCARD/Themes/Blue/", "/nowhere/x.png", 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        SDL_Surface* s = loadSkinImage(c.themeDir, kDefaultThemeDir, c.file);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expectW, s ? s->w : 0) << c.file;
        if (c.expectW == 320) {
            EXPECT_NE(std::string::npos, log.find("open fail, use /usr/quorin/res/")) << c.file;
        }
        if (s) SDL_FreeSurface(s);
    }
}

TEST_F(Skin, NeedsBackgroundAndRegularFont) {
    ASSERT_TRUE(init_skin(theme));
    EXPECT_NE(nullptr, fontRegular);
    EXPECT_NE(nullptr, fontBold);
    EXPECT_NE(nullptr, fontMiddle);
    EXPECT_NE(nullptr, skinTitleBar);
    EXPECT_EQ(nullptr, skinClickSound) << "no click sound in the fixture";
    freeSkin();

    root.remove("/usr/quorin/res/skin/background.png");
    EXPECT_FALSE(init_skin(theme));
    freeSkin();
    writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 10, 20, 30);
    root.remove("/usr/quorin/res/HYZhengYuan-95W.ttf");
    EXPECT_FALSE(init_skin(theme));
}

TEST_F(Skin, ThemeFolderImagesWinAndMissingOnesComeFromTheDefault) {
    writeImage(root.at("/mnt/SDCARD/Themes/Blue/skin/background.png"), 320, 240, 0, 0, 255);
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    ASSERT_TRUE(init_skin(theme));
    Uint8 r, g, b;
    pixelAt(skinBackground, 5, 5, &r, &g, &b);
    EXPECT_EQ(255, b);
    ASSERT_NE(nullptr, skinTitleBar);
    pixelAt(skinTitleBar, 5, 5, &r, &g, &b);
    EXPECT_EQ(200, r) << "title bar from the default folder";
}

TEST_F(Skin, FontsFollowLanguageAndFallBack) {
    struct Case {
        const char* language;
        const char* themeFont;
        const char* expectLog;
    } cases[] = {
        // The theme's own font name is tried in the theme folder, then the default file.
        {"en.lang", "", "fail, try open /usr/quorin/res/BPreplayBold.otf"},
        {"zh.lang", "", "fail, try open /usr/quorin/res/HYZhengYuan-95W.ttf"},
        {"en.lang", "/mnt/SDCARD/missing.ttf", "open /mnt/SDCARD/missing.ttf 16"},
    };
    for (const Case& c : cases) {
        set_language_file(c.language);
        ThemeInfo t = theme;
        t.dir = "/mnt/SDCARD/Themes/Blue/";
        t.font = c.themeFont;
        testing::internal::CaptureStdout();
        changeThemeFonts(t);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, log.find(c.expectLog))
            << c.language << " " << c.themeFont << "\n"
            << log;
        EXPECT_NE(nullptr, fontRegular);
        EXPECT_NE(nullptr, fontBold);
        EXPECT_NE(nullptr, fontMiddle);
    }
}

}  // namespace
