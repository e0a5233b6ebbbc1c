/*
 * Drives the icon carousel by key codes and reads the outcome back from pixels of backSurface and
 * from the stack of open windows. The fixture gives each of the four picture roles a flat colour
 * of its own, so one sampled pixel tells focused from normal and icon from plate. A menu is built,
 * sent a key, drawn and then sampled, in that order, because the colour helper sees nothing but
 * the last frame. The closing tests turn to the window an icon opens and to the text it carries.
 */
#include "screens/icon_menu.h"

#include <gtest/gtest.h>

#include "library/catalogue.h"
#include "screens/menu_window.h"
#include "tests/nav_fixture.h"

namespace {

class IconMenuTest : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        // The sizes matter as much as the colours: each plate is wider than its 40 pixel icon, so
        // a rim of plate stays visible around it, 25 pixels for the focused plate and 15 for the
        // other.
        writeSkin("skin/f.png", 40, 40, 255, 0, 0);    // focused icon: red
        writeSkin("skin/n.png", 40, 40, 0, 0, 255);    // other icons: blue
        writeSkin("skin/fp.png", 90, 90, 0, 255, 0);   // focused plate: green
        writeSkin("skin/np.png", 70, 70, 90, 90, 90);  // other plates: grey
    }

    // A carousel of n icons opening window types 100 + i.
    static IconMenu* carousel(int n) {
        // The caller owns the menu, and the tests hold it in a unique_ptr. Every icon names the
        // same four files, so focus alone decides which picture a cell shows.
        IconMenu* m = new IconMenu();
        for (int i = 0; i < n; i++)
            m->addItem(new IconItem(i, "skin/f.png", "skin/fp.png", "skin/n.png", "skin/np.png",
                                    100 + i, nullptr, 0));
        return m;
    }

    // Drops the result of handleKeyCode; a test that needs the result calls that method itself.
    static void key(IconMenu* m, int code) {
        m->handleKeyCode(code);
        m->draw(backSurface);
    }

    // The colour at the centre of cell i (the icon) and at its plate's edge.
    static void cellColours(int i, Uint8 icon[3], Uint8 plate[3]) {
        // Cells are 100 wide from x 10, so cell 1 is sampled at x 160, y 106. The plate sample
        // lies 33 pixels to the left: outside the icon, which reaches 20 from the centre, yet
        // inside the smaller plate, which reaches 35.
        int cx = 10 + 100 * i + 50, cy = 38 + 68;
        pixelAt(backSurface, cx, cy, &icon[0], &icon[1], &icon[2]);
        pixelAt(backSurface, cx - 33, cy, &plate[0], &plate[1], &plate[2]);
    }
};

struct Page {
    int cur, start, end;
};

TEST_F(IconMenuTest, TenIconsOpenOnTheSecondAndWrapAtBothEnds) {
    std::unique_ptr<IconMenu> m(carousel(10));
    m->draw(backSurface);
    EXPECT_EQ(1, m->currentIndex());
    EXPECT_EQ(0, m->pageStart());
    EXPECT_EQ(2, m->pageEnd());
    Uint8 icon[3], plate[3];
    cellColours(1, icon, plate);
    EXPECT_EQ(255, icon[0]) << "the middle cell shows the focused icon";
    EXPECT_EQ(255, plate[1]) << "on the focused plate";
    for (int i : {0, 2}) {
        cellColours(i, icon, plate);
        EXPECT_EQ(255, icon[2]) << "cell " << i << " shows the normal icon";
        EXPECT_EQ(90, plate[0]) << "cell " << i << " on the normal plate";
    }
    // Nine steps right from icon 1 make 10, which wraps to 0 among ten icons. The focused icon
    // keeps the middle cell, so the page runs from 9 to 1 and pageStart may exceed pageEnd.
    for (int i = 0; i < 9; i++) key(m.get(), key_right);
    EXPECT_EQ(0, m->currentIndex());
    EXPECT_EQ(9, m->pageStart());
    EXPECT_EQ(1, m->pageEnd());
    key(m.get(), key_left);
    EXPECT_EQ(9, m->currentIndex());
    EXPECT_EQ(8, m->pageStart());
    EXPECT_EQ(0, m->pageEnd());
    // The carousel never pages nor moves vertically.
    for (int code : {key_up, key_down, key_hotkey1, key_hotkey2}) {
        EXPECT_EQ(-1, m->handleKeyCode(code));
        EXPECT_EQ(9, m->currentIndex());
    }
}

