#include "ui/keys.h"

#include <SDL/SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

#include "platform/keybox.h"
#include "platform/shell.h"
#include "runtime/devices.h"
#include "runtime/event_threads.h"
#include "ui/notice.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

struct KeyBinding {
    Uint8 eventType;  // SDL_KEYUP: acts on release; SDL_KEYDOWN: on press and every repeat
    SDLKey sym;
    int code;
};

const KeyBinding kKeyTable[] = {
    {SDL_KEYUP, SDLK_ESCAPE, key_nenu_key},  // MENU
    {SDL_KEYUP, SDLK_SPACE, key_a},          // A
    {SDL_KEYUP, SDLK_LALT, key_a},           // Y
    {SDL_KEYUP, SDLK_LSHIFT, key_b},         // X
    {SDL_KEYUP, SDLK_LCTRL, key_b},          // B
    {SDL_KEYUP, SDLK_RCTRL, key_start},      // SELECT
    {SDL_KEYDOWN, SDLK_UP, key_up},
    {SDL_KEYDOWN, SDLK_DOWN, key_down},
    {SDL_KEYDOWN, SDLK_LEFT, key_left},
    {SDL_KEYDOWN, SDLK_RIGHT, key_right},
    {SDL_KEYDOWN, SDLK_TAB, key_hotkey1},        // L
    {SDL_KEYDOWN, SDLK_BACKSPACE, key_hotkey2},  // R
};

const char* const kKeyNames[] = {
    "key_none",    "key_a",         "key_b",         "key_x",        "key_y",
    "key_up",      "key_down",      "key_left",      "key_right",    "key_start",
    "key_coin",    "key_nenu_key",  "key_hotkey1",   "key_hotkey2",  "key_hotkey3",
    "key_hotkey4", "event_battery", "event_hotplug", "event_notify",
};

PoweroffWindowMaker poweroffWindowMaker = makePoweroffCountdown;

void playClick() {
    if (!skinClickSound) return;
    if (Mix_PlayChannelTimed(1, skinClickSound, 0, -1) < 0)
        printf("Mix_PlayChunk: %s\n", SDL_GetError());
}

void reopenAudio() {
    set_volume(GetKeyShm(&keyShm, KEYSHM_VOLUME));
    Mix_CloseAudio();
    setAudioDeviceEnv();
    if (openLauncherAudio() < 0) {
        printf("open auido fail: %s\n", SDL_GetError());
        Mix_PauseMusic();
        return;
    }
    printf("audio reopened on %s\n", getenv("AUDIODEV"));
    if (skinMusic) Mix_PlayMusic(skinMusic, -1);
}

}  // namespace

int mapKeyEvent(const SDL_Event& ev) {
    if (ev.type == SDL_USEREVENT) return ev.user.code;
    if (ev.type != SDL_KEYUP && ev.type != SDL_KEYDOWN) return -1;
    for (const KeyBinding& b : kKeyTable)
        if (b.eventType == ev.type && b.sym == ev.key.keysym.sym) return b.code;
    return -1;
}

void actOnReaderEvent(int code) {
    if (code == event_hotplug) reopenAudio();
    if (code == event_poweroff) {
        if (poweroffWindowMaker)
            queueWindow(poweroffWindowMaker());
        else
            printf("power off requested, no countdown window\n");
    }
}

int waitKeyEvent(SDL_Event* out) {
    SDL_Event ev;
    for (;;) {
        if (!SDL_WaitEvent(&ev)) return key_none;
        if (ev.type == SDL_KEYDOWN) playClick();
        int code = mapKeyEvent(ev);
        if (code < 0) continue;
        if (ev.type == SDL_USEREVENT) {
            actOnReaderEvent(code);
            if (out) *out = ev;
        }
        return code;
    }
}

const char* keyName(int code) {
    if (code >= 0 && code < (int)(sizeof kKeyNames / sizeof kKeyNames[0])) return kKeyNames[code];
    if (code == key_max_key) return "key_max_key";
    return "event_unkown";
}

void doPoweroff() {
    runShellCommand("poweroff");
}

int sendPoweroffEvent() {
    printf("send poweroff event\n");
    if (!pushUserEvent(event_poweroff)) printf("Failed to push poweroff SDL event\n");
    return 0;
}

void eventHook() {}

void setPoweroffWindowMaker(PoweroffWindowMaker maker) {
    poweroffWindowMaker = maker;
}

void setAudioDeviceEnv() {
    static char dsp1[] = "AUDIODEV=/dev/dsp1";
    static char dsp[] = "AUDIODEV=/dev/dsp";
    putenv(is_audio_device_present(2) > 0 ? dsp1 : dsp);
}

int openLauncherAudio() {
    return Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048);
}
