// The battery monitor, the audio hot-plug monitor and the kernel-uevent listener.
#pragma once
#include <SDL/SDL.h>

#include <atomic>

// The monitor lock of start-up: guards only the battery monitor's run flag and its wait.
extern SDL_mutex* monitorMutex;
extern SDL_cond* monitorCond;
extern std::atomic<int> monitorRunFlag;

int batteryMonitorThread(void* unused);
void checkBattery();
int hotplugThread(void* unused);
int audio_hotplug_thread(void (*callback)(int device, int present));
void onAudioHotplug(int device, int present);
int stop_audio_hotplug_thread();
int is_audio_device_present(int device);
void start_ums_check_thread();
void stop_ums_check_thread();
void logThreadIdentity(const char* label);
