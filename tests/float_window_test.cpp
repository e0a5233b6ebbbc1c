/*
 * Checks the windows that float over a darkened copy of the screen. The base window takes its
 * snapshot of the back surface when first shown, paints it on each draw, and reads one event per
 * call. The popup adds a menu fitted into a picture, with fresh bars and, for one title, a logo.
 * Tests therefore fill the back surface before onShow, clear it, and draw again, so that what
 * appears must come from the window.
 */
#include "ui/float_window.h"

#include <gtest/gtest.h>

#include "tests/nav_fixture.h"
#include "ui/text_menu.h"

namespace {

// A text list that tells the row height the popup gave it.
class ProbeMenu : public TextMenu {
  public:
    explicit ProbeMenu(int rows) : TextMenu(false, 5) {
        for (int i = 0; i < rows; i++) addItem(new ListItem("row", nullptr, nullptr, false));
    }
    int height() const { return rowHeight; }
};

class FloatWindowTest : public NavFixture {
  protected:
    static void rgb(SDL_Surface* s, int x, int y, int out[3]) {
        Uint8 r, g, b;
        pixelAt(s, x, y, &r, &g, &b);
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
};

TEST_F(FloatWindowTest, SnapshotDarkensOnlyTheListBandAndIsTakenOnce) {
    SDL_FillRect(backSurface, nullptr, SDL_MapRGB(backSurface->format, 200, 100, 50));
    FloatWindow w(53);
    EXPECT_EQ(-1, w.type());
    w.onShow();
    ASSERT_NE(nullptr, w.background());
    struct Case {
        int y;
        bool dark;
    };
    // The rows on either side of each edge are probed: the band runs from y 38 to 201, and 37 and
    // 202 keep their colour. Inside it 200 becomes 200 * 85 / 255 = 66, with 2 allowed for
    // rounding in the blend.
    for (Case c : {Case{0, false}, Case{37, false}, Case{38, true}, Case{120, true},
                   Case{201, true}, Case{202, false}, Case{239, false}}) {
        int p[3];
        rgb(w.background(), 160, c.y, p);
        // Black at alpha 170 leaves 85/255 of each channel.
        int want[3] = {200, 100, 50};
        for (int i = 0; i < 3; i++) {
            int expect = c.dark ? want[i] * 85 / 255 : want[i];
            EXPECT_NEAR(expect, p[i], 2) << "y " << c.y << " channel " << i;
        }
    }
    // Blackened before the second show, so a snapshot taken again would read 0 instead of 200.
    SDL_FillRect(backSurface, nullptr, 0);
    w.onShow();
    int p[3];
    rgb(w.background(), 160, 10, p);
    EXPECT_EQ(200, p[0]) << "a second show keeps the first snapshot";
    SDL_FillRect(backSurface, nullptr, 0);
    w.draw(backSurface);
    rgb(backSurface, 5, 5, p);
    EXPECT_EQ(200, p[0]) << "the window paints its snapshot";
}

// The main loop calls a handler again while events are queued; a base that read nothing would
// be called for ever on the same event.
TEST_F(FloatWindowTest, BaseHandlerReadsOneEventAndDropsIt) {
    FloatWindow w(53);
    w.onShow();
    press(key_down);
    press(key_up);
    EXPECT_EQ(-1, w.handleInput());
    SDL_Event ev;
    SDL_PumpEvents();
    // Peeking leaves the event in the queue, so the second handler call still has it to read.
    ASSERT_EQ(1, SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_ALLEVENTS)) << "one event stays";
    EXPECT_EQ(SDLK_UP, ev.key.keysym.sym);
    EXPECT_EQ(-1, w.handleInput());
    SDL_PumpEvents();
    EXPECT_EQ(0, SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_ALLEVENTS));
}

