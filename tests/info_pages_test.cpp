/*
 * Checks the device, language, theme, settings and battery pages against a temporary file-system
 * root that stands in for the device. The pages work on process-wide state such as the language
 * list, the theme list, the current theme folder, the loaded skin and the SDL event queue, so the
 * fixtures set this up before each test and reset much of it afterwards. A test usually builds a
 * page, moves the cursor, calls dowork() and then looks at those globals, not only at the result.
 * The drawing tests find rows by fixed positions and flat colours, and the battery tests watch the
 * queue for redraw events.
 */
#include "screens/info_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/builtin_texts.h"
#include "library/catalogue.h"
#include "platform/device_serial.h"
#include "platform/keybox.h"
#include "runtime/devices.h"
#include "runtime/settings.h"
#include "runtime/storage.h"
#include "screens/adc_page.h"
#include "screens/menu_factory.h"
#include "screens/settings_page.h"
#include "tests/skin_fixture.h"
#include "tests/test_support.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

// Makes every text the built-in one with a prefix in front, so a looked-up string shows which
// language it came from: text 105 with the prefix "zh " reads "zh Search".
LangEntry language(const char* file, const char* name, const char* prefix) {
    LangEntry e;
    e.file = file;
    e.name = name;
    for (int i = 0; i < kLangStringCount; i++)
        e.strings.push_back(prefix + std::string(builtinTexts[i]));
    return e;
}

ThemeInfo theme(const char* name, const std::string& dir) {
    ThemeInfo t;
    // The defaults go in first because they would overwrite the name and folder set below.
    // Whatever a caller leaves alone, such as the list colour, stays at its default.
    setDefaultTheme(t);
    t.name = name;
    t.dir = dir;
    return t;
}

std::vector<std::string> names(TextMenu& menu) {
    std::vector<std::string> out;
    for (ListItem* item : *menu.items()) out.push_back(item->name);
    return out;
}

// Pages built from the file-system root of the test.
class InfoPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        InitKeyShm(&keyShm);
        // The folder string is heap memory owned by the global. TearDown sets it to null after
        // freeing it, and free accepts null, so this line is fine in whichever state the previous
        // test left it.
        free(currentThemeDir);
        currentThemeDir = strdup(kDefaultThemeDir);
        set_language_file("");
        // One language is the starting point; the tests that need a choice add a second.
        languages = {language("en.lang", "English", "")};
        themes.clear();
    }
    void TearDown() override {
        UninitKeyShm(&keyShm);
        languages.clear();
        themes.clear();
        free(currentThemeDir);
        currentThemeDir = nullptr;
    }
    TempRoot root;
};

TEST_F(InfoPages, DeviceRowsFromTheProbes) {
    // The two speeds differ so that the CPU row shows which line was read: 204.45 doubled is
    // 408.9, cut to 408, whereas 203.16 would have given 406.
    root.write("/proc/cpuinfo",
               "Processor\t: ARM926EJ-S rev 5 (v5l)\nBogoMIPS\t: 203.16\nFeatures\t: 204.45\n");
    // 116736 kB divided by 1024 is 114 MiB, and the row shows 128, which is 4 times 32.
    root.write("/proc/meminfo", "MemTotal:         116736 kB\nMemFree:           20000 kB\n");
    // The serial is five raw bytes, not text, so the length is given explicitly. The row turns
    // them into ten characters.
    root.write("/etc/device_serial", std::string("\x01\x02\x03\x04\xAB", 5));
    DeviceInfoMenu menu;
    ASSERT_EQ(6, menu.count());
    const char* labels[] = {"Mode", "Serial", "Version", "CPU", "Memory", "SD Card"};
    for (int i = 0; i < 6; i++) EXPECT_EQ(labels[i], menu.rowAt(i)->label) << i;
    EXPECT_EQ("Quorin Velt 22", menu.rowAt(0)->value);
    char serial[kDeviceSerialTextSize];
    formatDeviceSerial(serial);
    EXPECT_EQ(serial, menu.rowAt(1)->value) << "the serial the test results are stored with";
    EXPECT_EQ(10u, menu.rowAt(1)->value.size());
    EXPECT_EQ("0.107", menu.rowAt(2)->value);
    EXPECT_EQ("408MHz", menu.rowAt(3)->value) << "408.9 MHz, cut";
    EXPECT_EQ("128M", menu.rowAt(4)->value) << "114 MiB, brought to a multiple of 32";
    EXPECT_EQ(getSDCardSpaceText(), menu.rowAt(5)->value) << "the card is not there";
    EXPECT_EQ("umounted", menu.rowAt(5)->value);
    EXPECT_EQ(-1, menu.dowork());
    EXPECT_EQ(nullptr, menu.rowAt(0)->theaction) << "no row acts";
}

