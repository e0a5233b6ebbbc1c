// A root with SDL up, two known fonts, plain-coloured skin images and a window stack, for the
// carousel, the list window and the popups.
#pragma once
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/test_support.h"
#include "ui/keys.h"
#include "ui/skin.h"
#include "ui/window.h"

// Derived fixtures that override SetUp() or TearDown() must call these versions, which set up and
// clear the globals the windows use.
class NavFixture : public ::testing::Test {
  protected:
    static constexpr const char* kThemeDir = "/mnt/SDCARD/Themes/test/";

    void SetUp() override {
        ensureSdl();
        // The SDL queue is shared by the whole process, so events left by an earlier test would be
        // read as input here.
        drainEvents();
        fontRegular = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14);
        fontBold = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test draws with a null
        // font.
        ASSERT_NE(nullptr, fontRegular);
        ASSERT_NE(nullptr, fontBold);
        colorTitle = colorIconList = colorIconListSel = colorPopup =
            colorPopupSel = {255, 255, 255, 0};
        free(currentThemeDir);
        // The global is released with free(), so it needs a heap copy, not the constant itself.
        currentThemeDir = strdup(kThemeDir);
        SDL_FillRect(backSurface, nullptr, 0);
        windowStack = &stack;
    }

    void TearDown() override {
        // Windows go first, while the fonts and skin images still exist.
        freeAllWindows(stack);
        discardPendingWindows();
        windowStack = nullptr;
        TTF_CloseFont(fontRegular);
        TTF_CloseFont(fontBold);
        fontRegular = fontBold = nullptr;
        for (SDL_Surface** s :
             {&skinDotSelect, &skinDotUnselect, &skinTipsEmpty, &skinBackground}) {
            // Tests assign these surfaces themselves; nulling the pointers keeps the next test
            // from using or freeing them again.
            if (*s) SDL_FreeSurface(*s);
            *s = nullptr;
        }
        free(currentThemeDir);
        currentThemeDir = nullptr;
        drainEvents();
    }

    // A solid image in the test theme's folder.
    void writeSkin(const std::string& file, int w, int h, Uint8 r, Uint8 g, Uint8 b) const {
        writeImage(root.at(std::string(kThemeDir) + file), w, h, r, g, b);
    }

    // The caller owns the surface, unless it is stored in one of the skin globals that TearDown()
    // frees.
    static SDL_Surface* solid(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
        SDL_Surface* s = SDL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
        return s;
    }

    // Queues the key events of a console button as the keyboard sends them.
    static void press(int button) {
        struct Binding {
            int button;
            SDLKey sym;
            Uint8 type;
        };
        // A, B and the menu button act on key release, the others on key press, so each row
        // carries its event type.
        static const Binding kKeys[] = {
            {key_a, SDLK_SPACE, SDL_KEYUP},         {key_b, SDLK_LCTRL, SDL_KEYUP},
            {key_nenu_key, SDLK_ESCAPE, SDL_KEYUP}, {key_up, SDLK_UP, SDL_KEYDOWN},
            {key_down, SDLK_DOWN, SDL_KEYDOWN},     {key_left, SDLK_LEFT, SDL_KEYDOWN},
            {key_right, SDLK_RIGHT, SDL_KEYDOWN},   {key_hotkey1, SDLK_TAB, SDL_KEYDOWN},
        };
        for (const Binding& k : kKeys) {
            if (k.button != button) continue;
            SDL_Event ev;
            memset(&ev, 0, sizeof ev);
            ev.type = k.type;
            ev.key.type = k.type;
            ev.key.keysym.sym = k.sym;
            SDL_PushEvent(&ev);
            return;
        }
        // Codes without a key, such as the timer and battery events, go out as user events.
        pushUserEvent(button);
    }

    static void drainEvents() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
    }

    // Waits up to ms for a user event with code to be queued; leaves it queued.
    static bool userEventQueued(int code, int ms) {
        for (int waited = 0;; waited += 10) {
            SDL_PumpEvents();
            SDL_Event ev[32];
            // SDL_PEEKEVENT copies events without removing them, and at most 32 user events are
            // looked at per round.
            int n = SDL_PeepEvents(ev, 32, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
            for (int i = 0; i < n; i++)
                if (ev[i].user.code == code) return true;
            // Tested after the look at the queue, so even ms = 0 checks once.
            if (waited >= ms) return false;
            SDL_Delay(10);
        }
    }

    // Whether any pixel of s outside the screen's 320x240 differs from the fill colour.
    static bool touchedOutsideScreen(SDL_Surface* s, Uint32 fill) {
        SDL_LockSurface(s);
        bool touched = false;
        for (int y = 0; y < s->h && !touched; y++)
            for (int x = 0; x < s->w; x++) {
                if (x < 320 && y < 240) continue;
                // pitch counts bytes, so the row is found through a byte pointer before x counts
                // 32-bit pixels; s must have 32 bits per pixel.
                Uint32 v = ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x];
                if (v != fill) {
                    touched = true;
                    // Leaves the inner loop; the outer one ends through !touched.
                    break;
                }
            }
        SDL_UnlockSurface(s);
        return touched;
    }

    TempRoot root;
    WindowStack stack;
};