TEST_F(FloatWindowTest, PopupFitsItsMenuToThePicture) {
    struct Case {
        const char* image;  // null: the picture is missing
        int imageH, rows;
        SDL_Rect rect;
        int rowHeight;
    };
    // The picture's bottom is at y 197 and its frame takes 4 pixels on each side. For a height of
    // 72 the menu starts at 197 - 72 + 4 = 129 and is 72 - 8 = 64 high, or 32 for each of two
    // rows. At 60 three rows share 52, which gives 17. Without a picture 75 / 2 would be 37, yet
    // the row stays at 32.
    const Case cases[] = {
        {"skin/two.png", 72, 2, {5, 129, 150, 64}, 32},
        {"skin/one.png", 40, 1, {5, 161, 150, 32}, 32},
        {"skin/three.png", 104, 3, {5, 97, 150, 96}, 32},
        {"skin/odd.png", 60, 3, {5, 141, 150, 52}, 17},
        {"skin/missing.png", 0, 2, {5, 122, 120, 75}, 32},
        // Shorter than the frame: no rows' height at all, never a height that wraps round.
        {"skin/flat.png", 5, 2, {5, 196, 150, 0}, 0},
        {"skin/eight.png", 8, 1, {5, 193, 150, 0}, 0},
    };
    for (const Case& c : cases) {
        if (c.imageH) writeSkin(c.image, 150, c.imageH, 0, 0, 255);
        ProbeMenu* menu = new ProbeMenu(c.rows);
        PopUpWindow popup(53, menu, c.image);
        SDL_Rect* r = menu->rect();
        EXPECT_EQ(c.rect.x, r->x) << c.image;
        EXPECT_EQ(c.rect.y, r->y) << c.image;
        EXPECT_EQ(c.rect.w, r->w) << c.image;
        EXPECT_EQ(c.rect.h, r->h) << c.image;
        EXPECT_EQ(c.rowHeight, menu->height()) << c.image;
    }
}

TEST_F(FloatWindowTest, PopupDrawsFreshBarsAndItsPictureOverTheSnapshot) {
    skinBackground = solid(320, 240, 0, 200, 0);
    writeSkin("skin/menu-1line-bg.png", 150, 40, 0, 0, 255);
    SDL_FillRect(backSurface, nullptr, SDL_MapRGB(backSurface->format, 200, 200, 200));
    PopUpWindow popup(53, new ProbeMenu(1), "skin/menu-1line-bg.png");
    popup.onShow();
    SDL_FillRect(backSurface, nullptr, 0);
    popup.draw(backSurface);
    int p[3];
    rgb(backSurface, 300, 100, p);
    EXPECT_NEAR(200 * 85 / 255, p[0], 2) << "the darkened band beside the popup";
    rgb(backSurface, 150, 1, p);
    EXPECT_EQ(200, p[1]) << "the status bar comes fresh from the skin background";
    // The picture is 40 high and ends above y 197, so its top is at 157. The probe at 158 is
    // inside it, and the one at 197 is the first row below.
    rgb(backSurface, 6, 197 - 40 + 1, p);
    EXPECT_EQ(255, p[2]) << "the picture sits 4 pixels above the menu's bottom";
    rgb(backSurface, 6, 197, p);
    EXPECT_NE(255, p[2]);
}

TEST_F(FloatWindowTest, PopupOfTheRootWindowShowsTheProductLogo) {
    skinBackground = solid(320, 240, 0, 0, 0);
    skinMiniLogo = solid(20, 20, 255, 0, 255);
    struct Case {
        int titleId;
        bool logo;
    };
    // The title alone decides: both popups are otherwise equal, and neither has a picture that
    // could cover the logo.
    for (Case c : {Case{107, true}, Case{53, false}}) {
        PopUpWindow popup(c.titleId, new ProbeMenu(1), "skin/none.png");
        popup.onShow();
        SDL_FillRect(backSurface, nullptr, 0);
        popup.draw(backSurface);
        int p[3];
        rgb(backSurface, 15, 19, p);
        EXPECT_EQ(c.logo, p[0] == 255 && p[1] == 0 && p[2] == 255) << c.titleId;
    }
    SDL_FreeSurface(skinMiniLogo);
    // The logo is global, so it is set to null after being freed; otherwise the next popup with
    // this title would draw a freed surface.
    skinMiniLogo = nullptr;
}

// A popup may be made without a menu. Drawing has to cope with the null, and the handler returns 1
// to close even though no key was queued here.
TEST_F(FloatWindowTest, PopupWithoutAMenuClosesOnAnyInput) {
    PopUpWindow popup(53, nullptr, "skin/none.png");
    popup.onShow();
    popup.draw(backSurface);
    EXPECT_EQ(nullptr, popup.menu());
    EXPECT_EQ(1, popup.handleInput());
}

}  // namespace
