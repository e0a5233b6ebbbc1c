// The key and event codes of the whole launcher, and the posting of a user event. The threads
// below the toolkit post events; the key reader above hands them to the windows.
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
    // A timer asks for the confirmation sound; the key reader plays it on the main thread.
    event_enter_sound = 21,
    event_refresh = 22,
    event_chdir = 23,
    event_test_timeout = 24,
    event_loadthumb = 26,
    key_max_key = 27,
};

// Pushes a user event carrying code; returns false when SDL's queue refused it.
bool pushUserEvent(int code, void* data1 = nullptr);