TEST_F(InfoPages, DeviceRowsWithoutTheProbeFiles) {
    // The rows are read without a draw, so the constructor must already have filled them. A
    // missing file gives a value of 0 and not an empty or absent row.
    DeviceInfoMenu menu;
    EXPECT_EQ("0MHz", menu.rowAt(3)->value);
    EXPECT_EQ("0M", menu.rowAt(4)->value);
}

TEST_F(InfoPages, LanguageChoiceBecomesCurrentAndClosesThePage) {
    languages.push_back(language("zh.lang", "Chinese", "zh "));
    std::vector<LanguageListItem> list = getLanguageList();
    LanguageMenu menu(list);
    EXPECT_EQ((std::vector<std::string>{"English", "Chinese"}), names(menu));
    menu.next();
    EXPECT_EQ(1, menu.dowork());
    EXPECT_STREQ("zh.lang", get_language_file());
    EXPECT_STREQ("zh Search", getLangString(105));
    // Puts the cursor back on row 0 with rows 0 to 1 as the visible page, so the way back to the
    // first language is tested on the same menu.
    menu.restorePos(0, 0, 1);
    EXPECT_EQ(1, menu.dowork());
    EXPECT_STREQ("en.lang", get_language_file());
}

TEST_F(InfoPages, FactoryBuildsThePagesOfTheSettings) {
    std::unique_ptr<ListMenu> settings(createMenu(16, "", ""));
    // A dynamic_cast of null is null, so this one check covers both a missing page and a page of
    // the wrong class.
    EXPECT_NE(nullptr, dynamic_cast<SettingMenu*>(settings.get()));
    std::unique_ptr<ListMenu> device(createMenu(18, "", ""));
    EXPECT_NE(nullptr, dynamic_cast<DeviceInfoMenu*>(device.get()));
    std::unique_ptr<ListMenu> themePage(createMenu(25, "", ""));
    EXPECT_NE(nullptr, dynamic_cast<ThemeMenu*>(themePage.get()));
    // The number of languages is looked at when the page is asked for: the same call succeeds
    // below once a second language is in the list.
    EXPECT_EQ(nullptr, createMenu(23, "", "")) << "one language: no languages page";
    EXPECT_EQ(nullptr, createMenu(21, "", "")) << "the battery page is a window of its own";
    languages.push_back(language("zh.lang", "Chinese", "zh "));
    std::unique_ptr<ListMenu> languagePage(createMenu(23, "", ""));
    ASSERT_NE(nullptr, dynamic_cast<LanguageMenu*>(languagePage.get()));
    EXPECT_EQ(2, languagePage->count());
}

// The theme page over a root that holds the default theme and two more.
class ThemePage : public InfoPages {
  protected:
    void SetUp() override {
        InfoPages::SetUp();
        // The default theme's files must be in place before init_skin loads from them. A failed
        // ASSERT here makes gtest skip the test body, so no test runs on a half-loaded skin.
        installDefaultTheme(root);
        setDefaultTheme(currentTheme);
        ASSERT_TRUE(init_skin(currentTheme));
        ThemeInfo night = theme("Night", "/mnt/SDCARD/Themes/Night/");
        night.list = {10, 200, 30, 0};
        // Night brings a background and nothing else, so its fonts and other images have to come
        // from the built-in folder.
        writeImage(root.at(night.dir + "skin/background.png"), 320, 240, 12, 14, 30);
        themes.push_back(night);
    }
    void TearDown() override {
        freeSkin();
        InfoPages::TearDown();
    }
};

