#include "ui/busy_screen.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "ui/draw.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/thumbnail.h"
#include "ui/window.h"

ScanProgress scanProgress;

namespace {

constexpr int kFrameMs = 28;
// 5 frames of 28 ms hold each phase for 140 ms plus drawing time, so the four phases take about
// 560 ms.
constexpr int kFramesPerDot = 5;
constexpr int kGraceFrames = 10;  // work that ends within these frames shows nothing
constexpr int kTitleText = 83;    // "Scan Games"
constexpr int kLoadingText = 75;  // "LOADING"
constexpr Uint32 kShade = 0xaa000000;
const char* const kBoxFile = "skin/pop-bg.png";
const char* const kDotFile = "skin/progress-dot.png";

// A plain pointer, so it must be set before a scan thread starts; the atomic hook below may change
// during the animation.
BusyTitleSource titleSource = nullptr;
std::atomic<BusyFrameHook> frameHook{nullptr};

bool busy() {
    return scanProgress.busy.load() != 0;
}

// Wakes a sleeping frame when the work ends; guards nothing but that wake-up.
std::mutex wakeLock;
std::condition_variable wake;

// One frame's pause, cut short when the work ends.
void sleepFrame() {
    std::unique_lock<std::mutex> hold(wakeLock);
    wake.wait_for(hold, std::chrono::milliseconds(kFrameMs), [] { return !busy(); });
}

// Rectangles come by value because SDL_BlitSurface writes the clipped result into the destination
// rectangle.
void blitPart(SDL_Surface* from, SDL_Rect part, SDL_Surface* to, SDL_Rect at) {
    SDL_BlitSurface(from, &part, to, &at);
}

// Shows the back surface, updating only r of the display.
void presentArea(SDL_Rect r) {
    if (!screenSurface || !backSurface) return;
    SDL_BlitSurface(backSurface, nullptr, screenSurface, nullptr);
    SDL_Rect clipped = clipToSurface(r, screenSurface);
    // An empty rectangle would mean the whole screen to SDL_UpdateRect.
    if (clipped.w > 0 && clipped.h > 0)
        SDL_UpdateRect(screenSurface, clipped.x, clipped.y, clipped.w, clipped.h);
}

void presentAll() {
    presentArea({0, 0, (Uint16)kScreenW, (Uint16)kScreenH});
}

void darkenListArea(SDL_Surface* target) {
    // SDL_FillRect overwrites instead of blending, so the shade needs a surface of its own that is
    // then blitted over the target.
    SDL_Surface* shade = createSurface32(kScreenW, kScreenH);
    if (!shade) return;
    SDL_FillRect(shade, nullptr, kShade);
    SDL_Rect part = {0, 0, (Uint16)kScreenW, (Uint16)kListH};
    blitPart(shade, part, target, {0, (Sint16)kListY, 0, 0});
    SDL_FreeSurface(shade);
}

SDL_Surface* loadBusyImage(const char* file) {
    return loadSkinImage(currentThemeDir, kDefaultThemeDir, file);
}

}  // namespace

void endBusyWork() {
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        scanProgress.busy = 0;
    }
    wake.notify_all();
}

void setBusyTitleSource(BusyTitleSource source) {
    titleSource = source;
}

void setBusyFrameHook(BusyFrameHook hook) {
    frameHook = hook;
}

// Computed in int before narrowing: x -30 with width 100 becomes x 0 with width 70. A null surface
// gives an empty rectangle.
SDL_Rect clipToSurface(SDL_Rect r, const SDL_Surface* surface) {
    int w = surface ? surface->w : 0;
    int h = surface ? surface->h : 0;
    int x0 = std::max<int>(r.x, 0), y0 = std::max<int>(r.y, 0);
    int x1 = std::min<int>(r.x + (int)r.w, w), y1 = std::min<int>(r.y + (int)r.h, h);
    if (x1 <= x0 || y1 <= y0) return {(Sint16)x0, (Sint16)y0, 0, 0};
    return {(Sint16)x0, (Sint16)y0, (Uint16)(x1 - x0), (Uint16)(y1 - y0)};
}

int digitCount(int n) {
    // Widened first, because negating the smallest int would overflow. The sign is not counted,
    // and 0 has one digit.
    long long magnitude = n < 0 ? -(long long)n : n;
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        digits++;
    }
    return digits;
}

