// The key codes of the whole launcher and the key reader that produces them.
#pragma once
#include <SDL/SDL.h>

enum KeyCode {
    key_none = 0,
    key_a = 1,
    key_b = 2,
    key_x = 3,
    key_y = 4,
    key_up = 5,
    key_down = 6,
    key_left = 7,
    key_right = 8,
    key_start = 9,
    key_coin = 10,
    key_nenu_key = 11,
    key_hotkey1 = 12,
    key_hotkey2 = 13,
    key_hotkey3 = 14,
    key_hotkey4 = 15,
    event_battery = 16,
    event_hotplug = 17,
    event_notify = 18,
    event_poweroff = 19,
    event_countdown = 20,
    event_refresh = 22,
    event_chdir = 23,
    event_test_timeout = 24,
    event_loadthumb = 26,
    key_max_key = 27,
};

// Blocks until a mapped key or a user event arrives; copies a user event into ev when given.
int waitKeyEvent(SDL_Event* ev = nullptr);
const char* keyName(int code);
// Maps one SDL event to its code, or -1 when the reader ignores it. No side effects.
int mapKeyEvent(const SDL_Event& ev);
// Pushes a user event carrying code; returns false when SDL's queue refused it.
bool pushUserEvent(int code, void* data1 = nullptr);

void doPoweroff();
int sendPoweroffEvent();
void eventHook();

// Sets AUDIODEV by whether the second sound output is present.
void setAudioDeviceEnv();
// Opens the audio with the launcher's fixed format; returns Mix_OpenAudio's result.
int openLauncherAudio();

// The power-off countdown window is made by the notice layer; until it is installed a power-off
// request is only logged.
class QuorixWindow;
using PoweroffWindowMaker = QuorixWindow* (*)();
void setPoweroffWindowMaker(PoweroffWindowMaker maker);
