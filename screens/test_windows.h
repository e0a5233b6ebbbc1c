// The factory test's windows: the pad and USB keyboard key tests, the LCD colour bars, the sound
// test and the SD-card write and read test. Each stores its verdict in testResults, saves the
// table and closes. Their timers and the SD-card thread only post events; the main thread counts.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_thread.h>
#include <fcntl.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "ui/window.h"

// The key readers of the test windows: raw key releases, and user events by their code (with
// the event copied into ev). The key reader's own work on hot-plug and power-off events is done.
int readTestKey(SDL_Event* ev = nullptr);
int readUsbTestKey(SDL_Event* ev = nullptr);
using TestKeyReader = int (*)(SDL_Event* ev);

// The length of one countdown second of the test timers in milliseconds (1000); tests shorten it.
void setTestSecondMs(Uint32 ms);
Uint32 testSecondMs();

// The base of every test window: window type 28, no title, nothing saved or restored.
class TestWindow : public QuorixWindow {
  public:
    TestWindow();
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}
    // The data1 of this window's timer events; data2 holds the key index.
    uintptr_t tag() const { return mTag; }

  protected:
    // Tells a timer event of this window from any other event: a number no other window had.
    const uintptr_t mTag;
};

class SDLKeyTestWindow : public TestWindow {
  public:
    static constexpr int kSeconds = 12;
    SDLKeyTestWindow(const int* keys, int keyCount, TestKeyReader reader, int resultIndex);
    ~SDLKeyTestWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override;
    void onShow() override;
    virtual const char* keyName(int key) const;
    // The key asked for now.
    std::string focusText() const override;

    int keyIndex() const { return mKeyIndex; }
    int secondsLeft() const { return mSecondsLeft; }
    const char* prompt() const { return mPrompt; }
    static Uint32 keyTestTimerCallback(Uint32 interval, void* param);

  protected:
    void restartTimer();
    void stopTimer();
    // Records the verdict, saves the table and closes.
    int finish(int verdict);

    int mKeyIndex = 0;
    char mPrompt[64];
    int mSecondsLeft = kSeconds;
    SDL_TimerID mTimer = nullptr;
    TestKeyReader mReader;
    const int* mKeys;
    int mKeyCount;
    int mResultIndex;
};

// A normal and a focused image of one pad key.
struct KeyImagePair {
    KeyImagePair(const char* normalFile, const char* focusFile);
    ~KeyImagePair();
    KeyImagePair(const KeyImagePair&) = delete;
    KeyImagePair& operator=(const KeyImagePair&) = delete;
    SDL_Surface* normal;
    SDL_Surface* focused;
};

class KeyTestWindow : public SDLKeyTestWindow {
  public:
    KeyTestWindow(const int* keys, int keyCount, TestKeyReader reader, int resultIndex);
    void draw(SDL_Surface* target) override;
    const char* keyName(int key) const override;
    bool isCurrentKey(int code) const;

  private:
    KeyImagePair left, right, up, down, circle, rect;
};

class LCDTestWindow : public TestWindow {
  public:
    static constexpr int kBars = 5;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override {}
    void onShow() override {}
    int toggles() const { return mToggles; }
    int offset() const { return mOffset; }

  private:
    int mToggles = 0;
    int mOffset = 0;
    const SDL_Color colors[kBars] = {
        {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}};
};

class SoundTestWindow : public TestWindow {
  public:
    static constexpr Uint32 kStepSeconds = 6;
    ~SoundTestWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override;
    void onShow() override;
    int volumeStep() const { return mVolumeStep; }
    static Uint32 soundTestTimerCallback(Uint32 interval, void* param);
    // The music volume of a step: 42, 85 or 128.
    static int stepVolume(int step);

  private:
    void nextRound();
    void stopTimer();
    int mVolumeStep = 0;
    SDL_TimerID mTimer = nullptr;
};

// The file calls of the SD-card test, so that tests can put a faulty card in place.
struct TestFileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    ssize_t (*read)(int fd, void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
};
// Null puts the real calls back.
void setTestFileOps(const TestFileOps* ops);
// Starts the SD-card thread; SDL_CreateThread unless tests put another in place (null: SDL's).
using TestThreadStarter = SDL_Thread* (*)(int (*body)(void*), void* data);
void setTestThreadStarter(TestThreadStarter starter);

class SDCardTestWindow : public TestWindow {
  public:
    static constexpr int kBlock = 1024;
    static constexpr int kBlocks = 2048;
    static constexpr int kTotal = kBlock * kBlocks;
    ~SDCardTestWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override;
    void onShow() override;
    static int test_thread(void* window);

    int written() const { return mWritten.load(); }
    int readBytes() const { return mReadBytes.load(); }
    int writeMs() const { return mWriteMS.load(); }
    int readMs() const { return mReadMS.load(); }
    bool done() const { return mWriteDone.load() && mReadDone.load(); }
    int verdict() const { return mVerdict; }
    const char* text() const { return mText; }

  private:
    void writePhase();
    void readPhase();
    // A progress event when more than 100 ms passed since the last one of the phase.
    void progress(int elapsedMs);
    void join();

    SDL_Thread* mThread = nullptr;
    std::atomic<int> mWritten{0};
    std::atomic<int> mWriteMS{0};
    std::atomic<int> mReadBytes{0};
    std::atomic<int> mReadMS{0};
    std::atomic<bool> mReadDone{false};
    std::atomic<bool> mWriteDone{false};
    char mText[64] = {0};
    int mLastEventMs = 0;  // the thread's alone
    int mVerdict = 0;      // set once both phases are done
};

// The key lists of the two key tests, in the order they are asked for.
extern const int kPadTestKeys[13];
extern const int kUsbTestKeys[7];
