#include "ui/dialog.h"

#include <cstdio>

#include "ui/busy_screen.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

constexpr int kCancelText = 45;
constexpr int kOkText = 46;
// One step of the dots lasts at least 5 * 28 = 140 ms, and the cycle of four steps (none, one,
// two, three dots) at least 560 ms.
constexpr int kFrameMs = 28;
constexpr int kFramesPerDot = 5;
constexpr int kDotAreaX = 130;
constexpr int kDotAreaW = 70;
constexpr int kTitleH = 30;
// Centred on the 320 x 240 screen: (320 - 240) / 2 = 40 and (240 - 120) / 2 = 60.
const SDL_Rect kDrawnBox = {40, 60, 240, 120};
constexpr int kButtonStripY = 90;  // inside the drawn box: the two button fields below this row

SDL_Surface* loadImage(const char* file) {
    return loadSkinImage(currentThemeDir, kDefaultThemeDir, file);
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
void freeImage(SDL_Surface*& s) {
    if (s) SDL_FreeSurface(s);
    s = nullptr;
}

// Skips a null surface on either side, which lets callers pass pictures that failed to load. SDL
// reads only x and y of the destination, so its size stays 0.
void blitAt(SDL_Surface* from, SDL_Surface* to, int x, int y) {
    if (!from || !to) return;
    SDL_Rect at = {(Sint16)x, (Sint16)y, 0, 0};
    SDL_BlitSurface(from, nullptr, to, &at);
}

// Copies the whole back surface but pushes only r to the display. The clipped size must be
// checked, because SDL_UpdateRect neither clips its area nor treats 0, 0, 0, 0 as nothing: it
// would update the whole screen.
void presentArea(SDL_Rect r) {
    if (!screenSurface || !backSurface) return;
    SDL_BlitSurface(backSurface, nullptr, screenSurface, nullptr);
    SDL_Rect c = clipToSurface(r, screenSurface);
    if (c.w > 0 && c.h > 0) SDL_UpdateRect(screenSurface, c.x, c.y, c.w, c.h);
}

}  // namespace

int donoting_action(const char*) {
    printf("donoting_action\n");
    return 1;
}

DialogWindow::DialogWindow(int titleTextId, int messageTextId, Action* action)
    : FloatWindow(-1), mTitleTextId(titleTextId), mMessageTextId(messageTextId), mAction(action) {
    // This one picture decides the layout. With it the four button pictures are loaded; without it
    // only the selection strip is, and mDrawnBox stays true for the life of the dialog.
    mPopBg = loadImage("skin/pop-bg.png");
    if (mPopBg) {
        mOkFocused = loadImage("skin/ok-btn-f.png");
        mCancelFocused = loadImage("skin/cancel-btn-f.png");
        mOkNormal = loadImage("skin/ok-btn-n.png");
        mCancelNormal = loadImage("skin/cancel-btn-n.png");
    } else {
        mSelectionBg = loadImage("skin/list-selected-bg.png");
        mDrawnBox = true;
    }
}

DialogWindow::~DialogWindow() {
    for (SDL_Surface** s :
         {&mPopBg, &mSelectionBg, &mOkFocused, &mCancelFocused, &mOkNormal, &mCancelNormal})
        freeImage(*s);
}

void DialogWindow::onShow() {
    FloatWindow::onShow();
    // Goes on only for the drawn layout, and only once: after the first call mPopBg holds the
    // composed box. Without a skin background it stays null, and the texts are drawn with no box
    // behind them.
    if (!mDrawnBox || !skinBackground || mPopBg) return;
    mPopBg = SDL_CreateRGBSurface(0, kDrawnBox.w, kDrawnBox.h, 32, 0, 0, 0, 0);
    if (!mPopBg) return;
    SDL_Rect src = {0, 0, kDrawnBox.w, kDrawnBox.h};
    SDL_BlitSurface(skinBackground, &src, mPopBg, nullptr);
    const Uint32 white = SDL_MapRGB(mPopBg->format, 255, 255, 255);
    const Uint16 w = kDrawnBox.w, h = kDrawnBox.h;
    // The outer frame, the rule above the buttons at row 90, and the divider at x = 120 that runs
    // through the lower 30 rows. Coordinates are relative to the box, not to the screen.
    SDL_Rect lines[] = {{0, 0, w, 1},
                        {0, (Sint16)(h - 1), w, 1},
                        {0, kButtonStripY, w, 1},
                        {0, 0, 1, h},
                        {(Sint16)(w - 1), 0, 1, h},
                        {(Sint16)(w / 2), kButtonStripY, 1, (Uint16)(h - kButtonStripY)}};
    for (SDL_Rect& r : lines) SDL_FillRect(mPopBg, &r, white);
}

