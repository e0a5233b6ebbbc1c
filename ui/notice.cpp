/*
 * Shows a message box that ends on a key or on a timer, and builds a countdown on top of it. SDL
 * runs the timer callbacks outside the main loop, so they touch no window: they push a user event
 * carrying the window's token, and handleInput compares that token before it runs a timer's
 * callback. From handleInput, -1 keeps the box up and 1 closes it. The countdown shares the base
 * class's token, text and drawing, but swaps its timeout for one tick a second.
 */
#include "ui/notice.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>

#include "ui/keys.h"
#include "ui/draw.h"
#include "ui/lang.h"
#include "ui/skin.h"

namespace {

constexpr int kPoweroffText = 87;  // "Power off in %d seconds"
constexpr Uint32 kTickMs = 1000;
const SDL_Rect kDrawnBox = {40, 75, 240, 90};

// Starts at 1, so a user event with null data1 matches no window.
std::atomic<uintptr_t> nextToken{1};

long nowSeconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (long)tv.tv_sec;
}

void pushTimerEvent(int code, void* token) {
    if (!pushUserEvent(code, token)) printf("Failed to push SDL event\n");
}

// Returning the interval keeps the timer repeating until removeTimer, so a push that failed is
// tried again five seconds later.
Uint32 notifyTimeoutCallback(Uint32 interval, void* token) {
    printf("timeout sec = %ld\n", nowSeconds());
    pushTimerEvent(key_none, token);
    return interval;
}

Uint32 countdownTickCallback(Uint32 interval, void* token) {
    pushTimerEvent(event_countdown, token);
    return interval;
}

// The plain box used when the theme has no popup picture: a piece of the background in a white
// one-pixel frame.
SDL_Surface* buildDrawnBox() {
    if (!skinBackground) return nullptr;
    SDL_Surface* box = SDL_CreateRGBSurface(0, kDrawnBox.w, kDrawnBox.h, 32, 0, 0, 0, 0);
    if (!box) return nullptr;
    SDL_Rect src = kDrawnBox;
    SDL_BlitSurface(skinBackground, &src, box, nullptr);
    const Uint32 white = SDL_MapRGB(box->format, 255, 255, 255);
    const int w = box->w, h = box->h;
    SDL_Rect lines[] = {{0, 0, (Uint16)w, 1},
                        {0, (Sint16)(h - 1), (Uint16)w, 1},
                        {0, 0, 1, (Uint16)h},
                        {(Sint16)(w - 1), 0, 1, (Uint16)h}};
    for (SDL_Rect& r : lines) SDL_FillRect(box, &r, white);
    return box;
}

}  // namespace

NotifyWindow::NotifyWindow(const char* text, const char* buttonImageFile, void (*callback)())
    : FloatWindow(-1), mText(text ? text : ""), mCallback(callback), mToken(nextToken++) {
    mPopBg = loadSkinImage(currentThemeDir, kDefaultThemeDir, "skin/pop-bg.png");
    if (buttonImageFile)
        mButtonImage = loadSkinImage(currentThemeDir, kDefaultThemeDir, buttonImageFile);
}

NotifyWindow::~NotifyWindow() {
    removeTimer(mTimer);
    if (mPopBg) SDL_FreeSurface(mPopBg);
    if (mButtonImage) SDL_FreeSurface(mButtonImage);
}

// Zeroing the caller's id lets handlers and destructors both call this without removing a timer
// twice.
void NotifyWindow::removeTimer(SDL_TimerID& timer) {
    if (timer) SDL_RemoveTimer(timer);
    timer = 0;
}

// The type is tested first because data1 holds a token only in user events.
bool NotifyWindow::isOwnTimerEvent(const SDL_Event& ev) const {
    return ev.type == SDL_USEREVENT && ev.user.data1 == timerToken();
}

void NotifyWindow::onShow() {
    FloatWindow::onShow();
    printf("init sec = %ld\n", nowSeconds());
    // A window shown again starts its five seconds afresh instead of running two timers.
    removeTimer(mTimer);
    mTimer = SDL_AddTimer(kTimeoutMs, notifyTimeoutCallback, timerToken());
    if (!mPopBg) mPopBg = buildDrawnBox();
}

