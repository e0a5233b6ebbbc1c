// The window shown when nothing else is: the full-screen frame of the main menu.
#pragma once
#include "runtime/window.h"

class HomeWindow : public QuorixWindow {
  public:
    HomeWindow() : QuorixWindow(107, 0) {}
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override {}
    void onShow() override {}
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}
};
