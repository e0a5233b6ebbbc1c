/*
 * Draws the fixed parts of a screen: the background, the bar at the top and the key hints at the
 * bottom. drawFrame does them in that order, since the background covers what is already there;
 * the battery and sound output icons have their own calls, which first put the background back
 * under the icon. Hints on the right are laid out from x 310 leftwards, each returning its width
 * so that the next can stand beside it. Drawing the title also polls the shared volume flag and,
 * after a change, schedules a sound that travels from a timer to the event queue.
 */
#include "ui/status_bar.h"

#include <SDL/SDL_mixer.h>
#include <strings.h>

#include <cstdio>

#include "platform/keybox.h"
#include "runtime/devices.h"
#include "runtime/event_threads.h"
#include "runtime/events.h"
#include "ui/draw.h"
#include "ui/lang.h"
#include "ui/skin.h"

namespace {

constexpr int kIconW = 22;
constexpr int kIconH = 23;
constexpr int kIconY = (kStatusBarH - kIconH) / 2;
// With icons 22 wide this gives battery 288, volume 261 and sound card 234, so the three boxes do
// not overlap.
constexpr int kBatteryX = 310 - kIconW;
constexpr int kVolumeX = 310 - 2 * kIconW - 5;
constexpr int kSoundCardX = 300 - 3 * kIconW;

// Battery level thresholds, highest first: a level at or above `from` shows `file`.
struct BatteryTier {
    int from;
    const char* file;
};
// The first match wins, so the order must stay descending: 45 gives the 80% icon, 42 the 20% one,
// and 40 falls through to the 0% file.
const BatteryTier kBatteryTiers[] = {
    {46, "skin/power-full-icon.png"},
    {44, "skin/power-80%-icon.png"},
    {43, "skin/power-50%-icon.png"},
    {41, "skin/power-20%-icon.png"},
};

SDL_TimerID enterSoundTimer = 0;

TTF_Font* hintFont() {
    return fontMiddle ? fontMiddle : fontRegular;
}

// Source and target share coordinates because the background and title bar are drawn at 0,0.
// Without this an earlier icon would show through the transparent parts of the new one.
void restoreIconBox(SDL_Surface* target, SDL_Rect box, bool restoreTitleBar) {
    SDL_Rect dst = box;
    if (skinBackground)
        SDL_BlitSurface(skinBackground, &box, target, &dst);
    else
        SDL_FillRect(target, &dst, kBackgroundFill);
    dst = box;
    if (restoreTitleBar && skinTitleBar) SDL_BlitSurface(skinTitleBar, &box, target, &dst);
}

void drawNavHint(SDL_Surface* target) {
    if (skinTipsBar) {
        SDL_Rect at = {0, kHintBarY, 0, 0};
        SDL_BlitSurface(skinTipsBar, nullptr, target, &at);
    }
    if (skinHintItem) {
        drawHintLeft(target, skinHintItem, 10, kHintBarY, "skin/stat-nav-icon.png",
                     getLangString(90));
    } else if (SDL_Surface* nav = loadThemeImage("skin/stat-nav-icon.png")) {
        // Without a plate image the icon itself serves as the plate, so iconFile is null.
        drawHintLeft(target, nav, 10, kHintBarY, nullptr, getLangString(90));
        SDL_FreeSurface(nav);
    }
}

}  // namespace

const char* batteryIconFile(int level) {
    for (const BatteryTier& t : kBatteryTiers)
        if (level >= t.from) return t.file;
    return "skin/power-0%-icon.png";
}

int drawSoundCardIcon(SDL_Surface* target, bool restoreTitleBar) {
    if (is_audio_device_present(2) <= 0) return -1;
    SDL_Rect box = {kSoundCardX, kIconY, kIconW, kIconH};
    restoreIconBox(target, box, restoreTitleBar);
    printf("draw sound card at %d,%d\n", box.x, box.y);
    drawSkinIcon(target, nullptr, &box, "skin/headphone-icon.png");
    return -1;
}

int drawBatteryIcon(SDL_Surface* target, bool restoreTitleBar) {
    int level = getBatteryADC();
    SDL_Rect box = {kBatteryX, kIconY, kIconW, kIconH};
    restoreIconBox(target, box, restoreTitleBar);
    drawSkinIcon(target, nullptr, &box, batteryIconFile(level));
    return -1;
}

Uint32 playEnterSound(Uint32, void*) {
    // On SDL's timer thread: the mixer may be closed and opened again on the main thread at this
    // moment, so the main thread's key reader plays the sound.
    if (!pushUserEvent(event_enter_sound)) printf("Failed to push SDL event\n");
    // A result of 0 makes the timer fire once only.
    return 0;
}

void drawTitleAndVolume(SDL_Surface* target, const char* title) {
    TTF_Font* font = hintFont();
    if (skinTitleBar) {
        SDL_Rect at = {0, 0, 0, 0};
        SDL_BlitSurface(skinTitleBar, nullptr, target, &at);
    }
    // A null title, or QUORIN in any letter case, shows the logo; if the logo is missing, a null
    // title draws nothing.
    if ((!title || strcasecmp(title, "QUORIN") == 0) && skinMiniLogo) {
        SDL_Rect at = {10, (Sint16)((kStatusBarH - skinMiniLogo->h) / 2), 0, 0};
        SDL_BlitSurface(skinMiniLogo, nullptr, target, &at);
    } else if (title && font) {
        SDL_Rect r = {10, (Sint16)((kStatusBarH - TTF_FontHeight(font)) / 2), 0, 0};
        drawText(target, font, r, title, colorTitle, ALIGN_TOP_LEFT, true);
    }
    SDL_Rect box = {kVolumeX, kIconY, kIconW, kIconH};
    bool sound = GetKeyShm(&keyShm, KEYSHM_VOLUME) > 0;
    drawSkinIcon(target, nullptr, &box, sound ? "skin/sound-icon.png" : "skin/sound-mute-icon.png");
    if (GetKeyShm(&keyShm, KEYSHM_VOLUME_CHANGED) != 0) {
        printf("volume change, play sound\n");
        // Changes that follow each other quickly restart the 150 ms wait and cut off channel 0, so
        // a run of them ends in one sound rather than a burst.
        if (enterSoundTimer != 0) {
            SDL_RemoveTimer(enterSoundTimer);
            Mix_HaltChannel(0);
        }
        enterSoundTimer = SDL_AddTimer(150, playEnterSound, nullptr);
        // Cleared here, or every later redraw would schedule the sound again.
        SetKeyShm(&keyShm, KEYSHM_VOLUME_CHANGED, 0);
    }
}

