/*
 * Exercises the menu of hardware tests, the windows its rows open, the files it leaves behind and
 * a helper that draws text with one red piece. The fixture puts a device serial and some folders
 * below a temporary root, where results and commands are then written. A verdict makes a round
 * trip: a test window stores it in testResults and in a JSON file, and a newly built
 * HardwareTestMenu reads the file back. Drawing is checked by looking for colours in backSurface,
 * with Extent telling where they lie.
 */
#include "screens/hardware_test.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstring>
#include <string>

#include "platform/device_serial.h"
#include "runtime/test_results.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "screens/test_windows.h"
#include "tests/nav_fixture.h"
#include "ui/draw.h"

namespace {

// Sets up a device with a serial but no stored results and no test game; tests add what they need.
class HardwareTestPage : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        root.write("/etc/device_serial", "\x01\x02\x03\x04\x05");
        root.mkdir("/mnt/SDCARD");
        root.mkdir("/tmp");
        // Makes a test second last 1000 real ones, so that a countdown does not run out while a
        // test is working.
        setTestSecondMs(1000000);
    }
    void TearDown() override {
        setTestSecondMs(1000);
        NavFixture::TearDown();
    }
    std::string serial() const {
        char s[kDeviceSerialTextSize];
        formatDeviceSerial(s);
        return s;
    }
    // items is a list of JSON members without braces or a closing comma; both are added here,
    // along with this device's serial.
    void storeResults(const char* items) const {
        root.write("/mnt/test_result.json",
                   std::string("{") + items + ",\"serial\":\"" + serial() + "\"}\n");
    }
    QuorixWindow* top() const { return stack.empty() ? nullptr : stack.back().get(); }
    TempRoot root;
};

// Whether any pixel of the box has exactly this colour.
bool hasColour(SDL_Surface* s, SDL_Rect box, Uint8 r, Uint8 g, Uint8 b) {
    for (int y = box.y; y < box.y + box.h; y++)
        for (int x = box.x; x < box.x + box.w; x++) {
            Uint8 pr, pg, pb;
            pixelAt(s, x, y, &pr, &pg, &pb);
            if (pr == r && pg == g && pb == b) return true;
        }
    return false;
}

TEST_F(HardwareTestPage, AFreshDeviceShowsSixUntestedRows) {
    HardwareTestMenu menu;
    ASSERT_EQ(6, menu.count());
    const char* names[] = {"Key Test",      "LCD Test",     "Sound Test",
                           "Usb Host Test", "SD Card Test", "Stress Test"};
    for (int i = 0; i < 6; i++) {
        auto* item = static_cast<HardwareTestItem*>(menu.getItem(i));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(names[i], item->name);
        EXPECT_EQ(nullptr, item->icon);
    }
    EXPECT_EQ(nullptr, menu.getItem(6));
    for (int r : testResults) EXPECT_EQ(TEST_UNTESTED, r);
    EXPECT_EQ(0, menu.stressRunSeconds());
}

TEST_F(HardwareTestPage, ResultTextsAndColours) {
    // The 7 is a value outside the three verdicts; it reads as untested.
    struct Row {
        int result;
        const char* text;
        Uint8 r, g, b;
    } rows[] = {{1, "PASS", 0, 255, 0},
                {-1, "FAIL", 255, 0, 0},
                {0, "UNTEST", 64, 64, 64},
                {7, "UNTEST", 64, 64, 64}};
    for (const Row& row : rows) {
        EXPECT_STREQ(row.text, testResultText(row.result));
        SDL_Color c = testResultColor(row.result);
        EXPECT_EQ(row.r, c.r);
        EXPECT_EQ(row.g, c.g);
        EXPECT_EQ(row.b, c.b);
    }
}

