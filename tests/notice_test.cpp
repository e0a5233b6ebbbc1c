/*
 * Checks the timed notice and the power-off countdown, both with their real timers and with events
 * pushed by hand. A window reacts in handleInput(), where -1 keeps it open and 1 closes it, and
 * its callbacks bump file-level counters that show which way it ended. onShow() comes first, as it
 * starts the timing and prepares the box that draw() paints.
 */
#include "ui/notice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/nav_fixture.h"
#include "ui/lang.h"

namespace {

// The callbacks are plain functions and carry no state, so the counts live at file level and are
// reset in SetUp().
int expiries = 0;
int cancels = 0;
int timeouts = 0;
void onExpiry() {
    expiries++;
}
void onCancel() {
    cancels++;
}
void onTimeout() {
    timeouts++;
}

// Lets a test send the timer events that belong to this window.
class TestCountdown : public CountDownWindow {
  public:
    TestCountdown() : CountDownWindow(87, onExpiry, onCancel) {}
    // The token marks the tick as this window's own; handleInput() ignores a tick with another
    // one.
    void tickNow() const { pushUserEvent(event_countdown, timerToken()); }
};

class NoticeTest : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        expiries = cancels = timeouts = 0;
    }
    // The timers' thread ends with its subsystem, so that later tests count no thread of ours.
    void TearDown() override {
        // Windows are freed before the timer subsystem goes down beneath them.
        NavFixture::TearDown();
        SDL_QuitSubSystem(SDL_INIT_TIMER);
        SDL_InitSubSystem(SDL_INIT_TIMER);
    }
    static int rgbAt(SDL_Surface* s, int x, int y) {
        Uint8 r, g, b;
        pixelAt(s, x, y, &r, &g, &b);
        // Packs a pixel as 0xRRGGBB, so blue 80 alone reads 0x000050.
        return (r << 16) | (g << 8) | b;
    }
};

TEST_F(NoticeTest, ClosesOnItsOwnAfterFiveSecondsAndRunsItsCallback) {
    NotifyWindow notice("Low space", "skin/none.png", onTimeout);
    EXPECT_EQ(-1, notice.type());
    notice.onShow();
    Uint32 start = SDL_GetTicks();
    pushUserEvent(event_battery);
    EXPECT_EQ(-1, notice.handleInput()) << "a battery event leaves the notice open";
    EXPECT_EQ(1, notice.handleInput());
    // The limit sits 500 ms below the five seconds to allow for timer inaccuracy.
    EXPECT_GE(SDL_GetTicks() - start, 4500u) << "the battery event did not cut the time short";
    EXPECT_EQ(1, timeouts);
}

TEST_F(NoticeTest, AnyKeyClosesTheNoticeWithoutItsCallback) {
    for (int key : {key_a, key_b, key_up, key_right, key_nenu_key, event_refresh}) {
        NotifyWindow notice("Low space", "skin/none.png", onTimeout);
        notice.onShow();
        // Queued ahead of the key, so the first handleInput() must return -1 and the second must
        // see the key.
        pushUserEvent(event_battery);
        press(key);
        EXPECT_EQ(-1, notice.handleInput()) << "battery, key " << key;
        EXPECT_EQ(1, notice.handleInput()) << "key " << key;
    }
    EXPECT_EQ(0, timeouts);
}

TEST_F(NoticeTest, CountsDownFromTenOnceASecondAndAKeyCancelsIt) {
    TestCountdown countdown;
    countdown.onShow();
    EXPECT_EQ("Power off in 10 seconds", countdown.text());
    Uint32 start = SDL_GetTicks();
    EXPECT_EQ(-1, countdown.handleInput());
    EXPECT_EQ(-1, countdown.handleInput());
    // Allows 100 ms of slack on two one-second ticks.
    EXPECT_GE(SDL_GetTicks() - start, 1900u) << "two ticks take two seconds";
    EXPECT_EQ("Power off in 8 seconds", countdown.text());
    press(key_down);
    EXPECT_EQ(1, countdown.handleInput());
    EXPECT_EQ(1, cancels);
    EXPECT_EQ(0, expiries);
}

