/*
 * Wraps a code and an optional pointer in an SDL user event.
 */
#include "runtime/events.h"

bool pushUserEvent(int code, void* data1) {
    SDL_Event ev;
    ev.type = SDL_USEREVENT;
    ev.user.code = code;
    ev.user.data1 = data1;
    ev.user.data2 = nullptr;
    return SDL_PushEvent(&ev) == 0;
}
