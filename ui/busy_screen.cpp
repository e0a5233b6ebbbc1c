#include "ui/busy_screen.h"

#include <SDL/SDL.h>

ScanProgress scanProgress;

int loadingThread(void*) {
    while (scanProgress.busy.load()) SDL_Delay(28);
    return 0;
}
