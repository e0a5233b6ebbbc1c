/*
 * Passes input straight to waitKeyEvent and paints only a titled frame.
 */
#include "screens/home_window.h"

#include "runtime/keys.h"
#include "ui/status_bar.h"

int HomeWindow::handleInput() {
    return waitKeyEvent();
}

void HomeWindow::draw(SDL_Surface* target) {
    drawFrame(target, "QUORIN", type());
}
