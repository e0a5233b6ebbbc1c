/*
 * Places and paints text, icons and key badges on a surface the caller supplies; only flipScreen
 * touches the display. Text is rendered by SDL_ttf to a temporary surface, positioned from its
 * measured size, blitted and freed within the call. drawTextLines and drawKeyBadge go through
 * drawText and so share its alignment codes, while drawTextWithHighlight has its own three
 * placements. Icons are loaded and released on each call, so nothing here is kept between calls.
 */
#include "ui/draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/skin.h"
#include "ui/window.h"

void flipScreen() {
    // Four zeros make SDL update the whole screen.
    if (screenSurface) SDL_UpdateRect(screenSurface, 0, 0, 0, 0);
}

// Text larger than the rectangle spills over evenly when centred: 120 pixels of text in a width of
// 100 start at r.x - 10.
void alignText(const SDL_Rect& r, int tw, int th, int align, int* x, int* y) {
    switch (align) {
        case ALIGN_TOP_LEFT:
            *x = r.x;
            *y = r.y;
            break;
        case ALIGN_CENTER:
            *x = r.x + ((int)r.w - tw) / 2;
            *y = r.y + ((int)r.h - th) / 2;
            break;
        case ALIGN_LEFT_MIDDLE:
            *x = r.x;
            *y = r.y + ((int)r.h - th) / 2;
            break;
        case ALIGN_RIGHT_MIDDLE:
            *x = r.x + (int)r.w - tw;
            *y = r.y + ((int)r.h - th) / 2;
            break;
        // ALIGN_TOP_RIGHT and any unknown code end here.
        default:
            *x = r.x + (int)r.w - tw;
            *y = r.y;
            break;
    }
}

int drawText(SDL_Surface* target, TTF_Font* font, SDL_Rect rect, const char* text, SDL_Color color,
             int align, bool shadow) {
    if (!font || !target || !text || !*text) return 0;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, color);
    if (!rendered) return 0;
    int x, y;
    alignText(rect, rendered->w, rendered->h, align, &x, &y);
    // The shadow, 1 right and 2 down, goes first so that the text covers it. If it cannot be
    // rendered, the text is still drawn.
    if (shadow) {
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, colorShadow)) {
            SDL_Rect at = {(Sint16)(x + 1), (Sint16)(y + 2), (Uint16)s->w, (Uint16)s->h};
            SDL_BlitSurface(s, nullptr, target, &at);
            SDL_FreeSurface(s);
        }
    }
    SDL_Rect at = {(Sint16)x, (Sint16)y, (Uint16)rendered->w, (Uint16)rendered->h};
    SDL_BlitSurface(rendered, nullptr, target, &at);
    int w = rendered->w;
    SDL_FreeSurface(rendered);
    return w;
}

// Splits text at the delimiters and gives each piece an equal share of the height, so the more
// lines, the tighter they stand. Returns 0 on every path, not a width.
int drawTextLines(SDL_Surface* target, TTF_Font* font, const SDL_Rect* rect, const char* text,
                  const char* delimiters, const SDL_Color* color, int align, bool shadow) {
    if (!text || !rect || !color) return 0;
    // strtok_r writes into the string it splits, so it gets a copy; the pieces point into that
    // copy, which must live until the last one is drawn.
    char* copy = strdup(text);
    if (!copy) return 0;
    char* pieces[64];
    int n = 0;
    char* save = nullptr;
    // Empty pieces vanish: "a\n\nb" gives two lines, not three. Pieces after the 64th are dropped.
    for (char* p = strtok_r(copy, delimiters, &save); p && n < 64;
         p = strtok_r(nullptr, delimiters, &save))
        pieces[n++] = p;
    if (n > 0) {
        // Rounds down: seven lines in 60 rows get 8 each and leave 4 unused at the bottom.
        int lineH = rect->h / n;
        for (int i = 0; i < n; i++) {
            SDL_Rect line = {rect->x, (Sint16)(rect->y + i * lineH), rect->w, (Uint16)lineH};
            drawText(target, font, line, pieces[i], *color, align, shadow);
        }
    }
    free(copy);
    return 0;
}

void drawSkinIcon(SDL_Surface* target, SDL_Surface* plate, const SDL_Rect* at, const char* file) {
    SDL_Surface* icon = loadThemeImage(file);
    // With a plate, the icon is centred on it, and the plate appears even if the icon fails to
    // load. Without one, the icon is centred in a 22 x 23 box at the same corner: a 16 x 15 icon
    // moves 3 right and 4 down.
    if (plate) {
        SDL_Rect p = {at->x, at->y, 0, 0};
        SDL_BlitSurface(plate, nullptr, target, &p);
        if (icon) {
            SDL_Rect i = {(Sint16)(at->x + (plate->w - icon->w) / 2),
                          (Sint16)(at->y + (plate->h - icon->h) / 2), 0, 0};
            SDL_BlitSurface(icon, nullptr, target, &i);
        }
    } else if (icon) {
        SDL_Rect i = {(Sint16)(at->x + (22 - icon->w) / 2), (Sint16)(at->y + (23 - icon->h) / 2), 0,
                      0};
        SDL_BlitSurface(icon, nullptr, target, &i);
    }
    if (icon) SDL_FreeSurface(icon);
}