void DialogWindow::drawDrawnLayout(SDL_Surface* target) {
    if (mPopBg) blitAt(mPopBg, target, kDrawnBox.x, kDrawnBox.y);
    SDL_Rect message = {kDrawnBox.x, kDrawnBox.y, kDrawnBox.w, kButtonStripY};
    drawText(target, fontRegular, message, getLangString(mMessageTextId), colorNotify, ALIGN_CENTER,
             false);
    const int fieldW = kDrawnBox.w / 2, fieldH = kDrawnBox.h - kButtonStripY;
    // Field 0 is Cancel and field 1 is OK, the same numbering as mSelected. Each is 120 x 30, at x
    // 40 and 160 and y 60 + 90 = 150.
    for (int i = 0; i < 2; i++) {
        SDL_Rect field = {(Sint16)(kDrawnBox.x + fieldW * i), (Sint16)(kDrawnBox.y + kButtonStripY),
                          (Uint16)fieldW, (Uint16)fieldH};
        SDL_Color color = colorList;
        if (i == mSelected) {
            if (mSelectionBg) {
                SDL_Rect part = {0, 0, field.w, field.h};
                // A copy, because SDL writes the clipped rectangle back into its destination
                // argument and field is still needed to place the text.
                SDL_Rect at = field;
                SDL_BlitSurface(mSelectionBg, &part, target, &at);
            }
            color = colorListSel;
        }
        drawText(target, fontRegular, field, getLangString(i == 0 ? kCancelText : kOkText), color,
                 ALIGN_CENTER, false);
    }
}

void DialogWindow::draw(SDL_Surface* target) {
    FloatWindow::draw(target);
    // The flag has to be tested as well as the pointer: onShow stores the composed box in mPopBg,
    // so a non-null mPopBg alone does not mean that a skin picture was loaded.
    if (mDrawnBox || !mPopBg) {
        drawDrawnLayout(target);
        return;
    }
    const int pw = mPopBg->w, ph = mPopBg->h;
    const int bx = (kScreenW - pw) / 2, by = (kScreenH - ph) / 2;
    blitAt(mPopBg, target, bx, by);
    drawText(target, fontBold, {(Sint16)bx, (Sint16)by, (Uint16)pw, kTitleH},
             getLangString(mTitleTextId), colorTitle, ALIGN_CENTER, true);
    SDL_Rect message = {(Sint16)bx, (Sint16)(by + kTitleH), (Uint16)pw, 60};
    drawTextLines(target, fontRegular, &message, getLangString(mMessageTextId), "\n", &colorNotify,
                  ALIGN_CENTER, false);
    // The row is placed by the normal pictures; a missing one counts as zero wide.
    const int okW = mOkNormal ? mOkNormal->w : 0, okH = mOkNormal ? mOkNormal->h : 0;
    const int cancelW = mCancelNormal ? mCancelNormal->w : 0;
    // Title (30) and message (60) take the top 90 rows; the buttons are centred in the 50 below. A
    // picture 30 high starts at by + 90 + 10.
    const int y = by + (50 - okH) / 2 + 90;
    const int x = bx + (pw - okW - cancelW - 12) / 2;
    blitAt(mSelected == 0 ? mCancelFocused : mCancelNormal, target, x, y);
    blitAt(mSelected == 1 ? mOkFocused : mOkNormal, target, x + okW + 12, y);
}

std::string DialogWindow::focusText() const {
    return getLangString(mSelected == 1 ? kOkText : kCancelText);
}

// Returns 1 for B, for A on Cancel and for A on OK without an action; with an action, A on OK
// returns what dowork returns. Other keys give -1. The selection stops at both ends instead of
// wrapping.
int DialogWindow::handleInput() {
    int code = waitKeyEvent();
    switch (code) {
        case key_a:
            if (mSelected == 1 && mAction) return mAction->dowork("");
            return 1;
        case key_b:
            return 1;
        case key_left:
            if (mSelected > 0) mSelected--;
            return -1;
        case key_right:
            if (mSelected < 1) mSelected++;
            return -1;
        default:
            printf("unhandle %s\n", keyName(code));
            return -1;
    }
}

