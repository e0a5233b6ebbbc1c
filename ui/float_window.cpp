#include "ui/float_window.h"

#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/text_menu.h"
#include "ui/thumbnail.h"

namespace {

constexpr Uint32 kDimPixel = 0xaa000000;  // black at alpha 170
constexpr int kPopupX = 5;
constexpr int kPopupBottom = 201;  // the menu ends at the hint bar
constexpr int kPopupPad = 8;       // the picture's frame around the rows
const SDL_Rect kPopupRectWithoutImage = {5, 122, 120, 75};

}  // namespace

FloatWindow::~FloatWindow() {
    if (mBackground) SDL_FreeSurface(mBackground);
}

void FloatWindow::onShow() {
    // Only the first call takes a snapshot; a later one would catch this window's own drawing.
    if (mBackground || !backSurface) return;
    mBackground = SDL_CreateRGBSurface(0, kScreenW, kScreenH, 32, 0, 0, 0, 0);
    if (!mBackground) return;
    SDL_BlitSurface(backSurface, nullptr, mBackground, nullptr);
    SDL_Surface* overlay = createSurface32(kScreenW, kScreenH);
    // Without the overlay the snapshot is kept undarkened.
    if (!overlay) return;
    SDL_FillRect(overlay, nullptr, kDimPixel);
    // Only the list band darkens; the status and hint bars keep their brightness.
    SDL_Rect band = {0, 0, kScreenW, kListH};
    SDL_Rect at = {0, kListY, 0, 0};
    SDL_BlitSurface(overlay, &band, mBackground, &at);
    SDL_FreeSurface(overlay);
}

int FloatWindow::handleInput() {
    waitKeyEvent();
    return -1;
}

void FloatWindow::draw(SDL_Surface* target) {
    if (mBackground) SDL_BlitSurface(mBackground, nullptr, target, nullptr);
}

PopUpWindow::PopUpWindow(int titleId, TextMenu* menu, const char* imageFile)
    : FloatWindow(titleId), mMenu(menu) {
    mBgImage = loadThemeImage(imageFile);
    if (!mMenu) return;
    SDL_Rect r = kPopupRectWithoutImage;
    if (mBgImage) {
        // A picture no taller than its frame leaves the rows no room, never a negative height.
        int h = mBgImage->h > kPopupPad ? mBgImage->h - kPopupPad : 0;
        // The rows sit 4 pixels inside the picture, which draw places 4 higher than this
        // rectangle. A picture 100 high covers y 97 to 197, its rows 101 to 193.
        r = {kPopupX, (Sint16)(kPopupBottom - mBgImage->h), (Uint16)mBgImage->w, (Uint16)h};
        int rows = mMenu->count();
        // The test also keeps an empty menu from dividing by zero. Three rows in 99 pixels get 33
        // each.
        mMenu->setRowHeight(rows >= 2 ? h / rows : h);
    }
    mMenu->setColors(colorPopup, colorPopupSel);
    mMenu->setRect(r);
}

// Defined here because the header only declares TextMenu, and unique_ptr needs the full type to
// delete it.
PopUpWindow::~PopUpWindow() {
    mMenu.reset();
    if (mBgImage) SDL_FreeSurface(mBgImage);
}

int PopUpWindow::handleInput() {
    return mMenu ? mMenu->handleKey() : 1;
}

std::string PopUpWindow::focusText() const {
    ListItem* row = mMenu ? static_cast<ListItem*>(mMenu->getItem(mMenu->currentIndex())) : nullptr;
    return row ? row->name : "";
}

void PopUpWindow::draw(SDL_Surface* target) {
    FloatWindow::draw(target);
    // The snapshot still shows the title and hints of the window beneath, so both bars are covered
    // with skin background before the new ones are drawn.
    if (skinBackground) {
        SDL_Rect bar = {0, 0, kScreenW, kStatusBarH};
        SDL_Rect at = {0, 0, 0, 0};
        SDL_BlitSurface(skinBackground, &bar, target, &at);
        bar = {0, kHintBarY, kScreenW, (Uint16)(kScreenH - kHintBarY)};
        at = {0, kHintBarY, 0, 0};
        SDL_BlitSurface(skinBackground, &bar, target, &at);
        drawTitleAndVolume(target, mTitleId == 107 ? "QUORIN" : getLangString(mTitleId));
        drawListHints(target, getLangString(46), getLangString(45));
    }
    if (!mMenu) return;
    SDL_Rect* r = mMenu->rect();
    if (mBgImage) {
        SDL_Rect at = {kPopupX, (Sint16)(kPopupBottom - 4 - mBgImage->h), 0, 0};
        SDL_BlitSurface(mBgImage, nullptr, target, &at);
    } else if (skinBackground) {
        SDL_Rect src = {0, 0, r->w, r->h};
        // r points at the menu's own rectangle; the copy takes the clipped values that SDL writes
        // back.
        SDL_Rect at = *r;
        SDL_BlitSurface(skinBackground, &src, target, &at);
    }
    mMenu->draw(target);
}
