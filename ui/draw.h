// The drawing vocabulary: the one text primitive, multi-line text, skin icons and key badges.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

constexpr int kScreenW = 320;
constexpr int kScreenH = 240;
constexpr int kStatusBarH = 38;
constexpr int kHintBarY = 202;
constexpr int kListY = 38;
constexpr int kListH = 164;
constexpr int kRowH = 32;
constexpr Uint32 kBackgroundFill = 0x109D;

enum TextAlign {
    ALIGN_TOP_LEFT = 0,
    ALIGN_CENTER = 1,
    ALIGN_TOP_RIGHT = 2,
    ALIGN_LEFT_MIDDLE = 3,
    ALIGN_RIGHT_MIDDLE = 4,
};

void flipScreen();
// Returns the rendered width, 0 when nothing was drawn. The text is not clipped to rect.
int drawText(SDL_Surface* target, TTF_Font* font, SDL_Rect rect, const char* text, SDL_Color color,
             int align, bool shadow);
int drawTextLines(SDL_Surface* target, TTF_Font* font, const SDL_Rect* rect, const char* text,
                  const char* delimiters, const SDL_Color* color, int align, bool shadow);
void drawSkinIcon(SDL_Surface* target, SDL_Surface* plate, const SDL_Rect* at, const char* file);
void drawKeyBadge(SDL_Surface* target, SDL_Surface* badge, const SDL_Rect* at, const char* letter);
// Where drawText puts a tw x th text in rect for an alignment code.
void alignText(const SDL_Rect& rect, int tw, int th, int align, int* x, int* y);
// Draws text with the bytes [start, start + length) in red, set 2 pixels apart from the rest and
// 1 pixel lower; a piece outside the text draws it whole. Alignment: 1 centred, 0 top-left, any
// other value right-aligned at the top. Returns the width drawn, 0 without a font.
int drawTextWithHighlight(SDL_Surface* target, TTF_Font* font, SDL_Rect rect, const char* text,
                          SDL_Color color, int align, int start, int length);
