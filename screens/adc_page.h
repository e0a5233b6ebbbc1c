// The battery ADC page: the battery's raw reading and the USB power state, redrawn twice a second.
#pragma once
#include <SDL/SDL.h>

#include "ui/window.h"

class ADCInfoWindow : public QuorixWindow {
  public:
    static constexpr Uint32 kRedrawMs = 500;

    ADCInfoWindow(int titleId, int type);
    ~ADCInfoWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override {}
    void onShow() override {}
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}

    bool redrawTimerRunning() const { return redrawTimer != nullptr; }
    // The two lines the page shows.
    static std::string pageText();

  private:
    SDL_TimerID redrawTimer = nullptr;
};

Uint32 adcRedrawCallback(Uint32 interval, void* param);
