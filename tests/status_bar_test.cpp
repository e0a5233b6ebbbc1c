/*
 * Draws text, icons, title bars and hint bars into a 320x240 surface in memory and reads pixels
 * back to see where they landed and which picture was used. The fixture starts from a black
 * background, and the pictures have one flat colour each, so a single red or green value names the
 * file that was drawn. The drawing code takes its input from globals: the loaded skin,
 * currentThemeDir and the key memory, which setup fills and teardown empties. One test outside the
 * fixture follows a confirmation sound from the timer to the main thread.
 */
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keybox.h"
#include "runtime/settings.h"
#include "tests/test_support.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/skin.h"

namespace {

// Starts inside out, with the low corner beyond the surface and the high corner at -1, so that the
// first pixel found sets all four sides. An x1 still at -1 means that no pixel was found. Both
// corners belong to the box.
struct Box {
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

// The bounding box of the pixels that differ from the fill colour.
Box inkBox(SDL_Surface* s, Uint8 fr, Uint8 fg, Uint8 fb) {
    Box b;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            Uint8 r, g, bl;
            pixelAt(s, x, y, &r, &g, &bl);
            // A difference in one channel is enough, so the faint edge pixels of smoothed letters
            // count as ink too.
            if (r != fr || g != fg || bl != fb) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
    return b;
}

// Supplies a black surface, a loaded default skin and attached key memory. Pictures that init_skin
// loads need a reloadSkin after they are written, while the volume and headphone icons are found
// without one.
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        set_language_file("");
        installFonts(root.at("/usr/quorin/res"));
        writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 0, 0, 0);
        // Has to follow the two lines above: init_skin fails without a background or the regular
        // font.
        reloadSkin();
        // Copied with strdup because teardown releases it with free, and set to null there so that
        // no later test sees the old pointer.
        currentThemeDir = strdup(kDefaultThemeDir);
        // The masks place red, green and blue in the low 24 bits, and the last 0 means that there
        // is no alpha.
        surface = SDL_CreateRGBSurface(0, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        clear();
        InitKeyShm(&keyShm);
    }
    void TearDown() override {
        SDL_FreeSurface(surface);
        freeSkin();
        free(currentThemeDir);
        currentThemeDir = nullptr;
        UninitKeyShm(&keyShm);
    }
    void clear() { SDL_FillRect(surface, nullptr, 0); }
    void reloadSkin() {
        // Releases the old pictures first, so that the skin is read again together with the files
        // written since.
        freeSkin();
        ThemeInfo t;
        setDefaultTheme(t);
        ASSERT_TRUE(init_skin(t));
    }
    void icon(const char* file, Uint8 r, Uint8 g, Uint8 b, int w = 10, int h = 10) {
        writeImage(root.at(std::string("/usr/quorin/res/") + file), w, h, r, g, b);
    }
    Uint8 red(int x, int y) {
        Uint8 r, g, b;
        pixelAt(surface, x, y, &r, &g, &b);
        return r;
    }
    TempRoot root;
    SDL_Surface* surface = nullptr;
};

TEST_F(Drawing, TextAlignment) {
    SDL_Rect rect = {100, 100, 120, 60};
    int th = TTF_FontHeight(fontRegular);
    struct Case {
        int align;
        bool right, centreX, centreY;
    } cases[] = {
        {0, false, false, false}, {1, false, true, true}, {2, true, false, false},
        {3, false, false, true},  {4, true, false, true}, {7, true, false, false},
    };
    // The table fixes what each align value means: 1 centres both ways, 3 centres vertically at
    // the left, 4 does so at the right, 2 and 7 keep to the top right, and 0 to the top left. For
    // a text 20 wide and 20 high, right gives x = 100 + 120 - 20 = 200, centred gives x = 100 + 50
    // = 150, and vertical centring gives y = 100 + 20 = 120.
    for (const Case& c : cases) {
        clear();
        SDL_Color white = {255, 255, 255, 0};
        int w = drawText(surface, fontRegular, rect, "Hi", white, c.align, false);
        ASSERT_GT(w, 0);
        Box b = inkBox(surface, 0, 0, 0);
        ASSERT_FALSE(b.empty());
        int left = c.right ? rect.x + rect.w - w : c.centreX ? rect.x + (rect.w - w) / 2 : rect.x;
        int top = c.centreY ? rect.y + (rect.h - th) / 2 : rect.y;
        // Letters need not fill the measured text box, so the ink only has to lie within it and
        // not touch its sides.
        EXPECT_GE(b.x0, left) << c.align;
        EXPECT_LE(b.x1, left + w) << c.align;
        EXPECT_GE(b.y0, top) << c.align;
        EXPECT_LE(b.y1, top + th) << c.align;
    }
    SDL_Color white = {255, 255, 255, 0};
    // Without a font nothing can be measured, and the width returned is 0.
    EXPECT_EQ(0, drawText(surface, nullptr, rect, "Hi", white, 0, false));
}

