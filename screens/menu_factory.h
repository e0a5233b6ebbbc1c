// Window types, the factory of the list each window type hosts, and the busy screen around the
// slow list builds.
#pragma once
#include <functional>
#include <string>

#include "ui/busy_screen.h"

class ListMenu;
struct EmuInfo;

// The type of every window and every action.
enum WindowType {
    WT_FLOAT = -1,
    WT_MAIN = 0,
    WT_SYSTEMS = 1,
    WT_FAVOURITES = 2,
    WT_APPS = 3,
    WT_FILES = 4,
    WT_FIRST_SYSTEM = 5,  // 5 to 14: the built-in systems by system id
    WT_LAST_SYSTEM = 14,
    WT_OTHER = 15,
    WT_SETTINGS = 16,
    WT_DETAIL = 17,
    WT_DEVICE_INFO = 18,
    WT_RECENT = 19,
    WT_HARDWARE_TEST = 20,
    WT_BATTERY_ADC = 21,
    WT_LANGUAGES = 23,
    WT_CUSTOM_EMULATOR = 24,
    WT_THEMES = 25,
    WT_KEYBOARD = 26,
    WT_GLOBAL_SEARCH = 27,
    WT_TEST = 28,
};

// The list of a window type, owned by the caller, or null for a type that hosts none. ppath and
// search matter only for the built-in systems.
ListMenu* createMenu(int type, const std::string& ppath, const std::string& search);
// The game list of a custom emulator, built under a busy screen; null without a ROM folder.
ListMenu* loadSystemList(EmuInfo* emu, int type, const std::string& ppath,
                         const std::string& search);
LoadArgs* clearLoadArgs(LoadArgs* args);

// Runs work on this thread while a busy-screen thread shows args, with scanProgress.busy set
// until the work is done. Keys pressed meanwhile are dropped so that they do not reach the window
// that asked for the work; user events stay queued.
void runUnderBusyScreen(LoadArgs* args, const std::function<void()>& work);