void drawKeyBadge(SDL_Surface* target, SDL_Surface* badge, const SDL_Rect* at, const char* letter) {
    if (!badge) return;
    SDL_Rect p = {at->x, at->y, 0, 0};
    SDL_BlitSurface(badge, nullptr, target, &p);
    if (letter) {
        // Starting 1 pixel in and 1 narrower nudges the letter right: 9 pixels wide on a badge of
        // 20, it starts at 1 + (19 - 9) / 2 = 6 instead of 5.
        SDL_Rect r = {(Sint16)(at->x + 1), at->y, (Uint16)(badge->w - 1), (Uint16)badge->h};
        drawText(target, fontRegular, r, letter, colorKeyBadge, ALIGN_CENTER, false);
    }
}

namespace {

// The three placements of drawTextWithHighlight.
void placeHighlighted(const SDL_Rect& r, int w, int h, int align, int* x, int* y) {
    // Unlike alignText, the two middle-aligned codes have no branch of their own and land in the
    // last one.
    if (align == ALIGN_CENTER) {
        *x = r.x + ((int)r.w - w) / 2;
        *y = r.y + ((int)r.h - h) / 2;
    } else if (align == ALIGN_TOP_LEFT) {
        *x = r.x;
        *y = r.y;
    } else {
        *x = r.x + (int)r.w - w;
        *y = r.y;
    }
}

// Gives null for an empty piece, which the callers count as zero wide and blitPiece skips.
SDL_Surface* renderPiece(TTF_Font* font, const std::string& text, SDL_Color color) {
    return text.empty() ? nullptr : TTF_RenderUTF8_Blended(font, text.c_str(), color);
}

void blitPiece(SDL_Surface* target, SDL_Surface* piece, int x, int y) {
    if (!piece) return;
    SDL_Rect at = {(Sint16)x, (Sint16)y, (Uint16)piece->w, (Uint16)piece->h};
    SDL_BlitSurface(piece, nullptr, target, &at);
}

}  // namespace

// With a null target it only measures: the width is returned and nothing is painted. start and
// length count bytes, so both ends should fall between UTF-8 characters.
int drawTextWithHighlight(SDL_Surface* target, TTF_Font* font, SDL_Rect rect, const char* text,
                          SDL_Color color, int align, int start, int length) {
    if (!font || !text) return 0;
    const int n = (int)strlen(text);
    if (start < 0 || start >= n || length < 0 || length > n) {
        SDL_Surface* whole = renderPiece(font, text, color);
        if (!whole) return 0;
        int x, y;
        placeHighlighted(rect, whole->w, whole->h, align, &x, &y);
        if (target) blitPiece(target, whole, x, y);
        int w = whole->w;
        SDL_FreeSurface(whole);
        return w;
    }
    // A stretch that runs past the end is cut there: 5 bytes with start 3 and length 4 highlight
    // bytes 3 and 4.
    const int midEnd = std::min(n, start + length);
    const SDL_Color red = {255, 0, 0, 0};
    // This std::string constructor takes the first start bytes, not the text from start on.
    SDL_Surface* head = renderPiece(font, std::string(text, start), color);
    SDL_Surface* mid = renderPiece(font, std::string(text + start, midEnd - start), red);
    SDL_Surface* tail = renderPiece(font, std::string(text + midEnd), color);
    const int hw = head ? head->w : 0, mw = mid ? mid->w : 0, tw = tail ? tail->w : 0;
    // Both gaps count even beside an empty piece: with start 0 the red part begins 2 pixels in.
    // Widths of 30, 20 and 10 give 64.
    const int total = hw + 2 + mw + 2 + tw;
    // The font's height is the head's whenever there is a head; an empty head must not drop the
    // line by half its height.
    const int h = head ? head->h : TTF_FontHeight(font);
    int x, y;
    placeHighlighted(rect, total, h, align, &x, &y);
    if (target) {
        blitPiece(target, head, x, y);
        blitPiece(target, mid, x + hw + 2, y + 1);
        blitPiece(target, tail, x + hw + 2 + mw + 2, y);
    }
    for (SDL_Surface* s : {head, mid, tail})
        if (s) SDL_FreeSurface(s);
    return total;
}