TEST_F(ThemePage, ChoosingAThemeSwapsTheSkinAtOnce) {
    ThemeMenu menu;
    EXPECT_EQ((std::vector<std::string>{"Default", "Night"}), names(menu));
    // Kept only to compare addresses. The surface must not be read through this pointer once the
    // theme has changed.
    SDL_Surface* oldBackground = skinBackground;
    menu.next();
    EXPECT_EQ(1, menu.dowork());
    EXPECT_STREQ("/mnt/SDCARD/Themes/Night/", currentThemeDir);
    EXPECT_EQ(10, colorList.r);
    EXPECT_EQ(200, colorList.g);
    ASSERT_NE(nullptr, skinBackground);
    EXPECT_NE(oldBackground, skinBackground);
    Uint8 r, g, b;
    // 12 and 30 are the red and blue values written into Night's background, which shows that the
    // picture itself was replaced and not just the pointer.
    pixelAt(skinBackground, 100, 100, &r, &g, &b);
    EXPECT_EQ(12, r);
    EXPECT_EQ(30, b);
    EXPECT_NE(nullptr, fontRegular);

    menu.restorePos(0, 0, 1);
    EXPECT_EQ(1, menu.dowork());
    EXPECT_STREQ(kDefaultThemeDir, currentThemeDir);
    EXPECT_EQ(currentTheme.list.g, colorList.g);
    menu.restorePos(0, 0, 1);
    EXPECT_EQ(1, menu.dowork()) << "the default again, although it is in use";

    // Row 0 is the default theme, which is not in the themes list, so row n stands for themes[n -
    // 1]. A new menu is built because the first one was made before Day was added.
    themes.push_back(theme("Day", "/mnt/SDCARD/Themes/Day/"));
    ThemeMenu longer;
    longer.restorePos(2, 0, 2);
    EXPECT_EQ(1, longer.dowork());
    EXPECT_STREQ("/mnt/SDCARD/Themes/Day/", currentThemeDir) << "row 2 is the second theme";
}

TEST_F(ThemePage, FactoryResetKeepsTheThemeInEffect) {
    // Puts Night into effect first, so that a reset which fell back to the default would show in
    // the folder and the colour.
    ASSERT_TRUE(switchTheme(&themes[0]));
    SDL_Surface* background = skinBackground;
    TTF_Font* font = fontRegular;
    root.mkdir("/mnt");
    // The job runs on a second thread as a worker would. After join() it can add no more tasks, so
    // runMainThreadTasks() then handles whatever it left for this thread. Comparing the pointers
    // afterwards shows that neither the background nor the font was replaced.
    std::thread worker([] { factoryResetJob(nullptr); });
    worker.join();
    runMainThreadTasks();
    EXPECT_STREQ("/mnt/SDCARD/Themes/Night/", currentThemeDir);
    EXPECT_EQ(200, colorList.g);
    EXPECT_EQ(background, skinBackground) << "the skin is not loaded again";
    EXPECT_EQ(font, fontRegular);
}

TEST_F(ThemePage, AThemeThatCannotBeLoadedGivesWayToTheDefault) {
    // Only a theme's own resources can fail while the built-in ones load: the built-in folder
    // stands in for both here, so the theme fails when its files are taken away from it.
    std::string spare = "/opt/spare-res/";
    // The copy has to come before the removal below, since the default theme is then pointed at it
    // and needs the font it holds. Night finds no font in its own folder nor in the built-in one,
    // and so fails to load.
    sh("mkdir -p '" + root.at(spare) + "' && cp -r '" + root.at("/usr/quorin/res") + "/.' '" +
       root.at(spare) + "'");
    currentTheme.dir = spare;
    sh("rm -f '" + root.at("/usr/quorin/res/HYZhengYuan-95W.ttf") + "'");
    ThemeMenu menu;
    menu.next();
    EXPECT_EQ(1, menu.dowork());
    EXPECT_NE(nullptr, fontRegular) << "the launcher keeps a font";
    EXPECT_NE(nullptr, skinBackground);
    EXPECT_STREQ(kDefaultThemeDir, currentThemeDir);
    EXPECT_EQ(currentTheme.list.g, colorList.g);
    // currentTheme is a global that the base fixture does not reset, so the spare folder is taken
    // out of it here.
    setDefaultTheme(currentTheme);
}

TEST_F(ThemePage, ChosenLanguageGetsItsFontsAtOnce) {
    languages.push_back(language("zh.lang", "Chinese", "zh "));
    LanguageMenu menu(getLanguageList());
    // Gives 0 when no font is loaded, so the check that the English height is above 0 also proves
    // that a font exists.
    auto middleHeight = [] { return fontMiddle ? TTF_FontHeight(fontMiddle) : 0; };
    // Choosing the first language loads its fonts through the same path as the later choices,
    // which gives a fair height to compare with.
    EXPECT_EQ(1, menu.dowork());
    const int english = middleHeight();
    menu.next();
    EXPECT_EQ(1, menu.dowork());
    const int chinese = middleHeight();
    EXPECT_GT(english, 0);
    EXPECT_NE(english, chinese) << "the fonts follow the language without a restart";
    menu.restorePos(0, 0, 1);
    EXPECT_EQ(1, menu.dowork());
    EXPECT_EQ(english, middleHeight());
}