TEST_F(HardwareTestPage, TheResultColumnShowsEachStoredVerdictInItsColour) {
    // The items are numbered in row order, so row 1 is the failed one and row 2 the untested one.
    storeResults(
        "\"testitem0\":1,\"testitem1\":-1,\"testitem2\":0,\"testitem3\":1,"
        "\"testitem4\":1");
    HardwareTestMenu menu;
    menu.draw(backSurface);
    const SDL_Rect& r = *menu.rect();
    auto column = [&](int row) {
        // The verdicts stand in the last 70 pixels of the page, in rows 32 pixels high. The casts
        // are needed because braces do not narrow an int to the rectangle's 16-bit fields.
        return SDL_Rect{(Sint16)(r.x + r.w - 70), (Sint16)(r.y + 32 * row), 60, 32};
    };
    EXPECT_TRUE(hasColour(backSurface, column(0), 0, 255, 0));
    EXPECT_FALSE(hasColour(backSurface, column(0), 255, 0, 0));
    EXPECT_TRUE(hasColour(backSurface, column(1), 255, 0, 0));
    EXPECT_TRUE(hasColour(backSurface, column(2), 64, 64, 64));
    EXPECT_FALSE(hasColour(backSurface, column(2), 0, 255, 0));
}

TEST_F(HardwareTestPage, ThePageKeepsFiveRowsAroundTheCursor) {
    HardwareTestMenu menu;
    menu.draw(backSurface);
    EXPECT_EQ(0, menu.pageStart());
    EXPECT_EQ(4, menu.pageEnd());
    // Five steps put the cursor on the last row. The page of rows 0 to 4 moves just far enough to
    // show it, to rows 1 to 5.
    for (int i = 0; i < 5; i++) menu.next();
    menu.draw(backSurface);
    EXPECT_EQ(5, menu.currentIndex());
    EXPECT_EQ(1, menu.pageStart());
    EXPECT_EQ(5, menu.pageEnd());
}

TEST_F(HardwareTestPage, EachRowOpensItsTestWindowOnTop) {
    HardwareTestMenu menu;
    struct Row {
        int row;
        bool (*is)(QuorixWindow*);
    } rows[] = {
        {ROW_KEYS, [](QuorixWindow* w) { return dynamic_cast<KeyTestWindow*>(w) != nullptr; }},
        {ROW_LCD, [](QuorixWindow* w) { return dynamic_cast<LCDTestWindow*>(w) != nullptr; }},
        {ROW_SOUND, [](QuorixWindow* w) { return dynamic_cast<SoundTestWindow*>(w) != nullptr; }},
        {ROW_USB_HOST,
         [](QuorixWindow* w) {
             // The second cast rules out the key test's window, which the first one may let
             // through.
             return dynamic_cast<SDLKeyTestWindow*>(w) && !dynamic_cast<KeyTestWindow*>(w);
         }},
        {ROW_SD_CARD,
         [](QuorixWindow* w) { return dynamic_cast<SDCardTestWindow*>(w) != nullptr; }},
    };
    for (const Row& r : rows) {
        while (menu.currentIndex() != r.row) menu.next();
        EXPECT_EQ(-1, menu.dowork()) << r.row;
        ASSERT_EQ(1u, stack.size()) << r.row;
        EXPECT_TRUE(r.is(top())) << r.row;
        EXPECT_EQ(28, top()->type());
        // Empties the stack, as the next row again expects to find exactly one window on it.
        freeAllWindows(stack);
    }
}

TEST_F(HardwareTestPage, WithoutACardOnSpiNandTheSdRowIsGreyAndOpensNothing) {
    // These two files say that the device has SPI NAND storage and that no card is mounted.
    root.write("/sys/devices/soc/spinand/modalias", "spi:spinand\n");
    root.write("/proc/mounts", "/dev/root / ext4 rw 0 0\n");
    HardwareTestMenu menu;
    for (int i = 0; i < ROW_SD_CARD; i++) menu.next();
    EXPECT_EQ(-1, menu.dowork());
    EXPECT_TRUE(stack.empty());
    menu.draw(backSurface);
    // The selected row's name is drawn in the untested grey rather than the list colour.
    const SDL_Rect& r = *menu.rect();
    // Covers the name alone: the verdict at the right edge is grey as well and would pass the
    // check by itself.
    SDL_Rect name = {(Sint16)(r.x + 10), (Sint16)(r.y + 32 * ROW_SD_CARD), 120, 32};
    EXPECT_TRUE(hasColour(backSurface, name, 64, 64, 64));
}