void animateProgressDots(SDL_Surface* bg, SDL_Surface* dot, SDL_Rect src, SDL_Rect dst,
                         bool showCounter, bool halfWidth) {
    int width = dst.w, inset = 0;
    if (halfWidth) {
        width = dst.w / 2;
        inset = (dst.w - width) / 2;
    }
    for (int count = 0; busy(); count++) {
        if (bg && dot && backSurface) {
            const int dw = dot->w, dh = dot->h;
            const int phase = (count / kFramesPerDot) % 4;
            if (phase == 0) {
                blitPart(bg, src, backSurface, dst);
            } else {
                int x = dst.x + inset + phase * (width - 3 * dw) / 4 + (phase - 1) * dw;
                SDL_Rect at = {(Sint16)x, dst.y, 0, 0};
                SDL_BlitSurface(dot, nullptr, backSurface, &at);
            }
            // Read once, so that the text agrees with itself while the scan moves on.
            const int total = scanProgress.total.load();
            const int done = scanProgress.done.load();
            if (showCounter && total > 0) {
                const int below = dh + 10;
                SDL_Rect box = dst;
                box.y = (Sint16)(dst.y + below);
                box.h = (Uint16)std::max(0, (int)dst.h - below);
                if (phase != 0) {
                    SDL_Rect part = src;
                    part.y = (Sint16)(src.y + below);
                    part.h = box.h;
                    blitPart(bg, part, backSurface, box);
                }
                char text[32];
                snprintf(text, sizeof text, "%*d/%d", digitCount(total), done, total);
                drawText(backSurface, fontBold, box, text, colorNotify, ALIGN_CENTER, false);
            }
            presentArea({(Sint16)(dst.x - 30), dst.y, (Uint16)(dst.w + 40), dst.h});
            if (BusyFrameHook hook = frameHook.load()) hook(count);
        }
        sleepFrame();
    }
}

int scanProgressThread(void* arg) {
    const LoadArgs* args = static_cast<const LoadArgs*>(arg);
    const int type = args ? args->type : 0;
    const char* rompath = args ? args->rompath : nullptr;
    printf("sdata->type is %d\n", type);
    if (!backSurface) return 0;
    // Nothing is drawn for work that ends within the grace, so that it never waits for a frame.
    for (int i = 0; i < kGraceFrames && busy(); i++) sleepFrame();
    if (!busy()) return 0;
    drawFrame(backSurface, titleSource ? titleSource(type) : nullptr, type);
    drawSoundCardIcon(backSurface, true);
    drawBatteryIcon(backSurface, true);
    darkenListArea(backSurface);

    SDL_Surface* box = loadBusyImage(kBoxFile);
    if (!box) return 0;
    const int pw = box->w, ph = box->h;
    const SDL_Rect boxAt = {(Sint16)((kScreenW - pw) / 2), (Sint16)((kScreenH - ph) / 2),
                            (Uint16)pw, 30};
    blitPart(box, {0, 0, (Uint16)pw, (Uint16)ph}, backSurface, boxAt);
    drawText(backSurface, fontBold, boxAt, getLangString(kTitleText), colorTitle, ALIGN_CENTER,
             true);
    presentAll();

    if (SDL_Surface* dot = loadBusyImage(kDotFile)) {
        const int h = dot->h + (rompath ? 40 : 0);
        const int w = pw - 10;
        SDL_Rect dst = {(Sint16)((kScreenW - w) / 2 + 5), (Sint16)((kScreenH - h) / 2 + 5),
                        (Uint16)std::max(0, w), (Uint16)h};
        SDL_Rect src = {(Sint16)((pw - w) / 2 + 5), (Sint16)((ph - h) / 2 + 5), dst.w, dst.h};
        animateProgressDots(box, dot, src, dst, rompath != nullptr, true);
        SDL_FreeSurface(dot);
    }
    SDL_FreeSurface(box);
    return 0;
}

int loadingThread(void*) {
    if (!backSurface) return 0;
    drawBackground(backSurface);
    TTF_Font* font = fontBold ? fontBold : fontRegular;
    const int fh = font ? TTF_FontHeight(font) : 0;
    SDL_Rect listArea = {0, (Sint16)kListY, (Uint16)kScreenW, (Uint16)kListH};
    const int w = drawText(backSurface, font, listArea, getLangString(kLoadingText), colorTitle,
                           ALIGN_CENTER, false);
    presentAll();
    SDL_Surface* dot = loadBusyImage(kDotFile);
    SDL_Rect area = {(Sint16)((kScreenW - w) / 2 + 5), (Sint16)((kScreenH - fh) / 2 + fh + 6),
                     (Uint16)w, (Uint16)(dot ? dot->h : kListH)};
    // The background shares the screen's coordinates, so one rectangle serves as source and
    // destination. Unlike dot, it is not freed here.
    animateProgressDots(skinBackground, dot, area, area, false, false);
    if (dot) SDL_FreeSurface(dot);
    return 0;
}