// The settings page's own drawing, with plain images whose colours tell them apart.
class SettingsDrawing : public SkinFixture {
  protected:
    void SetUp() override {
        SkinFixture::SetUp();
        InitKeyShm(&keyShm);
        writeSkinImage("skin/left-arrow-icon.png", 10, 16, 255, 0, 0);
        writeSkinImage("skin/right-arrow-icon.png", 12, 16, 0, 0, 255);
        writeSkinImage("skin/list-selected-bg2.png", 320, 30, 90, 90, 90);
        writeSkinImage("skin/setting-sound.png", 20, 20, 255, 255, 0);
    }
    void TearDown() override {
        UninitKeyShm(&keyShm);
        SkinFixture::TearDown();
    }
    // Wants an exact match of all three channels, which works because the images are flat colours
    // and the sample points keep clear of their edges.
    bool colourAt(int x, int y, Uint8 r, Uint8 g, Uint8 b) {
        Uint8 pr, pg, pb;
        pixelAt(backSurface, x, y, &pr, &pg, &pb);
        return pr == r && pg == g && pb == b;
    }
};

TEST_F(SettingsDrawing, ArrowsOnEveryValueRowAndTheBarOnTheCursorRow) {
    SettingMenu menu;
    menu.addSetting(24, "skin/setting-sound.png", SETTING_VOLUME);
    menu.addSetting(27, nullptr, SETTING_REFRESH);
    menu.addSetting(26, nullptr, SETTING_BRIGHTNESS);
    menu.draw(backSurface);
    const int fontHeight = TTF_FontHeight(fontRegular);
    // Rows are 32 high from y 38. The right arrow, 12 wide, starts at 298 and so ends 10 short of
    // the screen edge; the left one starts 80 before it, at 218. Both begin 8 below the label's
    // top, and the extra 2 moves the sample inside the image.
    for (int row : {0, 2}) {
        int labelTop = 38 + 32 * row + (32 - fontHeight) / 2 - 4;
        EXPECT_TRUE(colourAt(320 - 12 - 10 - 80 + 2, labelTop + 8 + 2, 255, 0, 0)) << row;
        EXPECT_TRUE(colourAt(320 - 12 - 10 + 2, labelTop + 8 + 2, 0, 0, 255)) << row;
    }
    // Row 1 is the refresh setting, which has no value to step through; the same spot that shows
    // blue on its neighbours must not do so here.
    int refreshTop = 38 + 32 + (32 - fontHeight) / 2 - 4;
    EXPECT_FALSE(colourAt(320 - 12 - 10 + 2, refreshTop + 8 + 2, 0, 0, 255)) << "no arrows";
    EXPECT_TRUE(colourAt(5, 38 + 2, 90, 90, 90)) << "the bar on the cursor row";
    EXPECT_FALSE(colourAt(5, 38 + 32 + 2, 90, 90, 90));
    // A 20 pixel icon in a 32 pixel row leaves 6 above it, and it starts at x 10; the added 5
    // samples its inside.
    EXPECT_TRUE(colourAt(10 + 5, 38 + 6 + 5, 255, 255, 0)) << "the icon, centred in its row";
    // The search stops at x 200, before the left arrow at 218, so only the label can be found. Its
    // start allows for the icon's 10 + 20 pixels and a gap of 5.
    InkSpan label = inkSpan(backSurface, Ink::Text, 0, 38, 200, 70);
    ASSERT_FALSE(label.empty());
    EXPECT_GE(label.left, 10 + 20 + 5) << "the label starts after the icon";
}

TEST_F(SettingsDrawing, ImagesFollowTheThemeOnTheNextFrame) {
    SettingMenu menu;
    menu.addSetting(24, "skin/setting-sound.png", SETTING_VOLUME);
    free(currentThemeDir);
    // Switched before the images are written, because writeSkinImage puts them in the folder that
    // is current. The menu was built under the old theme, and reloadTheme() has to make it let go
    // of the old pictures.
    currentThemeDir = strdup("/mnt/SDCARD/Themes/other/");
    writeSkinImage("skin/left-arrow-icon.png", 10, 16, 0, 255, 255);
    writeSkinImage("skin/right-arrow-icon.png", 12, 16, 255, 255, 255);
    writeSkinImage("skin/setting-sound.png", 20, 20, 255, 0, 255);
    menu.reloadTheme();
    menu.draw(backSurface);
    const int fontHeight = TTF_FontHeight(fontRegular);
    int labelTop = 38 + (32 - fontHeight) / 2 - 4;
    EXPECT_TRUE(colourAt(320 - 12 - 10 - 80 + 2, labelTop + 10, 0, 255, 255));
    EXPECT_TRUE(colourAt(320 - 12 - 10 + 2, labelTop + 10, 255, 255, 255));
    EXPECT_TRUE(colourAt(15, 38 + 11, 255, 0, 255));
    EXPECT_FALSE(colourAt(5, 38 + 2, 90, 90, 90)) << "the new folder has no bar";
}

