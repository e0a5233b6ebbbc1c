// A test root with SDL up, known fonts and plain colours, so that drawing can be read back pixel
// by pixel: every colour the lists use has one channel of its own on a black surface.
#pragma once
#include <SDL/SDL_image.h>
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/test_support.h"
#include "ui/skin.h"
#include "ui/window.h"

class SkinFixture : public ::testing::Test {
  protected:
    static constexpr SDL_Color kText = {0, 255, 0, 0};         // green
    static constexpr SDL_Color kSelected = {0, 255, 0, 0};     // green
    static constexpr SDL_Color kHighlight = {255, 0, 255, 0};  // magenta
    static constexpr SDL_Color kSubtext = {0, 0, 255, 0};      // blue
    static constexpr SDL_Color kNumber = {255, 255, 0, 0};     // yellow
    static constexpr SDL_Color kTitle = {255, 0, 0, 0};        // red
    static constexpr SDL_Color kBlack = {0, 0, 0, 0};

    void SetUp() override {
        ensureSdl();
        fontRegular = TTF_OpenFont("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 16);
        fontBold = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14);
        ASSERT_NE(nullptr, fontRegular);
        ASSERT_NE(nullptr, fontBold);
        colorList = kText;
        colorListSel = kSelected;
        colorHighlight = kHighlight;
        colorSubtext = kSubtext;
        colorRowNumber = kNumber;
        colorShadow = kBlack;
        colorTitle = kTitle;
        colorNotify = kText;
        free(currentThemeDir);
        currentThemeDir = strdup("/mnt/SDCARD/Themes/test/");
        SDL_FillRect(backSurface, nullptr, 0);
    }

    void TearDown() override {
        if (fontRegular) TTF_CloseFont(fontRegular);
        if (fontBold) TTF_CloseFont(fontBold);
        fontRegular = fontBold = nullptr;
        free(currentThemeDir);
        currentThemeDir = nullptr;
        for (SDL_Surface** s : {&skinNumBg, &skinListNum, &skinBackground}) {
            if (*s) SDL_FreeSurface(*s);
            *s = nullptr;
        }
    }

    // A skin image of the current theme.
    std::string skinFile(const std::string& file) const {
        return root.at(std::string(currentThemeDir) + file);
    }
    void writeSkinImage(const char* file, int w, int h, Uint8 r, Uint8 g, Uint8 b) const {
        writeImage(skinFile(file), w, h, r, g, b);
    }
    SDL_Surface* loadSkin(const char* file) const { return IMG_Load(skinFile(file).c_str()); }

    TempRoot root;
};

// Which of the fixture's colours a pixel of blended text shows, by its strongest channels.
enum class Ink { None, Text, Highlight, Subtext, Other };

inline Ink inkAt(SDL_Surface* s, int x, int y) {
    Uint8 r, g, b;
    pixelAt(s, x, y, &r, &g, &b);
    if (r < 60 && g < 60 && b < 60) return Ink::None;
    if (g >= 60 && r < 30 && b < 30) return Ink::Text;
    if (r >= 60 && b >= 60 && g < 30) return Ink::Highlight;
    if (b >= 60 && r < 30 && g < 30) return Ink::Subtext;
    return Ink::Other;
}

// The columns and rows of an area where a given ink shows; empty when it shows nowhere.
struct InkSpan {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    bool empty() const { return right < 0; }
};

inline InkSpan inkSpan(SDL_Surface* s, Ink ink, int x0, int y0, int x1, int y1) {
    InkSpan span;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (inkAt(s, x, y) == ink) {
                span.left = std::min(span.left, x);
                span.right = std::max(span.right, x);
                span.top = std::min(span.top, y);
                span.bottom = std::max(span.bottom, y);
            }
    return span;
}

// True when the two surfaces hold the same pixels in the area.
inline bool sameArea(SDL_Surface* a, SDL_Surface* b, SDL_Rect area) {
    for (int y = area.y; y < area.y + area.h; y++)
        for (int x = area.x; x < area.x + area.w; x++) {
            Uint8 r1, g1, b1, r2, g2, b2;
            pixelAt(a, x, y, &r1, &g1, &b1);
            pixelAt(b, x, y, &r2, &g2, &b2);
            if (r1 != r2 || g1 != g2 || b1 != b2) return false;
        }
    return true;
}

inline SDL_Surface* blankSurface32() {
    SDL_Surface* s = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
    SDL_FillRect(s, nullptr, 0);
    return s;
}