TEST_F(Drawing, TextLinesSplitTheRectangle) {
    SDL_Color white = {255, 255, 255, 0};
    SDL_Rect rect = {0, 0, 200, 60};
    // Two separators in a row make no empty line between them: the height is split as 60 / 2 = 30
    // and not as 60 / 3 = 20.
    drawTextLines(surface, fontRegular, &rect, "One\n\nTwo", "\n", &white, 0, false);
    // Two lines of 30: ink in both halves, none below.
    Box top = inkBox(surface, 0, 0, 0);
    EXPECT_LT(top.y0, 30);
    EXPECT_GE(top.y1, 30);
    EXPECT_LT(top.y1, 60);
    clear();
    // Separators alone give no line at all, so there is no line count to divide the height by, and
    // nothing may be drawn.
    drawTextLines(surface, fontRegular, &rect, "\n\n\n", "\n", &white, 0, false);
    EXPECT_TRUE(inkBox(surface, 0, 0, 0).empty());
}

TEST_F(Drawing, BatteryLevels) {
    struct Case {
        int level;
        const char* file;
    } cases[] = {
        {60, "skin/power-full-icon.png"}, {46, "skin/power-full-icon.png"},
        {45, "skin/power-80%-icon.png"},  {44, "skin/power-80%-icon.png"},
        {43, "skin/power-50%-icon.png"},  {42, "skin/power-20%-icon.png"},
        {41, "skin/power-20%-icon.png"},  {40, "skin/power-0%-icon.png"},
        {0, "skin/power-0%-icon.png"},    {-5, "skin/power-0%-icon.png"},
    };
    // The rows stand at the edges of the steps: 46 and more is full, 44 and 45 show 80%, 43 shows
    // 50%, 41 and 42 show 20%, and 40 or less shows 0%, negative levels included.
    for (const Case& c : cases) EXPECT_STREQ(c.file, batteryIconFile(c.level)) << c.level;
}

TEST_F(Drawing, VolumeIconFollowsVolumeNotMute) {
    icon("skin/sound-icon.png", 200, 0, 0);
    icon("skin/sound-mute-icon.png", 100, 0, 0);
    struct Case {
        int vol, mute;
        Uint8 expectRed;
    } cases[] = {{0, 0, 100}, {5, 1, 200}, {20, 0, 200}};
    // Volume 0 shows the mute icon although the mute slot is 0, and volume 5 shows the sound icon
    // although the mute slot is 1, so the slot has no say in the choice.
    for (const Case& c : cases) {
        clear();
        SetKeyShm(&keyShm, KEYSHM_VOLUME, c.vol);
        SetKeyShm(&keyShm, KEYSHM_MUTE, c.mute);
        drawTitleAndVolume(surface, nullptr);
        // The point lies 11 pixels in from the corner at 261, 7. A 10x10 icon drawn right at that
        // corner would end at offset 9 and miss it, so the icon has to sit further in.
        EXPECT_EQ(c.expectRed, red(261 + 11, 7 + 11)) << "vol " << c.vol << " mute " << c.mute;
    }
}

// The redraw uses the flag up: it logs the change once and writes 0 back, so the next redraw does
// not report the same change again.
TEST_F(Drawing, VolumeChangedFlagIsClearedByARedraw) {
    SetKeyShm(&keyShm, KEYSHM_VOLUME_CHANGED, 1);
    testing::internal::CaptureStdout();
    drawTitleAndVolume(surface, "x");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("volume change, play sound"));
    EXPECT_EQ(0, GetKeyShm(&keyShm, KEYSHM_VOLUME_CHANGED));
}

// The audio is closed and opened again on the main thread (a hot-plug), so the timer that
// confirms a volume change only asks, and the main thread's key reader plays.
TEST(ConfirmationSound, TimerAsksAndTheKeyReaderPlays) {
    ensureSdl();
    ASSERT_EQ(0, openLauncherAudio()) << Mix_GetError();
    // Static because Mix_QuickLoad_RAW does not copy the samples: the buffer has to outlive the
    // chunk. It is also long enough for the channel to be still busy when it is checked.
    static Uint8 silence[44100 * 4];
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(silence, sizeof silence);
    ASSERT_NE(nullptr, chunk);
    Mix_Chunk* before = skinEnterSound;
    skinEnterSound = chunk;
    SDL_Event ev;
    // Empties the queue first, so that no event from an earlier test is taken for the answer.
    while (SDL_PollEvent(&ev)) {
    }
    // Called directly in the way SDL calls a timer function. The 0 returned tells SDL not to run
    // the timer again.
    EXPECT_EQ(0u, playEnterSound(150, nullptr));
    EXPECT_EQ(0, Mix_Playing(0)) << "played on the timer's thread";
    const int kSentinel = 99;
    // Queued behind the sound request. waitKeyEvent has to deal with the request and go on to this
    // event: getting 99 back shows that the request itself was not handed out as a key.
    pushUserEvent(kSentinel);
    EXPECT_EQ(kSentinel, waitKeyEvent()) << "no window sees the request";
    EXPECT_EQ(1, Mix_Playing(0)) << "the reader did not play it";
    // The channel is stopped and the global put back before the chunk is freed, so nothing still
    // points at it.
    Mix_HaltChannel(0);
    skinEnterSound = before;
    Mix_FreeChunk(chunk);
    Mix_CloseAudio();
}