TEST_F(HardwareTestPage, StressRunWritesTheGamesCommandAndItsStartTime) {
    HardwareTestMenu menu;
    for (int i = 0; i < ROW_STRESS; i++) menu.next();
    // Without the game nothing happens.
    EXPECT_EQ(-1, menu.dowork());
    EXPECT_FALSE(root.exists("/tmp/cmd_to_run.sh"));
    EXPECT_FALSE(root.exists("/tmp/.stress_start_time"));

    root.write("/mnt/SDCARD/test/dino.zip", "PK");
    EXPECT_EQ(3, menu.dowork());
    const std::string R = root.path();
    EXPECT_EQ("cd " + R + "/usr/quorin/bin/;HOME=" + R + "/mnt/SDCARD/test/  " + R +
                  "/usr/quorin/bin/mame4allx " + R + "/mnt/SDCARD/test/dino.zip",
              root.read("/tmp/cmd_to_run.sh"));
    // The time is stored as four raw bytes, not as text.
    EXPECT_EQ(4u, root.read("/tmp/.stress_start_time").size());
    // A new menu reads the start time back, so the seconds since the run are at most 1 here.
    HardwareTestMenu again;
    EXPECT_LE(again.stressRunSeconds(), 1);
}

TEST_F(HardwareTestPage, AStressRunWhoseCommandIsNotWrittenRecordsNoStart) {
    root.write("/mnt/SDCARD/test/dino.zip", "PK");
    // A folder in place of the command file, with something in it, can be neither opened for
    // writing nor removed as an empty one.
    root.mkdir("/tmp/cmd_to_run.sh/in-the-way");
    HardwareTestMenu menu;
    for (int i = 0; i < ROW_STRESS; i++) menu.next();
    EXPECT_EQ(-1, menu.dowork());
    EXPECT_FALSE(root.exists("/tmp/.stress_start_time"));
}

TEST_F(HardwareTestPage, AVerdictShowsOnThePageHostedByItsWindow) {
    MenuWindow* page = new MenuWindow(31, WT_HARDWARE_TEST, static_cast<EmuInfo*>(nullptr));
    stack.emplace_back(page);
    page->onShow();
    ASSERT_NE(nullptr, dynamic_cast<HardwareTestMenu*>(page->menu()));
    // One step down goes from the key test to the LCD test, which A then opens.
    press(key_down);
    page->handleInput();
    press(key_a);
    page->handleInput();
    ASSERT_EQ(2u, stack.size());
    ASSERT_NE(nullptr, dynamic_cast<LCDTestWindow*>(top()));
    press(key_a);
    // A counts as a pass in the LCD window, and the answer 1 leaves it.
    EXPECT_EQ(1, top()->handleInput());
    EXPECT_EQ(TEST_PASS, testResults[TEST_LCD]);
    EXPECT_NE(std::string::npos,
              root.read("/mnt/test_result.json").find("\"testitem1\":1,\"testitem2\":0"));
    // The page built again, as when the launcher comes back, still shows it.
    for (int& r : testResults) r = TEST_UNTESTED;
    // The verdicts in memory were just cleared, so a pass here was read from the file.
    HardwareTestMenu rebuilt;
    EXPECT_EQ(TEST_PASS, testResults[TEST_LCD]);
}

// ---- drawTextWithHighlight

// The columns and rows that hold pixels of a colour.
struct Extent {
    // Starts inside out, so the first match sets all four sides; right and bottom stay -1 when
    // nothing matches.
    int left = 10000, right = -1, top = 10000, bottom = -1;
};
Extent extentOf(SDL_Surface* s, bool (*match)(Uint8, Uint8, Uint8)) {
    Extent e;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            Uint8 r, g, b;
            pixelAt(s, x, y, &r, &g, &b);
            if (!match(r, g, b)) continue;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
        }
    return e;
}
// Uses thresholds, as the smoothed edges of letters blend into the background.
bool reddish(Uint8 r, Uint8 g, Uint8 b) {
    return r > 128 && g < 64 && b < 64;
}
bool whitish(Uint8 r, Uint8 g, Uint8 b) {
    return r > 128 && g > 128 && b > 128;
}
int widthOf(const char* text) {
    int w = 0, h = 0;
    TTF_SizeUTF8(fontRegular, text, &w, &h);
    return w;
}