TEST_F(NoticeTest, TheTenthTickRunsTheExpiryOnceAndStaleTicksCountNothing) {
    TestCountdown countdown;
    countdown.onShow();
    // Clears the queue so that the events pushed below are read first.
    drainEvents();
    pushUserEvent(event_countdown, nullptr);  // the tick of a countdown that is gone
    EXPECT_EQ(-1, countdown.handleInput());
    EXPECT_EQ(10, countdown.seconds());
    for (int left = 9; left >= 1; left--) {
        countdown.tickNow();
        EXPECT_EQ(-1, countdown.handleInput());
        EXPECT_EQ("Power off in " + std::to_string(left) + " seconds", countdown.text());
    }
    // Nine ticks led from 10 to 1; this one reaches zero, closes the window and runs the expiry.
    countdown.tickNow();
    EXPECT_EQ(1, countdown.handleInput());
    EXPECT_EQ(1, expiries);
    EXPECT_EQ(0, cancels);
}

TEST_F(NoticeTest, TheKeyReaderQueuesThePowerOffCountdown) {
    sendPoweroffEvent();
    EXPECT_EQ(event_poweroff, waitKeyEvent());
    // waitKeyEvent() itself queues the window, and no main loop runs here to move it onto the
    // stack.
    ASSERT_EQ(1u, pendingWindows.size());
    auto* countdown = dynamic_cast<CountDownWindow*>(pendingWindows.back().get());
    ASSERT_NE(nullptr, countdown);
    countdown->onShow();
    EXPECT_EQ("Power off in 10 seconds", countdown->text());
}

TEST_F(NoticeTest, DrawsTheFramedBoxWithoutThePopupPicture) {
    skinBackground = solid(320, 240, 0, 0, 80);
    NotifyWindow notice("Hello", "skin/none.png", nullptr);
    notice.onShow();
    ASSERT_NE(nullptr, notice.popBg());
    // A 240x90 box centred on the screen starts at (320 - 240) / 2 = 40 and (240 - 90) / 2 = 75,
    // so its last pixel is at 279, 164; the checks below hit those corners.
    EXPECT_EQ(240, notice.popBg()->w);
    EXPECT_EQ(90, notice.popBg()->h);
    notice.draw(backSurface);
    for (auto [x, y] : {std::pair{40, 75}, {279, 75}, {40, 164}, {279, 164}, {160, 75}})
        EXPECT_EQ(0xFFFFFF, rgbAt(backSurface, x, y)) << x << "," << y;
    EXPECT_EQ(0x000050, rgbAt(backSurface, 45, 80)) << "inside: the background's piece";
}

TEST_F(NoticeTest, PlacesTheButtonTwelvePixelsAboveTheBoxBottom) {
    writeSkin("skin/pop-bg.png", 200, 100, 0, 0, 255);
    writeSkin("skin/cancel-btn-f.png", 40, 20, 255, 0, 0);
    NotifyWindow notice("", "skin/cancel-btn-f.png", nullptr);
    notice.onShow();
    notice.draw(backSurface);
    // Box at (60, 70) to (259, 169); button from x 140, its bottom row at 169 - 12.
    EXPECT_EQ(0xFF0000, rgbAt(backSurface, 140, 157));
    // The 40x20 button spans x 140 to 179 and y 138 to 157, so this is the corner opposite the one
    // above.
    EXPECT_EQ(0xFF0000, rgbAt(backSurface, 179, 138));
    EXPECT_EQ(0x0000FF, rgbAt(backSurface, 140, 158));
    EXPECT_EQ(0x0000FF, rgbAt(backSurface, 139, 150));
}

}  // namespace