TEST_F(IconMenuTest, PicturesAreDecodedOnceForTheCarouselsLife) {
    std::unique_ptr<IconMenu> m(carousel(4));
    m->draw(backSurface);
    key(m.get(), key_right);
    // Every picture is in memory now: what is on the card no longer matters to this carousel.
    for (const char* f : {"skin/f.png", "skin/n.png", "skin/fp.png", "skin/np.png"})
        root.remove(std::string(kThemeDir) + f);
    // Without the black fill, colours left over from the earlier frame could pass for newly drawn
    // ones.
    SDL_FillRect(backSurface, nullptr, 0);
    key(m.get(), key_left);
    Uint8 icon[3], plate[3];
    cellColours(1, icon, plate);
    EXPECT_EQ(255, icon[0]) << "the focused icon was decoded again";
    EXPECT_EQ(255, plate[1]);
    cellColours(2, icon, plate);
    EXPECT_EQ(255, icon[2]);
    EXPECT_EQ(90, plate[0]);
}

TEST_F(IconMenuTest, AThemeChangeShowsTheNewThemesPictures) {
    const std::string other = "/mnt/SDCARD/Themes/other/";
    writeImage(root.at(other + "skin/f.png"), 40, 40, 255, 255, 0);   // focused icon: yellow
    writeImage(root.at(other + "skin/fp.png"), 90, 90, 255, 0, 255);  // focused plate: magenta
    writeImage(root.at(other + "skin/n.png"), 40, 40, 0, 0, 255);
    writeImage(root.at(other + "skin/np.png"), 70, 70, 90, 90, 90);
    std::unique_ptr<IconMenu> m(carousel(4));
    m->draw(backSurface);
    // The carousel is not told of the change; its next draw has to notice the new currentThemeDir.
    // The string is released with free, so its replacement must come from strdup.
    free(currentThemeDir);
    currentThemeDir = strdup(other.c_str());
    SDL_FillRect(backSurface, nullptr, 0);
    m->draw(backSurface);
    Uint8 icon[3], plate[3];
    cellColours(1, icon, plate);
    // Green is 0 in the old red icon and blue is 0 in the old green plate, so these two channels
    // tell the themes apart.
    EXPECT_EQ(255, icon[1]) << "the focused icon of the new theme";
    EXPECT_EQ(255, plate[2]) << "on the new theme's plate";
    cellColours(2, icon, plate);
    EXPECT_EQ(255, icon[2]);
}

TEST_F(IconMenuTest, PageDotsMarkTheCurrentIcon) {
    skinDotSelect = solid(8, 8, 255, 255, 0);
    skinDotUnselect = solid(6, 6, 0, 255, 255);
    std::unique_ptr<IconMenu> m(carousel(6));
    m->draw(backSurface);
    // Six dots of 6 + 10 pixels less the last gap: 86 wide, from x 117.
    int x0 = (320 - (6 * 16 - 10)) / 2;
    Uint8 r, g, b;
    // The second slot starts at 117 + 16 = 133, and 7 more is the last column of an 8 wide dot. A
    // 6 wide unselected dot would end at 138.
    pixelAt(backSurface, x0 + 16 + 7, 192, &r, &g, &b);
    EXPECT_EQ(255, r) << "the second dot is selected, at y 192";
    pixelAt(backSurface, x0 + 1, 193, &r, &g, &b);
    EXPECT_EQ(0, r);
    EXPECT_EQ(255, b) << "the others are unselected, at y 193";
    // Both dot colours have green at 255, so a green of 0 means that neither dot covers this
    // pixel.
    pixelAt(backSurface, x0 + 1, 192, &r, &g, &b);
    EXPECT_EQ(0, g) << "an unselected dot starts one row lower";
}

