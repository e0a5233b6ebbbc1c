// Windows drawn over the window beneath them: the floating base and the popup menu.
#pragma once
#include <SDL/SDL.h>

#include <memory>

#include "ui/window.h"

class TextMenu;

// A window of type -1 that shows a darkened snapshot of the frame beneath it.
class FloatWindow : public QuorixWindow {
  public:
    explicit FloatWindow(int titleId) : QuorixWindow(titleId, -1) {}
    ~FloatWindow() override;
    // Reads one event and drops it, so that a queued event never makes the input burst spin.
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override {}
    void onShow() override;
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}

    SDL_Surface* background() const { return mBackground; }

  protected:
    SDL_Surface* mBackground = nullptr;
};

// A short menu of choices over a skin picture near the bottom left, with OK/Cancel hints.
class PopUpWindow : public FloatWindow {
  public:
    // Takes ownership of menu (which may be null); imageFile is a skin file name.
    PopUpWindow(int titleId, TextMenu* menu, const char* imageFile);
    ~PopUpWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    std::string focusText() const override;

    TextMenu* menu() const { return mMenu.get(); }

  private:
    std::unique_ptr<TextMenu> mMenu;
    SDL_Surface* mBgImage = nullptr;
};
