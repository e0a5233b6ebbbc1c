/*
 * Checks two small helpers, the digit count and the rectangle clipping, and then runs the real
 * busy-screen threads while the test thread does the work they report on. The two sides meet in
 * scanProgress: the test raises busy, changes the counts and drops busy to end the thread. A frame
 * hook copies the back surface at a chosen point of the dot animation, and the tests then judge
 * that copy pixel by pixel. Plain skin pictures and a blue screen make each drawn element
 * recognisable by colour alone.
 */
#include "ui/busy_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/skin_fixture.h"
#include "ui/draw.h"
#include "ui/lang.h"

namespace {

TEST(BusyScreen, DigitCount) {
    // The sign is not counted, so -1234 has 4 digits. The last value is the smallest int, which
    // cannot be negated within int; it is written as a subtraction because the literal 2147483648
    // does not fit an int.
    const struct {
        int n, digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {1234, 4}, {-1234, 4}, {-2147483647 - 1, 10}};
    for (const auto& c : cases) EXPECT_EQ(c.digits, digitCount(c.n)) << c.n;
}

TEST(BusyScreen, UpdateRectanglesAreClippedToTheScreen) {
    ensureSdl();
    // Clipping moves the edge and shrinks the size: x -30 with width 200 becomes x 0 with width
    // 170, and at 300, 230 only 20 by 10 pixels of the 40 by 20 remain. A rectangle wholly outside
    // comes back with no width or height.
    const struct {
        SDL_Rect r, expected;
    } cases[] = {
        {{-30, 100, 200, 20}, {0, 100, 170, 20}},
        {{300, 230, 40, 20}, {300, 230, 20, 10}},
        {{10, 10, 50, 50}, {10, 10, 50, 50}},
        {{-100, 0, 50, 10}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SDL_Rect got = clipToSurface(c.r, screenSurface);
        EXPECT_EQ(c.expected.x, got.x) << c.r.x;
        EXPECT_EQ(c.expected.w, got.w) << c.r.x;
        EXPECT_EQ(c.expected.y, got.y) << c.r.y;
        EXPECT_EQ(c.expected.h, got.h) << c.r.y;
    }
}

// Copies the back surface at the first frame of a chosen dot phase that comes after the test
// asked for it; the copy is made on the busy-screen thread itself, between its frames.
struct FrameWatch {
    // The request and its answer are atomic because the test thread and the busy-screen thread
    // both use them.
    static std::atomic<int> wantedPhase;  // -1: none
    static std::atomic<bool> taken;
    static SDL_Surface* snapshot;

    static void hook(int frame) {
        // Each phase lasts 5 frames and the cycle 20: frames 0 to 4 are phase 0, frames 15 to 19
        // phase 3, and frame 20 is phase 0 again.
        int phase = (frame / 5) % 4;
        // Once a copy is taken it is left alone, so the test can read it while the thread keeps
        // drawing.
        if (taken.load() || wantedPhase.load() != phase) return;
        SDL_BlitSurface(backSurface, nullptr, snapshot, nullptr);
        // Set after the blit, so a test thread that sees true finds a finished copy.
        taken = true;
    }
    // Asks for a copy at phase and waits for it.
    static bool capture(int phase) {
        // Cleared before the phase is requested. In the other order a copy made between the two
        // lines would have its flag wiped.
        taken = false;
        wantedPhase = phase;
        // Gives up after 4000 waits of 5 ms, about 20 seconds, and the function then returns false
        // instead of hanging.
        for (int i = 0; i < 4000 && !taken.load(); i++) SDL_Delay(5);
        wantedPhase = -1;
        return taken.load();
    }
};
std::atomic<int> FrameWatch::wantedPhase{-1};
std::atomic<bool> FrameWatch::taken{false};
SDL_Surface* FrameWatch::snapshot = nullptr;

// The box picture is plain dark grey and the dot white, so the counter's text stands alone.
class BusyScreenThreads : public SkinFixture {
  protected:
    static constexpr int kBoxW = 200, kBoxH = 120, kDot = 10;
    static constexpr Uint8 kGrey = 40;

    void SetUp() override {
        SkinFixture::SetUp();
        writeSkinImage("skin/pop-bg.png", kBoxW, kBoxH, kGrey, kGrey, kGrey);
        writeSkinImage("skin/progress-dot.png", kDot, kDot, 255, 255, 255);
        scanProgress.done = 0;
        scanProgress.total = 0;
        // Blue occurs in neither skin picture, so screenUntouched can tell when something has been
        // drawn.
        SDL_FillRect(screenSurface, nullptr, SDL_MapRGB(screenSurface->format, 0, 0, 255));
        // The snapshot must exist before the hook that blits into it is installed, and TearDown
        // undoes the two in reverse order.
        FrameWatch::snapshot = blankSurface32();
        setBusyFrameHook(FrameWatch::hook);
    }
    void TearDown() override {
        setBusyFrameHook(nullptr);
        SDL_FreeSurface(FrameWatch::snapshot);
        FrameWatch::snapshot = nullptr;
        SkinFixture::TearDown();
    }

    // Runs a busy-screen thread while `work` runs on this thread.
    void runBusy(int (*thread)(void*), void* args, const std::function<void()>& work) {
        scanProgress.busy = 1;
        SDL_Thread* t = SDL_CreateThread(thread, args);
        // On failure this leaves only the helper, not the test. The work is then skipped, and a
        // caller that captures finds its flag still false.
        ASSERT_NE(nullptr, t);
        work();
        scanProgress.busy = 0;
        // Waits for the thread to return, so the caller can read the surfaces without it drawing
        // into them.
        SDL_WaitThread(t, nullptr);
    }

    static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The scan screen's animation area: the dots along its top, the counter under them.
    static SDL_Rect animationArea(bool folder) {
        // On a 320 by 240 screen the area is 190 wide and starts at x 70. With a folder it is 50
        // high from y 100; without one it is 10 high from y 120.
        const int w = kBoxW - 10, h = kDot + (folder ? 40 : 0);
        return {(Sint16)((kScreenW - w) / 2 + 5), (Sint16)((kScreenH - h) / 2 + 5), (Uint16)w,
                (Uint16)h};
    }
    static SDL_Rect counterBox() {
        SDL_Rect a = animationArea(true);
        return {a.x, (Sint16)(a.y + kDot + 10), a.w, (Uint16)(a.h - kDot - 10)};
    }

    // True when the counter box of the snapshot shows exactly text (or nothing) on the grey.
    static bool counterShows(const char* text) {
        // Draws the expected text with the same font and alignment and compares only this box, so
        // the test needs no stored picture. The grey fill stands in for the box picture behind the
        // text.
        SDL_Rect box = counterBox();
        SDL_Surface* expected = blankSurface32();
        SDL_FillRect(expected, &box, SDL_MapRGB(expected->format, kGrey, kGrey, kGrey));
        if (text) drawText(expected, fontBold, box, text, kText, ALIGN_CENTER, false);
        bool same = sameArea(FrameWatch::snapshot, expected, box);
        SDL_FreeSurface(expected);
        return same;
    }

    static bool plainGrey(SDL_Rect area) {
        for (int y = area.y; y < area.y + area.h; y++)
            for (int x = area.x; x < area.x + area.w; x++) {
                Uint8 r, g, b;
                pixelAt(FrameWatch::snapshot, x, y, &r, &g, &b);
                if (r != kGrey || g != kGrey || b != kGrey) return false;
            }
        return true;
    }

    // Separate runs of white pixels along row y of the snapshot.
    static int dotsOnRow(int y) {
        int runs = 0;
        bool inDot = false;
        for (int x = 0; x < kScreenW; x++) {
            Uint8 r, g, b;
            pixelAt(FrameWatch::snapshot, x, y, &r, &g, &b);
            bool white = r > 240 && g > 240 && b > 240;
            // Adds one only where white follows a non-white pixel, so a dot 10 pixels wide counts
            // once.
            runs += white && !inDot;
            inDot = white;
        }
        return runs;
    }

    bool screenUntouched() {
        Uint8 r, g, b;
        // Looking at every seventh pixel is enough to notice a 200 by 120 box.
        for (int y = 0; y < kScreenH; y += 7)
            for (int x = 0; x < kScreenW; x += 7) {
                pixelAt(screenSurface, x, y, &r, &g, &b);
                if (r != 0 || g != 0 || b < 240) return false;
            }
        return true;
    }
};

TEST_F(BusyScreenThreads, ShortWorkShowsNothing) {
    LoadArgs args;
    args.type = 5;
    args.rompath = "/mnt/SDCARD/Roms/FC";
    // Well inside the 280 ms the screen waits, but longer than a few of its frames.
    runBusy(scanProgressThread, &args, [] { sleepMs(150); });
    EXPECT_TRUE(screenUntouched());
    EXPECT_FALSE(FrameWatch::taken.load());
}

TEST_F(BusyScreenThreads, AFolderScanShowsTheCounterWhileTheMainThreadCounts) {
    LoadArgs args;
    args.type = 5;
    args.rompath = "/mnt/SDCARD/Roms/FC";
    scanProgress.total = 12;
    bool captured = false;
    runBusy(scanProgressThread, &args, [&] {
        for (int i = 0; i < 7; i++) {
            scanProgress.done++;
            sleepMs(20);
        }
        // Counting has finished before the copy is requested, so the counter holds still at 7
        // while the capture waits for phase 3.
        captured = FrameWatch::capture(3);
    });
    ASSERT_TRUE(captured);
    // The count is padded to the width of the total: 12 has two digits, so 7 gets a leading space.
    EXPECT_TRUE(counterShows(" 7/12"));
    EXPECT_EQ(3, dotsOnRow(animationArea(true).y + kDot / 2));
    EXPECT_FALSE(screenUntouched());
    // The title sits in the top 30 pixels of the box, in the title colour (red).
    const int boxX = (kScreenW - kBoxW) / 2, boxY = (kScreenH - kBoxH) / 2;
    InkSpan title;
    for (int y = boxY; y < boxY + 30; y++)
        for (int x = boxX; x < boxX + kBoxW; x++) {
            Uint8 r, g, b;
            pixelAt(FrameWatch::snapshot, x, y, &r, &g, &b);
            // The limits let red through but reject the white dots and the grey box, whose green
            // and red respectively fall outside them.
            if (r > 150 && g < 60 && b < 60) title.right = x;
        }
    EXPECT_FALSE(title.empty());
    EXPECT_STREQ("Scan Games", getLangString(83));
}

TEST_F(BusyScreenThreads, NoCounterUntilTheTotalIsKnownNorWithoutAFolder) {
    // Each case lacks one of the two things the counter needs: the first has a folder but a total
    // of 0, the second a total but no folder.
    const struct {
        const char* rompath;
        int total;
    } cases[] = {{"/mnt/SDCARD/Roms/FC", 0}, {nullptr, 12}};
    for (const auto& c : cases) {
        LoadArgs args;
        args.type = 2;
        args.rompath = c.rompath;
        scanProgress.total = c.total;
        bool captured = false;
        runBusy(scanProgressThread, &args, [&] { captured = FrameWatch::capture(2); });
        ASSERT_TRUE(captured);
        const bool folder = c.rompath != nullptr;
        EXPECT_EQ(2, dotsOnRow(animationArea(folder).y + kDot / 2)) << folder;
        // Under the dots the box stays plain: no counter.
        if (folder) {
            EXPECT_TRUE(counterShows(nullptr));
        } else {
            SDL_Rect below = counterBox();
            // Without a folder the dots themselves start where the counter box would, at y 120 on
            // a 240-line screen. Moving the box to 132 keeps them out of the plain-grey check.
            below.y = (Sint16)(animationArea(false).y + kDot + 2);
            EXPECT_TRUE(plainGrey(below));
        }
    }
}

TEST_F(BusyScreenThreads, TheStartUpScreenSaysLoadingWithDotsUnderIt) {
    skinBackground = SDL_CreateRGBSurface(0, kScreenW, kScreenH, 32, 0, 0, 0, 0);
    // The blue value of 80 is above the limit of 60 used below, so the background is not taken for
    // red text.
    SDL_FillRect(skinBackground, nullptr, SDL_MapRGB(skinBackground->format, 0, 0, 80));
    bool captured = false;
    runBusy(loadingThread, nullptr, [&] { captured = FrameWatch::capture(3); });
    ASSERT_TRUE(captured);
    InkSpan text;
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++) {
            Uint8 r, g, b;
            pixelAt(FrameWatch::snapshot, x, y, &r, &g, &b);
            if (r > 150 && g < 60 && b < 60) {
                text.left = std::min(text.left, x);
                text.right = std::max(text.right, x);
                text.top = std::min(text.top, y);
                text.bottom = std::max(text.bottom, y);
            }
        }
    ASSERT_FALSE(text.empty());
    // Ink rarely fills its line box evenly, so the centres are compared with a few pixels of
    // tolerance.
    EXPECT_NEAR((text.left + text.right) / 2, kScreenW / 2, 3);
    EXPECT_NEAR((text.top + text.bottom) / 2, kListY + kListH / 2, 4);
    const int fh = TTF_FontHeight(fontBold);
    // The dots start 6 pixels under a text line centred on the screen. With a font height of 24 on
    // 240 lines that is 108 + 24 + 6 = 138.
    const int dotsY = (kScreenH - fh) / 2 + fh + 6;
    EXPECT_GT(dotsY, text.bottom);
    EXPECT_EQ(3, dotsOnRow(dotsY + kDot / 2));
}

}  // namespace
