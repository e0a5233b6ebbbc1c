#include "runtime/event_threads.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/root.h"
#include "runtime/devices.h"
#include "runtime/events.h"

SDL_mutex* monitorMutex = nullptr;
SDL_cond* monitorCond = nullptr;
std::atomic<int> monitorRunFlag{0};

namespace {

// What the battery monitor last saw; only the monitor thread checks the battery.
std::atomic<int> lastBatteryLevel{0};
std::atomic<int> lastBatteryReading{0};

std::mutex hotplugMutex;
std::condition_variable hotplugCond;
bool hotplugRun = false;       // guarded by hotplugMutex
bool hotplugWatching = false;  // guarded by hotplugMutex: the state at start has been taken
std::atomic<HotplugCallback> hotplugCallback{onAudioHotplug};

// Each listener runs while the generation it was started with is the current one, so a stop
// reaches exactly the listeners started before it.
std::atomic<unsigned> ueventGeneration{0};

constexpr int kUeventWaitMs = 100;

void pauseListener() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kUeventWaitMs));
}

int openUeventSocket() {
    int fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        printf("uevent socket fail: %s\n", strerror(errno));
        return -1;
    }
    int size = 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl addr;
    memset(&addr, 0, sizeof addr);
    addr.nl_family = AF_NETLINK;
    // Port id 0 lets the kernel pick a free one; the process id is taken by a second listener.
    addr.nl_pid = 0;
    addr.nl_groups = 1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        printf("uevent bind fail: %s\n", strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

int ums_check_thread(unsigned generation) {
    logThreadIdentity("ums_check_thread");
    int fd = openUeventSocket();
    listenForUevents(fd, [generation] { return ueventGeneration.load() == generation; });
    if (fd >= 0) close(fd);
    printf("%s quit\n", "ums_check_thread");
    return 0;
}

}  // namespace

SDL_Thread* startBatteryMonitor() {
    monitorMutex = SDL_CreateMutex();
    monitorCond = SDL_CreateCond();
    monitorRunFlag.store(1);
    return SDL_CreateThread(batteryMonitorThread, nullptr);
}

void stopBatteryMonitor(SDL_Thread* thread) {
    SDL_mutexP(monitorMutex);
    monitorRunFlag.store(0);
    SDL_CondSignal(monitorCond);
    SDL_mutexV(monitorMutex);
    if (thread) SDL_WaitThread(thread, nullptr);
    SDL_DestroyCond(monitorCond);
    SDL_DestroyMutex(monitorMutex);
    monitorCond = nullptr;
    monitorMutex = nullptr;
}

int batteryMonitorThread(void*) {
    for (;;) {
        SDL_mutexP(monitorMutex);
        // Looked at under the lock, so a stop that came before the wait is never missed.
        if (monitorRunFlag.load()) SDL_CondWaitTimeout(monitorCond, monitorMutex, kBatteryPeriodMs);
        bool run = monitorRunFlag.load() != 0;
        SDL_mutexV(monitorMutex);
        if (!run) return 0;
        checkBattery();
    }
}

int checkBattery() {
    int reading = 0;
    int level = sampleBatteryADC(&reading);
    int last = lastBatteryLevel.load();
    // A new reading is a spike to the trimmed mean until a second one agrees: taking that second
    // one at once lets a real change of level show within one period, while noise wakes nobody.
    if (level == last && reading != lastBatteryReading.load()) level = sampleBatteryADC(&reading);
    lastBatteryReading.store(reading);
    if (level == last) return 0;
    lastBatteryLevel.store(level);
    if (!pushUserEvent(event_battery)) printf("Failed to push SDL event\n");
    return 1;
}

