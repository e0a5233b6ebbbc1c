// The key reader: the key table that turns SDL events into the launcher's codes.
#pragma once
#include <SDL/SDL.h>

#include "runtime/events.h"

// Blocks until a mapped key or a user event arrives; copies a user event into ev when given.
int waitKeyEvent(SDL_Event* ev = nullptr);
const char* keyName(int code);
// Maps one SDL event to its code, or -1 when the reader ignores it. No side effects.
int mapKeyEvent(const SDL_Event& ev);
// What the key reader does itself for a user event before passing it on: reopens the audio on a
// hot-plug, plays the confirmation sound a timer asked for, queues the power-off countdown.
// Readers of their own call it too.
void actOnReaderEvent(int code);

// SDL turns SIGTERM and SIGINT into SDL_QUIT: the reader records it (and gives key_none) and the
// main loop ends as it would after the last window, saves and all.
bool quitRequested();
void noteQuitRequest();
void clearQuitRequest();
// Every place that throws queued events away hands each one here: a button that acts on release
// and whose press was thrown away must not act when it is let go, on a window that the work done
// meanwhile opened. Its release is then ignored once.
void noteDroppedEvent(const SDL_Event& ev);
// Forgets such presses (a fresh start of the reader).
void forgetDroppedPresses();
// The number of mixer channels the launcher plays on; every opening of the audio allocates them.
constexpr int kMixerChannels = 4;

void doPoweroff();
int sendPoweroffEvent();
void eventHook();

// Sets AUDIODEV by whether the second sound output is present.
void setAudioDeviceEnv();
// Opens the audio with the launcher's fixed format; returns Mix_OpenAudio's result.
int openLauncherAudio();

// What a power-off request queues: the notice layer's countdown unless another maker is set;
// with none the request is only logged.
class QuorixWindow;
using PoweroffWindowMaker = QuorixWindow* (*)();
void setPoweroffWindowMaker(PoweroffWindowMaker maker);