TEST_F(Drawing, TitleOrLogo) {
    writeImage(root.at("/usr/quorin/res/skin/QUORIN-mini-logo.png"), 40, 20, 0, 250, 0);
    reloadSkin();
    // The name in either case, or no title at all, shows the logo. Its green of 250 is the mark
    // looked for at a point inside it.
    for (const char* title : {"QUORIN", "quorin", static_cast<const char*>(nullptr)}) {
        clear();
        drawTitleAndVolume(surface, title);
        Uint8 r, g, b;
        pixelAt(surface, 15, 19, &r, &g, &b);
        EXPECT_EQ(250, g) << (title ? title : "(null)");
    }
    clear();
    drawTitleAndVolume(surface, "GAME");
    Uint8 r, g, b;
    pixelAt(surface, 15, 19, &r, &g, &b);
    EXPECT_NE(250, g);
}

TEST_F(Drawing, SoundOutputIconOnlyWithSecondOutput) {
    icon("skin/headphone-icon.png", 150, 0, 0);
    SDL_Rect box = {234, 7, 22, 23};
    // Filled with 9, which neither the black background nor the icon has, so a box that was left
    // alone can be told from one that was cleared.
    SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 9, 9, 9));
    drawSoundCardIcon(surface, true);
    EXPECT_EQ(9, red(245, 18)) << "box untouched without /dev/dsp1";
    // Created between two equal calls, so the second output has to be looked up when drawing and
    // not just once at the start.
    root.write("/dev/dsp1", "");
    drawSoundCardIcon(surface, true);
    EXPECT_EQ(150, red(245, 18));
}

TEST_F(Drawing, BOnlyHintBarEndsAtTheRightEdge) {
    writeImage(root.at("/usr/quorin/res/skin/nav-bar-item-bg.png"), 20, 20, 90, 0, 0);
    reloadSkin();
    drawFrame(surface, "DEVICE INFO", 18);
    // The B label ends at 310; its badge sits left of the label, and no A badge is drawn.
    // Plates are 20 high at y 211, so their top row holds no letters.
    auto badgeStarts = [&] {
        std::vector<int> starts;
        // Counts a plate where its colour begins: the pixel is 90 and its left neighbour is not.
        // Two plates that touched would count as one.
        for (int x = 0; x < 320; x++)
            if (red(x, 211) == 90 && (x == 0 || red(x - 1, 211) != 90)) starts.push_back(x);
        return starts;
    };
    std::vector<int> bOnly = badgeStarts();
    ASSERT_EQ(2u, bOnly.size()) << "the NAV plate and the B badge";
    EXPECT_EQ(10, bOnly[0]);
    // The right margin from 310 on must stay free of plates.
    for (int x = 310; x < 320; x++) EXPECT_NE(90, red(x, 211)) << x;
    clear();
    drawFrame(surface, "GAME", 7);
    std::vector<int> both = badgeStarts();
    ASSERT_EQ(3u, both.size()) << "NAV, B and A";
    // Index 1 is the B badge in both lists, since NAV comes first from the left.
    EXPECT_LT(both[1], bOnly[1]) << "B moves left to make room for A";
}

TEST_F(Drawing, ListWindowTypes) {
    // Runs past both ends and through the gaps, so 16 to 18, 20 to 23, 25, 26 and 28 are shown to
    // be no list types.
    for (int type = -1; type <= 28; type++) {
        bool expect = (type >= 2 && type <= 15) || type == 19 || type == 24 || type == 27;
        EXPECT_EQ(expect, isListWindowType(type)) << type;
    }
}

TEST_F(Drawing, BackgroundFillWithoutImage) {
    // Drops the background picture that setup loaded, which leaves drawBackground with only its
    // fill value.
    freeSkin();
    drawBackground(surface);
    Uint8 r, g, b;
    pixelAt(surface, 100, 100, &r, &g, &b);
    Uint32 raw;
    SDL_LockSurface(surface);
    // The pitch is in bytes and the pixels are 4 bytes wide: with a pitch of 1280, row 100 begins
    // at index 32000 and column 100 is index 32100. The raw pixel is compared because the fill is
    // a fixed raw value and not a colour made for this surface's format.
    raw = ((Uint32*)surface->pixels)[100 * surface->pitch / 4 + 100];
    SDL_UnlockSurface(surface);
    EXPECT_EQ(0x109Du, raw);
}

}  // namespace
