// Busy screens: the loading animation a thread draws while the main thread does slow work.
//
// A caller sets scanProgress.busy to 1 (and, for a scan, done and total to 0), starts the thread
// with SDL_CreateThread, does the work, sets busy to 0 (endBusyWork) and waits for the thread with
// SDL_WaitThread before it draws again or releases the LoadArgs. The threads touch no window.
#pragma once
#include <SDL/SDL.h>

#include <atomic>

// Shared with the busy-screen thread: the work's flag and the scan's counters.
struct ScanProgress {
    std::atomic<int> busy{0};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};
extern ScanProgress scanProgress;

// What a list build tells its busy screen.
struct LoadArgs {
    int type = 0;                   // window type being loaded; gives the screen's title
    const char* rompath = nullptr;  // the folder being scanned, or null: then no counter
    const char* label = nullptr;    // the system's label; not shown by the busy screen
    int reserved = 0;               // always 0
};

// The busy screen's title for a window type (null shows the product logo). The library installs
// it; until then the title is the logo.
using BusyTitleSource = const char* (*)(int windowType);
void setBusyTitleSource(BusyTitleSource source);

// Told of every animation frame once it is on the screen, on the busy-screen thread, with the
// frame's number from 0; null for none.
using BusyFrameHook = void (*)(int frame);
void setBusyFrameHook(BusyFrameHook hook);

// Decimal digits of n (of its magnitude when negative); 1 for 0.
int digitCount(int n);
// Until busy is 0: grows a row of one, two, three dots at the top of dst, five frames a step,
// with the done/total counter under it when asked, restoring from bg's area src between steps.
void animateProgressDots(SDL_Surface* bg, SDL_Surface* dot, SDL_Rect src, SDL_Rect dst,
                         bool showCounter, bool halfWidth);
// Sets busy to 0 and wakes a busy-screen thread at once, so that waiting for it takes no longer
// than its current frame's drawing.
void endBusyWork();
// Thread function of the list-build busy screen; args is a LoadArgs*. Shows nothing when the
// work ends within 280 ms.
int scanProgressThread(void* args);
// Thread function of the start-up busy screen ("LOADING" and dots on the background).
int loadingThread(void* unused);

// The part of r that lies on the surface (w or h 0 when none does).
SDL_Rect clipToSurface(SDL_Rect r, const SDL_Surface* surface);