SDL_Thread* startAudioHotplugMonitor(HotplugCallback callback) {
    hotplugCallback.store(callback ? callback : onAudioHotplug);
    {
        std::lock_guard<std::mutex> lock(hotplugMutex);
        hotplugRun = true;
        hotplugWatching = false;
    }
    SDL_Thread* thread = SDL_CreateThread(hotplugThread, nullptr);
    // A change right after start must be seen as one, not taken for the state at start.
    std::unique_lock<std::mutex> lock(hotplugMutex);
    if (thread) hotplugCond.wait(lock, [] { return hotplugWatching || !hotplugRun; });
    return thread;
}

int hotplugThread(void*) {
    return audio_hotplug_thread(hotplugCallback.load());
}

int audio_hotplug_thread(HotplugCallback callback) {
    HotplugSet present;
    // What is there at start is no change.
    if (is_audio_device_present(kSecondAudioDevice) > 0) hotplug_add(present, kSecondAudioDevice);
    std::unique_lock<std::mutex> lock(hotplugMutex);
    hotplugWatching = true;
    hotplugCond.notify_all();
    while (hotplugRun) {
        hotplugCond.wait_for(lock, std::chrono::milliseconds(kHotplugPeriodMs),
                             [] { return !hotplugRun; });
        if (!hotplugRun) break;
        lock.unlock();
        bool now = is_audio_device_present(kSecondAudioDevice) > 0;
        bool before = hotplug_find(present, kSecondAudioDevice) >= 0;
        if (now && !before) {
            callback(kSecondAudioDevice, 1);
            hotplug_add(present, kSecondAudioDevice);
        } else if (!now && before) {
            callback(kSecondAudioDevice, 0);
            hotplug_remove(present, kSecondAudioDevice);
        }
        lock.lock();
    }
    hotplugWatching = false;
    return -1;
}

void onAudioHotplug(int device, int) {
    if (device != kSecondAudioDevice) return;
    if (!pushUserEvent(event_hotplug)) printf("Failed to push SDL event\n");
}

int stop_audio_hotplug_thread() {
    std::lock_guard<std::mutex> lock(hotplugMutex);
    hotplugRun = false;
    hotplugCond.notify_all();
    return 1;
}

int hotplug_find(const HotplugSet& set, int device) {
    for (int i = 0; i < set.count; i++)
        if (set.ids[i] == device) return i;
    return -1;
}

int hotplug_add(HotplugSet& set, int device) {
    if (set.count >= kMaxHotplugDevices) return -1;
    set.ids[set.count++] = device;
    return 0;
}

int hotplug_remove(HotplugSet& set, int device) {
    int at = hotplug_find(set, device);
    if (at < 0) return 0;
    for (int i = at; i + 1 < set.count; i++) set.ids[i] = set.ids[i + 1];
    set.count--;
    return 0;
}

void start_ums_check_thread() {
    unsigned generation = ++ueventGeneration;
    std::thread([generation] { ums_check_thread(generation); }).detach();
}

void stop_ums_check_thread() {
    ++ueventGeneration;
}

std::string ueventHeader(char* buffer, ssize_t n) {
    buffer[n] = 0;
    return std::string(buffer);
}

unsigned listenForUevents(int fd, const std::function<bool()>& keepRunning) {
    char buffer[kUeventBufferSize + 1];
    unsigned passes = 0;
    while (keepRunning()) {
        passes++;
        // Without a socket, or with one that keeps failing, the loop only waits.
        if (fd < 0) {
            pauseListener();
            continue;
        }
        pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, kUeventWaitMs);
        if (r == 0 || (r < 0 && errno == EINTR)) continue;
        ssize_t n = (r > 0 && (p.revents & POLLIN)) ? recv(fd, buffer, kUeventBufferSize, 0) : -1;
        if (n > 0)
            printf("read: %s\n", ueventHeader(buffer, n).c_str());
        else
            pauseListener();
    }
    return passes;
}

void logThreadIdentity(const char* label) {
    printf("%s pid %u tid %u (0x%x)\n", label, (unsigned)getpid(), (unsigned)SDL_ThreadID(),
           (unsigned)SDL_ThreadID());
}