int NotifyWindow::handleInput() {
    SDL_Event ev;
    ev.type = SDL_NOEVENT;
    int code = waitKeyEvent(&ev);
    if (code == event_battery || code == event_hotplug) return -1;
    if (code == key_none && isOwnTimerEvent(ev)) {
        // The timer repeats, so it must stop before a callback that may take longer than the
        // interval.
        removeTimer(mTimer);
        if (mCallback) mCallback();
    }
    return 1;
}

void NotifyWindow::draw(SDL_Surface* target) {
    FloatWindow::draw(target);
    SDL_Rect box = kDrawnBox;
    int ph = 0;
    if (mPopBg) {
        ph = mPopBg->h;
        box = {(Sint16)((kScreenW - mPopBg->w) / 2), (Sint16)((kScreenH - ph) / 2),
               (Uint16)mPopBg->w, (Uint16)ph};
        // SDL_BlitSurface writes the clipped area back into its target rectangle; a copy keeps box
        // whole for the text.
        SDL_Rect at = box;
        SDL_BlitSurface(mPopBg, nullptr, target, &at);
    }
    if (mButtonImage) {
        const int bh = mButtonImage->h;
        // Makes room for the button: one 40 pixels high turns a text area of y 75, height 90 into
        // y 65, height 70.
        box.h = (Uint16)(box.h - bh / 2);
        box.y = (Sint16)(box.y - bh / 4);
    }
    drawTextLines(target, fontBold, &box, mText.c_str(), "\n", &colorNotify, ALIGN_CENTER, false);
    if (mButtonImage && mPopBg) {
        // With kScreenH 240 and a box 90 high, the button's bottom edge is 228 - 75 = 153, twelve
        // pixels above the box's own at 165.
        SDL_Rect at = {(Sint16)((kScreenW - mButtonImage->w) / 2),
                       (Sint16)(228 - (kScreenH - ph) / 2 - mButtonImage->h), 0, 0};
        SDL_BlitSurface(mButtonImage, nullptr, target, &at);
    }
}

CountDownWindow::CountDownWindow(int formatTextId, void (*expiryCallback)(),
                                 void (*cancelCallback)())
    : NotifyWindow("", "skin/cancel-btn-f.png", expiryCallback),
      mFormatTextId(formatTextId),
      mCancelCallback(cancelCallback) {}

CountDownWindow::~CountDownWindow() {
    removeTimer(mTickTimer);
}

void CountDownWindow::formatText() {
    snprintf(mTextBuf, sizeof mTextBuf, getLangFormat(mFormatTextId), mSeconds);
    mText = mTextBuf;
}

void CountDownWindow::onShow() {
    // Goes first, as it starts the timeout removed below; left running, its key_none would count
    // as a cancelling key in handleInput.
    NotifyWindow::onShow();
    formatText();
    // The count itself ends the countdown, on the main thread; the notice's own timeout would
    // close it after five seconds.
    removeTimer(mTimer);
    removeTimer(mTickTimer);
    mTickTimer = SDL_AddTimer(kTickMs, countdownTickCallback, timerToken());
}

int CountDownWindow::handleInput() {
    SDL_Event ev;
    ev.type = SDL_NOEVENT;
    int code = waitKeyEvent(&ev);
    if (code == event_countdown) {
        if (!isOwnTimerEvent(ev)) return -1;  // a tick of a countdown already closed
        // From 10, the first tick shows 9 and the tenth reaches 0, which runs the expiry callback
        // instead of drawing 0.
        if (--mSeconds > 0) {
            formatText();
            return -1;
        }
        removeTimer(mTickTimer);
        if (mCallback) mCallback();
        return 1;
    }
    if (code == event_battery || code == event_hotplug) return -1;
    removeTimer(mTickTimer);
    if (mCancelCallback) mCancelCallback();
    return 1;
}

// The caller owns the new window.
QuorixWindow* makePoweroffCountdown() {
    return new CountDownWindow(kPoweroffText, doPoweroff, eventHook);
}
