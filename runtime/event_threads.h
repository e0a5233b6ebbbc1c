// The battery monitor, the audio hot-plug monitor and the kernel-uevent listener.
#pragma once
#include <SDL/SDL.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>

#include "runtime/devices.h"

// The monitor lock of start-up: guards only the battery monitor's run flag and its wait.
extern SDL_mutex* monitorMutex;
extern SDL_cond* monitorCond;
extern std::atomic<int> monitorRunFlag;

constexpr Uint32 kBatteryPeriodMs = 5000;
constexpr int kHotplugPeriodMs = 100;

// Creates the monitor lock, sets the run flag and starts batteryMonitorThread.
SDL_Thread* startBatteryMonitor();
// Clears the run flag under the lock and wakes the monitor, waits for it and frees the lock.
void stopBatteryMonitor(SDL_Thread* thread);
int batteryMonitorThread(void* unused);
// Samples the battery (twice when the raw reading moved); posts event_battery and returns 1 when
// the level changed since the last check, else returns 0.
int checkBattery();

using HotplugCallback = void (*)(int device, int present);
// Sets the hot-plug run flag, then starts hotplugThread, which reports changes to callback.
SDL_Thread* startAudioHotplugMonitor(HotplugCallback callback = nullptr);
int hotplugThread(void* unused);
// The poll loop; returns -1 when stopped.
int audio_hotplug_thread(HotplugCallback callback);
void onAudioHotplug(int device, int present);
// Clears the hot-plug run flag and wakes the monitor; returns 1.
int stop_audio_hotplug_thread();

// The ids of the audio devices seen present, in the order they came.
constexpr int kMaxHotplugDevices = 12;
struct HotplugSet {
    int ids[kMaxHotplugDevices];
    int count = 0;
};
int hotplug_find(const HotplugSet& set, int device);
// 0, or -1 when the set is full.
int hotplug_add(HotplugSet& set, int device);
// 0, also when the id was not there.
int hotplug_remove(HotplugSet& set, int device);

void start_ums_check_thread();
// Ends the listener's loop; does not wait for it.
void stop_ums_check_thread();
// The listener loop over an open uevent socket, or -1 when none could be opened: waits at most
// 100 ms per pass, prints every message. Returns the number of passes made.
unsigned listenForUevents(int fd, const std::function<bool()>& keepRunning);
constexpr size_t kUeventBufferSize = 2048;
// The first string of a received message of n bytes held in a buffer of n + 1.
std::string ueventHeader(char* buffer, ssize_t n);

void logThreadIdentity(const char* label);