TEST_F(HardwareTestPage, HighlightedTextPutsTheMiddlePieceInRedTwoPixelsApart) {
    const SDL_Color white = {255, 255, 255, 0};
    const SDL_Rect box = {0, 100, 320, 40};
    const char* text = "Press B when fail";
    EXPECT_EQ(0, drawTextWithHighlight(backSurface, nullptr, box, text, white, 1, 6, 1));
    // Align 1 centres the line, and 6 and 1 are the byte offset and length of "B", as "Press " has
    // six bytes. The width is that of the three pieces plus two gaps of 2 pixels.
    int w = drawTextWithHighlight(backSurface, fontRegular, box, text, white, 1, 6, 1);
    EXPECT_EQ(widthOf("Press ") + 2 + widthOf("B") + 2 + widthOf(" when fail"), w);
    Extent red = extentOf(backSurface, reddish);
    const int x0 = (320 - w) / 2;
    EXPECT_GE(red.left, x0 + widthOf("Press ") + 2);
    EXPECT_LE(red.right, x0 + widthOf("Press ") + 2 + widthOf("B"));
    // Pieces outside the text draw it whole, in one colour.
    for (int bad : {-1, 17, 40}) {
        // The text has 17 bytes, so offsets -1, 17 and 40 lie outside it. The surface is cleared
        // first, since red left from the earlier line would be found.
        SDL_FillRect(backSurface, nullptr, 0);
        EXPECT_EQ(widthOf(text),
                  drawTextWithHighlight(backSurface, fontRegular, box, text, white, 1, bad, 1));
        EXPECT_EQ(-1, extentOf(backSurface, reddish).right) << bad;
    }
    // Offset 0 is valid, but 18 bytes are one more than the text has.
    SDL_FillRect(backSurface, nullptr, 0);
    EXPECT_EQ(widthOf(text),
              drawTextWithHighlight(backSurface, fontRegular, box, text, white, 1, 0, 18));
}

TEST_F(HardwareTestPage, HighlightedTextAlignsLeftRightOrCentred) {
    const SDL_Color white = {255, 255, 255, 0};
    const SDL_Rect box = {10, 100, 300, 40};
    struct Case {
        int align;
        int left;  // where the text begins, given its width w
    } cases[] = {{0, 10}, {2, -1}, {4, -1}};
    for (const Case& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        int w =
            drawTextWithHighlight(backSurface, fontRegular, box, "abc XYZ", white, c.align, 4, 3);
        // "XYZ" is red here, so the white pixels are those of "abc", which is enough because it
        // starts the line.
        Extent e = extentOf(backSurface, whitish);
        // A -1 in the table asks for right alignment, where a line of width w begins at 310 - w.
        int expectedLeft = c.left >= 0 ? c.left : 10 + 300 - w;
        EXPECT_NEAR(expectedLeft, e.left, 2) << c.align;
        EXPECT_GE(e.top, 100) << c.align;
        EXPECT_LT(e.top, 100 + 10) << c.align;  // at the top of the box, not centred
    }
}

TEST_F(HardwareTestPage, AHighlightAtTheFirstByteStaysOnTheLine) {
    const SDL_Color white = {255, 255, 255, 0};
    const SDL_Rect box = {0, 100, 320, 40};
    drawTextWithHighlight(backSurface, fontRegular, box, "B fails it", white, 1, 2, 5);
    Extent plain = extentOf(backSurface, whitish);
    // Removes the red of "fails", which would otherwise count for the second line.
    SDL_FillRect(backSurface, nullptr, 0);
    drawTextWithHighlight(backSurface, fontRegular, box, "B fails it", white, 1, 0, 1);
    Extent red = extentOf(backSurface, reddish);
    // bottom is still -1 when no red was drawn, and top would then mean nothing.
    ASSERT_GE(red.bottom, 0);
    EXPECT_NEAR(plain.top, red.top - 1, 3);
}

TEST_F(HardwareTestPage, TheFactoryBuildsThePageForType20) {
    // The caller owns the menu it gets and has to delete it.
    ListMenu* list = createMenu(WT_HARDWARE_TEST, ".", "");
    EXPECT_NE(nullptr, dynamic_cast<HardwareTestMenu*>(list));
    delete list;
}

}  // namespace