void drawHintLeft(SDL_Surface* target, SDL_Surface* plate, int x, int y, const char* iconFile,
                  const char* label) {
    if (!plate) return;
    // y is the top of the bar; plate and label are each centred in its height by their own sizes.
    SDL_Rect at = {(Sint16)x, (Sint16)(y + (kStatusBarH - plate->h) / 2), 0, 0};
    if (iconFile) {
        drawSkinIcon(target, plate, &at, iconFile);
    } else {
        SDL_BlitSurface(plate, nullptr, target, &at);
    }
    TTF_Font* font = hintFont();
    if (!font) return;
    SDL_Rect r = {(Sint16)(x + plate->w + 3),
                  (Sint16)(y + (kStatusBarH - TTF_FontHeight(font)) / 2), 0, 0};
    drawText(target, font, r, label, colorStatbar, ALIGN_TOP_LEFT, false);
}

namespace {
// The label is drawn first because its width decides where the plate goes. With right 310, a
// 40-pixel label and a 20-pixel plate, the plate lands at 247 and 63 is returned. A null plate
// drops the whole hint, label included, and returns 0.
template <typename DrawPlate>
int drawRightItem(SDL_Surface* target, SDL_Surface* plate, int right, int y, const char* label,
                  DrawPlate drawPlate) {
    if (!plate) return 0;
    TTF_Font* font = hintFont();
    int fh = font ? TTF_FontHeight(font) : 0;
    SDL_Rect r = {(Sint16)(right - 150), (Sint16)(y + (kStatusBarH - fh) / 2), 150, 0};
    int tw = drawText(target, font, r, label, colorStatbar, ALIGN_TOP_RIGHT, false);
    SDL_Rect at = {(Sint16)(right - tw - plate->w - 3), (Sint16)(y + (kStatusBarH - plate->h) / 2),
                   0, 0};
    drawPlate(at);
    return plate->w + 3 + tw;
}
}  // namespace

int drawHintRight(SDL_Surface* target, SDL_Surface* plate, int right, int y, const char* iconFile,
                  const char* label) {
    return drawRightItem(target, plate, right, y, label, [&](SDL_Rect at) {
        if (iconFile)
            drawSkinIcon(target, plate, &at, iconFile);
        else
            SDL_BlitSurface(plate, nullptr, target, &at);
    });
}

int drawKeyHintRight(SDL_Surface* target, SDL_Surface* plate, int right, int y, const char* letter,
                     const char* label) {
    return drawRightItem(target, plate, right, y, label,
                         [&](SDL_Rect at) { drawKeyBadge(target, plate, &at, letter); });
}

void drawMainHints(SDL_Surface* target) {
    drawNavHint(target);
    int w = drawKeyHintRight(target, skinHintItem, 310, kHintBarY, "A", getLangString(88));
    // Five pixels separate the hints: a width of 63 puts the next right edge at 242.
    int right = 310 - (w + 5);
    if (SDL_Surface* menu = loadThemeImage("skin/stat-menu-icon.png")) {
        drawHintRight(target, menu, right, kHintBarY, nullptr, getLangString(91));
        SDL_FreeSurface(menu);
    }
}

void drawListHints(SDL_Surface* target, const char* aLabel, const char* bLabel) {
    drawNavHint(target);
    // Stays at 310 when there is no A label, so the B hint takes its place at the edge.
    int right = 310;
    if (aLabel) {
        int w = drawKeyHintRight(target, skinHintItem, right, kHintBarY, "A", aLabel);
        right = 310 - (w + 5);
    }
    if (bLabel) drawKeyHintRight(target, skinHintItem, right, kHintBarY, "B", bLabel);
}

bool isListWindowType(int type) {
    return (type >= 2 && type <= 15) || type == 19 || type == 24 || type == 27;
}

void drawBackground(SDL_Surface* target) {
    if (skinBackground) {
        // White shows wherever the background picture is transparent or does not reach.
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 255, 255, 255));
        SDL_Rect at = {0, 0, 0, 0};
        SDL_BlitSurface(skinBackground, nullptr, target, &at);
    } else {
        SDL_Rect all = {0, 0, kScreenW, kScreenH};
        SDL_FillRect(target, &all, kBackgroundFill);
    }
}

void drawFrame(SDL_Surface* target, const char* title, int windowType) {
    drawBackground(target);
    drawTitleAndVolume(target, title);
    // Type 0 gets the menu hints, 18 and 21 only the B hint on the right, and other types both A
    // and B.
    if (windowType == 0)
        drawMainHints(target);
    else if (windowType == 18 || windowType == 21)
        drawListHints(target, nullptr, getLangString(89));
    else
        drawListHints(target, getLangString(88), getLangString(89));
}