TEST_F(SettingsDrawing, DeviceRowsPutTheValueAtTheRightEdge) {
    DeviceInfoMenu menu;
    menu.draw(backSurface);
    // Row 2, the version, covers y 102 to 134. Splitting it at x 160 separates the value from the
    // label. Both checks allow a few pixels, since the ink of a glyph need not fill its cell up to
    // the margin of 10.
    InkSpan version = inkSpan(backSurface, Ink::Text, 160, 38 + 64, 320, 38 + 96);
    ASSERT_FALSE(version.empty());
    EXPECT_LE(version.right, 310);
    EXPECT_GE(version.right, 300);
    InkSpan label = inkSpan(backSurface, Ink::Text, 0, 38 + 64, 160, 38 + 96);
    ASSERT_FALSE(label.empty());
    EXPECT_GE(label.left, 10);
    EXPECT_LE(label.left, 13);
}

// The battery page and its redraw timer.
class BatteryPage : public InfoPages {
  protected:
    // Waits up to ms for a redraw event, looking every 10 ms and once more when the time is up.
    // Each look takes at most one user event off the queue, and one with another code is thrown
    // away. The mask leaves key events where they are.
    static bool redrawQueued(int ms) {
        for (int waited = 0;; waited += 10) {
            SDL_PumpEvents();
            SDL_Event ev;
            if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)) > 0 &&
                ev.user.code == key_none)
                return true;
            if (waited >= ms) return false;
            SDL_Delay(10);
        }
    }
    // Empties the whole queue, key events included, so that later waits see only new events.
    static void drain() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
    }
};

TEST_F(BatteryPage, TextShowsTheReadingAndThePowerState) {
    root.write("/sys/devices/soc/1c23400.battery/adc", "46\n");
    // The smoothing window is shared by the whole run: fill it with this reading.
    for (int i = 0; i < 10; i++) getBatteryADC();
    std::string text = ADCInfoWindow::pageText();
    EXPECT_EQ("ADC:     46(0-63)\nStatus:  Error\n", text) << "no port block: the error state";
    // The block is all zero but for one word at 0x8A0, so only bit 7 is set and bit 9 reads low.
    // The text is built anew on each call, which is why the state changes without a new page.
    std::string pio(8192, '\0');
    uint32_t data = 1u << 7;  // PE7 high, PE9 low
    memcpy(&pio[0x800 + 0xA0], &data, 4);
    root.write("/dev/pio_block", pio);
    EXPECT_NE(std::string::npos, ADCInfoWindow::pageText().find("Status:  OTG\n"));
}

TEST_F(BatteryPage, RedrawTimerThreadPostsTwiceASecondUntilBCloses) {
    // Redraw events left by earlier tests would otherwise be taken for the timer's.
    drain();
    auto page = std::make_unique<ADCInfoWindow>(32, 21);
    EXPECT_TRUE(page->redrawTimerRunning());
    // At two posts a second, 1500 ms spans about three periods, which leaves room for a slow
    // machine.
    EXPECT_TRUE(redrawQueued(1500));
    EXPECT_TRUE(redrawQueued(1500)) << "it repeats";
    pushUserEvent(key_none);
    EXPECT_EQ(-1, page->handleInput()) << "a redraw keeps the page";
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    // Writes the type both in the union and in its key member, since the event is pushed as a
    // whole and handled as a key release.
    ev.type = ev.key.type = SDL_KEYUP;
    ev.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&ev);
    EXPECT_EQ(-1, page->handleInput()) << "A keeps the page: only B closes it";
    ev.key.keysym.sym = SDLK_LCTRL;
    SDL_PushEvent(&ev);
    int result;
    // The timer may have queued redraws ahead of the B key, and each of them answers -1, so input
    // is read until something else comes back.
    do {
        result = page->handleInput();
    } while (result == -1);
    EXPECT_EQ(1, result);
    page.reset();
    // 600 ms is longer than one timer period, so a post already under way lands before the queue
    // is emptied. The 700 ms wait then also exceeds a period and would catch a timer that is still
    // running.
    SDL_Delay(600);
    drain();
    EXPECT_FALSE(redrawQueued(700)) << "the timer went with the page";
}

}  // namespace
