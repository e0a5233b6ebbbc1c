// Notices: a message box that closes on a key or after five seconds, and a countdown that runs a
// function when its seconds are up unless a key cancels it first.
#pragma once
#include <SDL/SDL.h>

#include <cstdint>
#include <string>

#include "ui/float_window.h"

class NotifyWindow : public FloatWindow {
  public:
    static constexpr Uint32 kTimeoutMs = 5000;

    // buttonImageFile is a skin file name (may name a missing file); callback runs on the main
    // thread when the timeout closes the notice, never when a key does.
    NotifyWindow(const char* text, const char* buttonImageFile, void (*callback)());
    ~NotifyWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onShow() override;

    const std::string& text() const { return mText; }
    SDL_Surface* popBg() const { return mPopBg; }

  protected:
    // Timer events carry this instead of the window, so that a late event reaches no freed
    // window and a stale one is told from this window's own.
    void* timerToken() const { return (void*)mToken; }
    bool isOwnTimerEvent(const SDL_Event& ev) const;
    void removeTimer(SDL_TimerID& timer);

    SDL_TimerID mTimer = 0;
    std::string mText;
    SDL_Surface* mPopBg = nullptr;
    SDL_Surface* mButtonImage = nullptr;
    void (*mCallback)() = nullptr;

  private:
    uintptr_t mToken;
};

class CountDownWindow : public NotifyWindow {
  public:
    static constexpr int kStartSeconds = 10;

    // formatTextId: a UI text taking the seconds left as its one int. expiry runs when the count
    // reaches 0, cancel when a key closes the window first; both on the main thread.
    CountDownWindow(int formatTextId, void (*expiryCallback)(), void (*cancelCallback)());
    ~CountDownWindow() override;
    int handleInput() override;
    void onShow() override;

    int seconds() const { return mSeconds; }

  private:
    void formatText();

    int mFormatTextId;
    SDL_TimerID mTickTimer = 0;
    int mSeconds = kStartSeconds;
    void (*mCancelCallback)() = nullptr;
    char mTextBuf[128] = {0};
};

// The power-off countdown that the key reader queues on a power-off request.
QuorixWindow* makePoweroffCountdown();
