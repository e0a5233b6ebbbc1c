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

// Type and key must both match, so pressing SDLK_SPACE maps to nothing and only its release gives
// key_a.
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

// Indexed by the code itself, so the order has to follow the numeric values of the codes.
const char* const kKeyNames[] = {
    "key_none",    "key_a",         "key_b",         "key_x",        "key_y",
    "key_up",      "key_down",      "key_left",      "key_right",    "key_start",
    "key_coin",    "key_nenu_key",  "key_hotkey1",   "key_hotkey2",  "key_hotkey3",
    "key_hotkey4", "event_battery", "event_hotplug", "event_notify",
};

PoweroffWindowMaker poweroffWindowMaker = makePoweroffCountdown;

bool quitSeen = false;  // main thread only
// Release-acting keys whose press was thrown away unread and whose release has not come yet.
SDLKey droppedPresses[8];
// Stays at six or below, one for each SDL_KEYUP row of kKeyTable, because noteDroppedEvent refuses
// other keys and duplicates.
int droppedPressCount = 0;

bool actsOnRelease(SDLKey sym) {
    for (const KeyBinding& b : kKeyTable)
        if (b.eventType == SDL_KEYUP && b.sym == sym) return true;
    return false;
}

int droppedPressAt(SDLKey sym) {
    for (int i = 0; i < droppedPressCount; i++)
        if (droppedPresses[i] == sym) return i;
    return -1;
}

// True (and forgotten) when the press of sym was thrown away.
bool takeDroppedPress(SDLKey sym) {
    int i = droppedPressAt(sym);
    if (i < 0) return false;
    // The last entry fills the gap, as order is irrelevant: taking the first of {ESCAPE, SPACE,
    // LALT} leaves {LALT, SPACE}.
    droppedPresses[i] = droppedPresses[--droppedPressCount];
    return true;
}

// Uses channel 0 while the click uses channel 1, so neither cuts the other off.
void playEnterSoundNow() {
    if (skinEnterSound && Mix_PlayChannelTimed(0, skinEnterSound, 0, -1) < 0)
        printf("Mix_PlayChunk: %s\n", Mix_GetError());
}

void playClick() {
    if (!skinClickSound) return;
    if (Mix_PlayChannelTimed(1, skinClickSound, 0, -1) < 0)
        printf("Mix_PlayChunk: %s\n", SDL_GetError());
}

void reopenAudio() {
    set_volume(GetKeyShm(&keyShm, KEYSHM_VOLUME));
    Mix_CloseAudio();
    // SDL reads AUDIODEV when the device is opened, so it has to be set before that.
    setAudioDeviceEnv();
    if (openLauncherAudio() < 0) {
        printf("open auido fail: %s\n", SDL_GetError());
        Mix_PauseMusic();
        return;
    }
    printf("audio reopened on %s\n", getenv("AUDIODEV"));
    // Closing the mixer stopped the music; it starts again from the beginning and loops without
    // end.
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
    if (code == event_enter_sound) playEnterSoundNow();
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
        // What was logged is out before the program idles.
        fflush(stdout);
        if (!SDL_WaitEvent(&ev)) return key_none;
        if (ev.type == SDL_QUIT) {
            printf("quit requested\n");
            noteQuitRequest();
            return key_none;
        }
        if (ev.type == SDL_KEYDOWN) playClick();
        if (ev.type == SDL_KEYUP && takeDroppedPress(ev.key.keysym.sym)) {
            printf("release of %s ignored, its press was dropped\n",
                   SDL_GetKeyName(ev.key.keysym.sym));
            continue;
        }
        int code = mapKeyEvent(ev);
        if (code < 0) continue;
        if (ev.type == SDL_USEREVENT) {
            actOnReaderEvent(code);
            // The sound request is the reader's own business; no window sees it.
            if (code == event_enter_sound) continue;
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

// Only posts the request; the countdown is queued once actOnReaderEvent gets the code. The result
// is 0 even when the push fails.
int sendPoweroffEvent() {
    printf("send poweroff event\n");
    if (!pushUserEvent(event_poweroff)) printf("Failed to push poweroff SDL event\n");
    return 0;
}

void eventHook() {}

bool quitRequested() {
    return quitSeen;
}

void noteQuitRequest() {
    quitSeen = true;
}

void clearQuitRequest() {
    quitSeen = false;
}

void noteDroppedEvent(const SDL_Event& ev) {
    if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) return;
    SDLKey sym = ev.key.keysym.sym;
    if (!actsOnRelease(sym)) return;
    if (ev.type == SDL_KEYUP) {
        // Press and release both thrown away: nothing is left to ignore.
        takeDroppedPress(sym);
        return;
    }
    // A held key can repeat its press; a second entry would outlive the release and swallow a
    // later one.
    if (droppedPressAt(sym) < 0 &&
        droppedPressCount < (int)(sizeof droppedPresses / sizeof droppedPresses[0]))
        droppedPresses[droppedPressCount++] = sym;
}

void forgetDroppedPresses() {
    droppedPressCount = 0;
}

void setPoweroffWindowMaker(PoweroffWindowMaker maker) {
    poweroffWindowMaker = maker;
}

void setAudioDeviceEnv() {
    // putenv keeps the pointer instead of copying the text, so the buffers have to outlive the
    // call.
    static char dsp1[] = "AUDIODEV=/dev/dsp1";
    static char dsp[] = "AUDIODEV=/dev/dsp";
    putenv(is_audio_device_present(2) > 0 ? dsp1 : dsp);
}

int openLauncherAudio() {
    int result = Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048);
    // SDL_mixer opens with 8 channels; the launcher's fixed channels are set again each time.
    if (result == 0) Mix_AllocateChannels(kMixerChannels);
    return result;
}