ProgressDialog::ProgressDialog(int textId, GeneralAction* job)
    : FloatWindow(-1), mTextId(textId), mJob(job) {
    mPopBg = loadImage("skin/pop-bg.png");
}

ProgressDialog::~ProgressDialog() {
    // A dialog deleted without onHide still never outlives its worker.
    if (mThread) SDL_WaitThread(mThread, nullptr);
    // Freed after the wait, as mJob is too: members are destroyed once this body ends, and until
    // then the worker may still be inside the job.
    freeImage(mPopBg);
}

void ProgressDialog::onShow() {
    // A held thread handle blocks a second start; onHide clears it after the join.
    if (mThread) return;
    FloatWindow::onShow();
    // Set before the worker starts, so that the first frame animates even when the thread has
    // not run yet.
    mRunning = 1;
    scanProgress.busy = 1;
    mThread = SDL_CreateThread(progressWorkerThread, this);
    if (!mThread) {
        printf("progress dialog: no worker thread, running the job here\n");
        // The job then runs to its end inside onShow. mRunning is already 0 when draw is called,
        // so the box is painted once and the loop there ends at once.
        progressWorkerThread(this);
    }
}

void ProgressDialog::onHide() {
    if (mThread) SDL_WaitThread(mThread, nullptr);
    // SDL_WaitThread releases the handle, so it is cleared here to keep the destructor from
    // waiting on it again.
    mThread = nullptr;
}

int ProgressDialog::runAction() {
    return mJob ? mJob->dowork("") : -1;
}

// Runs on the worker thread, or on the caller's when no thread could be made. The job's result is
// dropped. mRunning is cleared last, so whoever sees running() turn false also finds the job
// finished and busy at 0.
int ProgressDialog::progressWorkerThread(void* arg) {
    ProgressDialog* dialog = static_cast<ProgressDialog*>(arg);
    scanProgress.busy = 1;
    dialog->runAction();
    scanProgress.busy = 0;
    dialog->mRunning = 0;
    return 0;
}

void ProgressDialog::draw(SDL_Surface*) {
    if (!backSurface) {
        while (running()) {
            fflush(stdout);
            SDL_Delay(kFrameMs);
        }
        return;
    }
    FloatWindow::draw(backSurface);
    int pw = 0, ph = 0;
    SDL_Rect titleBox = {40, 75, 240, kTitleH};
    if (mPopBg) {
        pw = mPopBg->w;
        ph = mPopBg->h;
        titleBox = {(Sint16)((kScreenW - pw) / 2), (Sint16)((kScreenH - ph) / 2), (Uint16)pw,
                    kTitleH};
        blitAt(mPopBg, backSurface, titleBox.x, titleBox.y);
    }
    drawText(backSurface, fontBold, titleBox, getLangString(mTextId), colorTitle, ALIGN_CENTER,
             true);
    SDL_Surface* dot = loadImage("skin/progress-dot.png");
    presentArea({0, 0, kScreenW, kScreenH});
    for (int count = 0; running(); count++) {
        if (dot) {
            const int dw = dot->w, dh = dot->h;
            const SDL_Rect area = {kDotAreaX, (Sint16)((kScreenH - dh) / 2), kDotAreaW, (Uint16)dh};
            switch ((count / kFramesPerDot) % 4) {
                case 0: {
                    if (background()) {
                        SDL_Rect part = area, at = area;
                        SDL_BlitSurface(background(), &part, backSurface, &at);
                    }
                    if (mPopBg) {
                        SDL_Rect part = {(Sint16)(kDotAreaX - (kScreenW - pw) / 2),
                                         (Sint16)(area.y - (kScreenH - ph) / 2), kDotAreaW,
                                         (Uint16)dh};
                        SDL_Rect at = area;
                        SDL_BlitSurface(mPopBg, &part, backSurface, &at);
                    }
                    break;
                }
                case 1:
                    blitAt(dot, backSurface, kDotAreaX, area.y);
                    break;
                case 2:
                    blitAt(dot, backSurface, kDotAreaX + (kDotAreaW - 3 * dw) / 4 + dw, area.y);
                    break;
                default:
                    blitAt(dot, backSurface, kDotAreaX + (2 * kDotAreaW - 6 * dw) / 4 + 2 * dw,
                           area.y);
                    break;
            }
            presentArea(area);
        }
        // The worker's log shows while the dialog waits for it.
        fflush(stdout);
        SDL_Delay(kFrameMs);
    }
    freeImage(dot);
}