TEST_F(IconMenuTest, SmallCarouselsNeitherFailNorDrawOffScreen) {
    skinDotSelect = solid(8, 8, 255, 255, 0);
    skinDotUnselect = solid(6, 6, 0, 255, 255);
    const Uint32 fill = 0x123456;
    // Larger than the 320 pixel wide screen on purpose: a stray write lands in real pixels that
    // can be inspected.
    SDL_Surface* big = SDL_CreateRGBSurface(0, 400, 300, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    struct Case {
        int n;
        int firstCur;  // the icon current after the first draw
        int afterLeft;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 0}}) {
        std::unique_ptr<IconMenu> m(carousel(c.n));
        // Filled once per case and not between draws, so a stray pixel from any of the seven
        // frames is still there for the check at the end.
        SDL_FillRect(big, nullptr, fill);
        m->draw(big);
        if (c.n > 0) {
            EXPECT_EQ(c.firstCur, m->currentIndex()) << c.n;
        }
        m->handleKeyCode(key_left);
        m->draw(big);
        if (c.n > 0) {
            EXPECT_EQ(c.afterLeft, m->currentIndex()) << c.n << " icons: LEFT";
        }
        for (int i = 0; i < 5; i++) {
            m->handleKeyCode(i % 2 ? key_left : key_right);
            m->draw(big);
        }
        EXPECT_FALSE(touchedOutsideScreen(big, fill)) << c.n;
        ASSERT_TRUE(stack.empty());
        // A on an empty carousel answers -1 and opens nothing; with icons it answers 0 and pushes
        // one window.
        int code = m->handleKeyCode(key_a);
        EXPECT_EQ(c.n ? 0 : -1, code) << c.n;
        EXPECT_EQ(c.n ? 1u : 0u, stack.size()) << c.n;
        freeAllWindows(stack);
    }
    SDL_FreeSurface(big);
}

TEST_F(IconMenuTest, AOpensTheIconsWindowTitledByItsText) {
    EmuInfo emu;
    emu.label = "Pico";
    IconMenu m;
    // The last argument, 0, leaves the data with the test, which matters because emu lives on the
    // stack. The 1 in the next test hands the data to the icon.
    m.addItem(new IconItem(2, "", "", "", "", 3, nullptr, 0));
    m.addItem(new IconItem("Pico", "/abs/sel.png", "skin/fp.png", "/abs/n.png", "skin/np.png", 24,
                           &emu, 0));
    // Data on an icon of another type is never taken for an emulator.
    m.addItem(new IconItem(5, "", "", "", "", 7, &emu, 0));
    m.draw(backSurface);
    struct Case {
        int index, title, type;
        EmuInfo* emu;
    };
    // An icon made from a text id passes that id on as the title, while one made from its own
    // label gives -1. Only type 24 hands its data on as an emulator.
    for (Case c : {Case{0, 2, 3, nullptr}, Case{1, -1, 24, &emu}, Case{2, 5, 7, nullptr}}) {
        m.restorePos(c.index, 0, 2);
        ASSERT_EQ(0, m.dowork());
        ASSERT_EQ(1u, stack.size());
        MenuWindow* w = dynamic_cast<MenuWindow*>(stack.back().get());
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.title, w->titleId()) << c.index;
        EXPECT_EQ(c.type, w->type()) << c.index;
        EXPECT_EQ(c.emu, w->emu()) << c.index;
        freeAllWindows(stack);
    }
}

TEST_F(IconMenuTest, LabelIsItsOwnTextOrTheUiText) {
    IconItem byText(1, "", "", "", "", 2, nullptr, 0);
    IconItem byLabel("My Emu", "", "", "", "", 24, nullptr, 0);
    EXPECT_STREQ("FAVORITE", byText.text());
    EXPECT_STREQ("My Emu", byLabel.text());
    EXPECT_EQ(-1, byLabel.titleId);
    // Owned data goes with the icon.
    IconItem owner(0, "", "", "", "", 1, malloc(16), 1);
}

}  // namespace
