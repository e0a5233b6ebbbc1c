// The status bar across the top (title, volume, sound output, battery), the hint bar across the
// bottom, the background and the full-screen frame.
#pragma once
#include <SDL/SDL.h>

int drawSoundCardIcon(SDL_Surface* target, bool restoreTitleBar);
int drawBatteryIcon(SDL_Surface* target, bool restoreTitleBar);
Uint32 playEnterSound(Uint32 interval, void* param);
void drawTitleAndVolume(SDL_Surface* target, const char* title);
void drawHintLeft(SDL_Surface* target, SDL_Surface* plate, int x, int y, const char* iconFile,
                  const char* label);
int drawHintRight(SDL_Surface* target, SDL_Surface* plate, int right, int y, const char* iconFile,
                  const char* label);
int drawKeyHintRight(SDL_Surface* target, SDL_Surface* plate, int right, int y, const char* letter,
                     const char* label);
void drawMainHints(SDL_Surface* target);
void drawListHints(SDL_Surface* target, const char* aLabel, const char* bLabel);
bool isListWindowType(int type);
void drawBackground(SDL_Surface* target);
void drawFrame(SDL_Surface* target, const char* title, int windowType);

// The battery icon's file for a battery level.
const char* batteryIconFile(int level);
