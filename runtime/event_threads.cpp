#include "runtime/event_threads.h"

#include <unistd.h>

#include <cstdio>

#include "platform/root.h"

SDL_mutex* monitorMutex = nullptr;
SDL_cond* monitorCond = nullptr;
std::atomic<int> monitorRunFlag{0};

namespace {
std::atomic<int> hotplugRunFlag{0};
}

int batteryMonitorThread(void*) {
    while (monitorRunFlag.load()) {
        SDL_mutexP(monitorMutex);
        if (monitorRunFlag.load()) SDL_CondWaitTimeout(monitorCond, monitorMutex, 5000);
        SDL_mutexV(monitorMutex);
        if (monitorRunFlag.load()) checkBattery();
    }
    return 0;
}

void checkBattery() {}

int hotplugThread(void*) {
    return audio_hotplug_thread(onAudioHotplug);
}

int audio_hotplug_thread(void (*)(int, int)) {
    hotplugRunFlag.store(1);
    while (hotplugRunFlag.load()) SDL_Delay(100);
    return -1;
}

void onAudioHotplug(int, int) {}

int stop_audio_hotplug_thread() {
    hotplugRunFlag.store(0);
    return 1;
}

int is_audio_device_present(int device) {
    if (device != 2) return 0;
    return access(rootedPath("/dev/dsp1").c_str(), R_OK) == 0 ? 1 : 0;
}

void start_ums_check_thread() {}
void stop_ums_check_thread() {}

void logThreadIdentity(const char* label) {
    printf("%s pid %u tid %u (0x%x)\n", label, (unsigned)getpid(), (unsigned)SDL_ThreadID(),
           (unsigned)SDL_ThreadID());
}
