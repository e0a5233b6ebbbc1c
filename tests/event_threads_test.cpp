/*
 * Tests the background threads that watch the battery, the second sound device and kernel
 * messages. The battery and hot-plug tests change files under a temporary root, let a monitor or a
 * single check notice, then look at the SDL event queue, the drawn icon or a recorded callback.
 * The battery window, the event queue and the list of recorded callbacks outlive a test, so each
 * is refilled or emptied before it is relied on. Stopping is timed throughout, since a thread that
 * sleeps out its period would hold up the program's exit.
 */
#include "runtime/event_threads.h"

#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/devices.h"
#include "tests/test_support.h"
#include "ui/keys.h"
#include "ui/skin.h"
#include "ui/status_bar.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kAdc = "/sys/devices/soc/1c23400.battery/adc";

int elapsedMs(Clock::time_point since) {
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Throws away events left by earlier steps, so that later counts and waits see only new ones.
void drainEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
}

// Waits up to ms for a user event with that code to be queued, leaving it in the queue.
bool userEventQueued(int code, int ms) {
    // The do loop looks at least once, even with a wait of 0. Peeking leaves the event in place
    // for the waitKeyEvent() that usually follows. One look covers the first 16 user events in the
    // queue.
    auto start = Clock::now();
    do {
        SDL_Event evs[16];
        int n = SDL_PeepEvents(evs, 16, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
        for (int i = 0; i < n; i++)
            if (evs[i].user.code == code) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (elapsedMs(start) < ms);
    return false;
}

int queuedUserEvents(int code) {
    SDL_Event evs[64];
    int n = SDL_PeepEvents(evs, 64, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
    int count = 0;
    // Each comparison adds 0 or 1. If SDL_PeepEvents() fails it returns -1, the loop does not run
    // and the count is 0.
    for (int i = 0; i < n; i++) count += evs[i].user.code == code;
    return count;
}

// A solid icon under the built-in theme folder.
void writeIcon(const TempRoot& root, const char* file, Uint8 r, Uint8 g, Uint8 b) {
    // At 22 by 23 pixels, the point 11 right and 11 down lies well inside the icon; that is where
    // the fixture's probes read.
    writeImage(root.at(std::string("/usr/quorin/res/") + file), 22, 23, r, g, b);
}

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixel(SDL_Surface* s, int x, int y) {
    Rgb c;
    pixelAt(s, x, y, &c.r, &c.g, &c.b);
    return c;
}

// A plain surface with the status bar's icons drawn from the test's own icon files.
class IconFixture : public testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        drainEvents();
        free(currentThemeDir);
        // With no theme chosen the icons come from the built-in folder, where writeIcon() puts
        // them. The old string is freed first, and free() accepts a null pointer.
        currentThemeDir = nullptr;
        // Every icon gets its own colour, so one pixel is enough to tell which one was drawn.
        writeIcon(root, "skin/power-full-icon.png", 0, 200, 0);
        writeIcon(root, "skin/power-80%-icon.png", 200, 200, 0);
        writeIcon(root, "skin/power-50%-icon.png", 200, 100, 0);
        writeIcon(root, "skin/power-20%-icon.png", 200, 0, 0);
        writeIcon(root, "skin/power-0%-icon.png", 100, 0, 0);
        writeIcon(root, "skin/headphone-icon.png", 0, 0, 200);
        surface = SDL_CreateRGBSurface(0, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    }
    void TearDown() override {
        SDL_FreeSurface(surface);
        drainEvents();
    }
    Rgb batteryIcon() {
        drawBatteryIcon(surface, true);
        return pixel(surface, 288 + 11, 7 + 11);
    }
    Rgb soundCardBox() {
        // The box is painted first, so if no icon is drawn the probe reads 9, 9, 9 and not the
        // colour of an earlier icon.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 9, 9, 9));
        drawSoundCardIcon(surface, true);
        return pixel(surface, 234 + 11, 7 + 11);
    }
    // Samples until the window holds only this reading and the monitor has seen it.
    void settleBattery(const char* value) {
        // Ten samples replace the whole window. The checks then run until one reports no change,
        // three at most, and the events they posted are dropped. A failed ASSERT here leaves only
        // this helper, not the calling test.
        root.write(kAdc, value);
        for (int i = 0; i < 10; i++) getBatteryADC();
        for (int i = 0; i < 3 && checkBattery(); i++) {
        }
        ASSERT_EQ(0, checkBattery());
        drainEvents();
    }
    TempRoot root;
    SDL_Surface* surface = nullptr;
};

using BatteryMonitorIcon = IconFixture;

// Covers the path from reading to screen: the file changes, the check posts one event,
// waitKeyEvent() hands it over and the next draw picks the new icon.
TEST_F(BatteryMonitorIcon, FollowsTheBatteryWithinOneCheck) {
    const Rgb full = {0, 200, 0}, eighty = {200, 200, 0};
    settleBattery("46\n");
    EXPECT_EQ(full, batteryIcon());
    settleBattery("46\n");
    EXPECT_EQ(0, checkBattery()) << "a level that stays the same posts nothing";
    EXPECT_EQ(0, queuedUserEvents(event_battery));

    // A single 40 among nine 46s would be trimmed as a spike and leave the mean at 46, so a change
    // seen at the next check cannot come from a mean with one new reading in it.
    root.write(kAdc, "40\n");
    EXPECT_EQ(1, checkBattery());
    ASSERT_EQ(1, queuedUserEvents(event_battery));
    // This also takes the event off the queue, so it cannot be mistaken for a later one.
    EXPECT_EQ(event_battery, waitKeyEvent());
    EXPECT_EQ(eighty, batteryIcon()) << "the redraw after the event shows the new level";

    settleBattery("45\n");
    root.write(kAdc, "44\n");
    EXPECT_EQ(1, checkBattery()) << "a single unit is a change";
}

TEST_F(BatteryMonitorIcon, NoisyReadingsOfOneLevelPostNothing) {
    settleBattery("46\n");
    // Starts with 47 and alternates with 46. Twelve checks are more than the window holds, so the
    // mixture has replaced the settled readings by the end.
    for (int i = 0; i < 12; i++) {
        root.write(kAdc, i % 2 ? "46\n" : "47\n");
        EXPECT_EQ(0, checkBattery()) << "check " << i;
    }
    EXPECT_EQ(0, queuedUserEvents(event_battery)) << "noise woke the loop";
    root.write(kAdc, "40\n");
    EXPECT_EQ(1, checkBattery()) << "a real change still shows at the next check";
}

TEST(BatteryMonitor, StopsAtOnce) {
    ensureSdl();
    TempRoot root;
    root.write(kAdc, "46\n");
    // Stopped before it ever waits, and while it waits: neither may sit out the 5 s period.
    for (int pauseMs : {0, 0, 1, 50, 200}) {
        SDL_Thread* t = startBatteryMonitor();
        ASSERT_NE(nullptr, t);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        auto start = Clock::now();
        stopBatteryMonitor(t);
        EXPECT_LT(elapsedMs(start), 1000) << "stopped after " << pauseMs << " ms";
    }
    drainEvents();
}

TEST(BatteryMonitor, StopBetweenItsFlagCheckAndItsWaitIsNotLost) {
    ensureSdl();
    TempRoot root;
    root.write(kAdc, "46\n");
    // Sets up the monitor's shared lock, condition and flag by hand instead of calling
    // startBatteryMonitor(), because the test must hold the lock before the thread runs.
    monitorMutex = SDL_CreateMutex();
    monitorCond = SDL_CreateCond();
    monitorRunFlag.store(1);
    // Holding the lock while the monitor starts stops it at the lock with the flag still set:
    // the signal below then comes before its wait, and only a flag looked at again under the
    // lock ends it.
    SDL_mutexP(monitorMutex);
    SDL_Thread* t = SDL_CreateThread(batteryMonitorThread, nullptr);
    ASSERT_NE(nullptr, t);
    // Gives the new thread time to pass its flag check and block on the lock.
    SDL_Delay(50);
    // The flag is cleared before the signal and while the lock is still held, so the thread sees
    // it cleared once it gets the lock. Had it gone on to wait, it would miss the signal and sit
    // out its period, past the limit below.
    monitorRunFlag.store(0);
    SDL_CondSignal(monitorCond);
    SDL_mutexV(monitorMutex);
    auto start = Clock::now();
    SDL_WaitThread(t, nullptr);
    EXPECT_LT(elapsedMs(start), 1000);
    // SDL_WaitThread() has already joined the thread, so there is none to hand over.
    stopBatteryMonitor(nullptr);
    drainEvents();
}

TEST(BatteryMonitor, ReadingsFromTwoThreadsAgree) {
    TempRoot root;
    root.write(kAdc, "43\n");
    std::atomic<int> wrong{0};
    // The file stays at 43, so the mean of any full window is 43 however the two threads
    // interleave; another value means that one of them saw the window half changed.
    auto sample = [&] {
        for (int i = 0; i < 500; i++)
            if (getBatteryADC() != 43) wrong++;
    };
    // Readings from earlier tests must leave the window first, or they would count as wrong.
    for (int i = 0; i < 10; i++) getBatteryADC();
    std::thread other(sample);
    sample();
    other.join();
    EXPECT_EQ(0, wrong.load());
}

using HotplugMonitorIcon = IconFixture;

// Stops the hot-plug monitor however the test ends.
class HotplugRunning {
  public:
    explicit HotplugRunning(HotplugCallback callback = nullptr)
        : mThread(startAudioHotplugMonitor(callback)) {}
    ~HotplugRunning() { stop(); }
    bool started() const { return mThread != nullptr; }
    // Can be called twice: the pointer is cleared after the join, so the destructor does nothing
    // after an explicit stop. Joining twice would use a thread that SDL has already released. An
    // object of this class should be declared after the TempRoot, so that the thread ends before
    // the files go.
    void stop() {
        if (!mThread) return;
        stop_audio_hotplug_thread();
        SDL_WaitThread(mThread, nullptr);
        mThread = nullptr;
    }

  private:
    SDL_Thread* mThread;
};

// Runs without a callback, so the change arrives as an event. Plugging in must move AUDIODEV to
// the second device and show the icon, and unplugging must undo both.
TEST_F(HotplugMonitorIcon, Dsp1ShowsAndHidesTheIconAndMovesTheAudio) {
    const Rgb headphone = {0, 0, 200}, nothing = {9, 9, 9};
    HotplugRunning monitor;
    ASSERT_TRUE(monitor.started());
    EXPECT_EQ(nothing, soundCardBox());

    root.write("/dev/dsp1", "");
    ASSERT_TRUE(userEventQueued(event_hotplug, 200));
    EXPECT_EQ(event_hotplug, waitKeyEvent());
    EXPECT_STREQ("/dev/dsp1", getenv("AUDIODEV"));
    EXPECT_EQ(headphone, soundCardBox());

    root.remove("/dev/dsp1");
    ASSERT_TRUE(userEventQueued(event_hotplug, 200));
    EXPECT_EQ(event_hotplug, waitKeyEvent());
    EXPECT_STREQ("/dev/dsp", getenv("AUDIODEV"));
    EXPECT_EQ(nothing, soundCardBox());

    auto start = Clock::now();
    monitor.stop();
    EXPECT_LT(elapsedMs(start), 1000);
    Mix_CloseAudio();
}

std::mutex seenMutex;
std::vector<std::pair<int, int>> seen;
void recordHotplug(int device, int present) {
    // Runs on the monitor's thread, so the list is locked against a test that reads it meanwhile.
    std::lock_guard<std::mutex> lock(seenMutex);
    seen.push_back({device, present});
}
// Returns a copy, so that the caller can compare it without holding the lock.
std::vector<std::pair<int, int>> seenSoFar() {
    std::lock_guard<std::mutex> lock(seenMutex);
    return seen;
}

// An output that is there from the start is taken as the first state and not reported. Each pause
// of 250 ms is longer than the 200 ms the icon test allows for noticing a change, so the removal
// and the return are seen as two changes. The second device is reported under id 2.
TEST(HotplugMonitor, OutputPresentAtStartIsNoChange) {
    TempRoot root;
    root.write("/dev/dsp1", "");
    // Cleared before the monitor starts, when no other thread uses the list.
    seen.clear();
    HotplugRunning monitor(recordHotplug);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(seenSoFar().empty());
    root.remove("/dev/dsp1");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    root.write("/dev/dsp1", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Stopped before the comparison, so that no further entry can arrive.
    monitor.stop();
    std::vector<std::pair<int, int>> expect = {{2, 0}, {2, 1}};
    EXPECT_EQ(expect, seenSoFar());
}

TEST(HotplugMonitor, StopsAtOnce) {
    TempRoot root;
    for (int i = 0; i < 5; i++) {
        HotplugRunning monitor(recordHotplug);
        auto start = Clock::now();
        monitor.stop();
        EXPECT_LT(elapsedMs(start), 1000);
    }
}

TEST(HotplugMonitor, PresentSetHoldsTwelveInOrder) {
    HotplugSet set;
    // Ids start at 10 so that an id cannot pass for an index: 13 sits at 3. Once 13 is removed, 14
    // takes index 3 and the last id moves down by one as well.
    for (int id = 0; id < kMaxHotplugDevices; id++) EXPECT_EQ(0, hotplug_add(set, id + 10));
    EXPECT_EQ(-1, hotplug_add(set, 99));
    // The refused id must leave no trace in the full set.
    EXPECT_EQ(-1, hotplug_find(set, 99));
    EXPECT_EQ(3, hotplug_find(set, 13));
    EXPECT_EQ(0, hotplug_remove(set, 13));
    EXPECT_EQ(-1, hotplug_find(set, 13));
    EXPECT_EQ(3, hotplug_find(set, 14)) << "later ids move down";
    EXPECT_EQ(kMaxHotplugDevices - 2, hotplug_find(set, 10 + kMaxHotplugDevices - 1));
    EXPECT_EQ(0, hotplug_remove(set, 13)) << "removing an absent id is fine";
    EXPECT_EQ(kMaxHotplugDevices - 1, set.count);
}

TEST(UeventThread, ListenerWithoutASocketOnlyWaits) {
    std::atomic<bool> run{true};
    unsigned passes = 0;
    // The flag is atomic because both threads use it. The pass count is a plain variable, written
    // by the listener and read only after join().
    std::thread listener([&] { passes = listenForUevents(-1, [&] { return run.load(); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run = false;
    listener.join();
    EXPECT_GE(passes, 1u);
    // Ten passes in 300 ms means that a pass waits about 30 ms or more.
    EXPECT_LE(passes, 10u) << "a listener that cannot listen must not spin";
}

TEST(UeventThread, PrintsTheHeaderOfEveryMessage) {
    int fds[2];
    // Datagrams keep message borders, so each send() is received as one message, as with kernel
    // messages.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, fds));
    // The header ends at the first zero byte, so the ACTION and SUBSYSTEM fields behind it must
    // not be printed.
    const char message[] = "add@/devices/platform/usb\0ACTION=add\0SUBSYSTEM=usb";
    send(fds[1], message, sizeof message, 0);
    // This message is 500 bytes longer than the buffer and has no zero byte in it. The printed
    // text must stop at the buffer size, and the excess must not turn up as more output.
    std::string full(kUeventBufferSize + 500, 'u');
    send(fds[1], full.data(), full.size(), 0);
    close(fds[1]);
    int passes = 0;
    testing::internal::CaptureStdout();
    // Allows three passes: two for the messages and one to spare.
    listenForUevents(fds[0], [&] { return passes++ < 3; });
    std::string out = testing::internal::GetCapturedStdout();
    close(fds[0]);
    EXPECT_NE(std::string::npos, out.find("read: add@/devices/platform/usb\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("ACTION=add"));
    EXPECT_NE(std::string::npos, out.find("read: " + std::string(kUeventBufferSize, 'u') + "\n"))
        << "a message filling the buffer is still ended";
    EXPECT_EQ(std::string::npos, out.find(std::string(kUeventBufferSize + 1, 'u')));
}

TEST(UeventThread, ListenerStartsAndStops) {
    testing::internal::CaptureStdout();
    start_ums_check_thread();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop_ums_check_thread();
    // The test has no thread to join, so it sleeps with the capture still on to let the quit line
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("ums_check_thread pid ")) << out;
    EXPECT_NE(std::string::npos, out.find("ums_check_thread quit\n")) << out;
}

}  // namespace
