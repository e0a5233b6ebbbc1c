/*
 * Drives the hardware-test windows by hand: a test queues SDL events, calls handleInput, and reads
 * back the return code, the global testResults and the JSON stored under the temporary root.
 * handleInput gives -1 while the window stays open and 1 once it asks to close. The key and sound
 * windows live on timer events that carry the window's tag, while the SD-card window is fed by a
 * worker thread that onShow starts. Second length, file operations, thread starter and results are
 * process-wide, so the fixture resets them around each test.
 */
#include "screens/test_windows.h"

#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/keybox.h"
#include "runtime/test_results.h"
#include "tests/nav_fixture.h"

namespace {

// Queues a release with no press before it; the windows and readers tested here act on the release
// alone.
void keyUp(SDLKey sym) {
    SDL_Event ev;
    // Zeroed first, so the fields not set below never hold stack garbage.
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYUP;
    ev.key.type = SDL_KEYUP;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
}

// A countdown second of the key asked for, as the window's timer posts it.
void tick(const TestWindow& w, int keyIndex) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_USEREVENT;
    ev.user.code = event_refresh;
    ev.user.data1 = reinterpret_cast<void*>(w.tag());
    // The key index the second was counted for. A window compares it with its current index, so a
    // second of an earlier key can be told from one of the present key.
    ev.user.data2 = reinterpret_cast<void*>((uintptr_t)keyIndex);
    SDL_PushEvent(&ev);
}

// The pad keys' SDL keys in the order the pad test asks for them.
const SDLKey kPadOrder[] = {SDLK_UP,    SDLK_DOWN,   SDLK_LEFT,  SDLK_RIGHT, SDLK_SPACE,
                            SDLK_LCTRL, SDLK_LSHIFT, SDLK_LALT,  SDLK_TAB,   SDLK_BACKSPACE,
                            SDLK_RCTRL, SDLK_ESCAPE, SDLK_RETURN};
// Must follow the order of kUsbTestKeys, since a key out of turn does not move the test on.
const SDLKey kUsbOrder[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_u, SDLK_s, SDLK_b};

class TestWindows : public NavFixture {
  protected:
    // The base fixture goes first; the results are a global array and would otherwise carry
    // verdicts over from the test before.
    void SetUp() override {
        NavFixture::SetUp();
        root.write("/etc/device_serial", "\x11\x22\x33\x44\x55");
        root.mkdir("/mnt/SDCARD");
        for (int& r : testResults) r = TEST_UNTESTED;
        // Timers stay out of the way unless a test shortens the second.
        setTestSecondMs(1000000);
    }
    // Undoes the process-wide settings before the base fixture ends. The file-operation tables
    // that tests install are locals of their bodies, so neither one of them nor a failing thread
    // starter may stay in force for the next test.
    void TearDown() override {
        setTestSecondMs(1000);
        setTestFileOps(nullptr);
        setTestThreadStarter(nullptr);
        NavFixture::TearDown();
    }
    // Runs the window's input handler until it asks to close; the codes it returned on the way.
    static std::vector<int> runUntilClosed(QuorixWindow& w, int limit = 10000) {
        std::vector<int> codes;
        for (int i = 0; i < limit; i++) {
            codes.push_back(w.handleInput());
            if (codes.back() == 1) break;
        }
        return codes;
    }
    std::string storedResults() const { return root.read("/mnt/test_result.json"); }
    // Built together with the fixture object, so LAUNCHER_ROOT already points at the fresh folder
    // when SetUp runs, and the folder outlives TearDown.
    TempRoot root;
};

using KeyTestThreads = TestWindows;

// Runs the pad and the keyboard test through their whole key lists, with one handleInput call for
// each release.
TEST_F(TestWindows, KeysPressedInOrderPassEachKeyTest) {
    struct Case {
        const char* name;
        std::unique_ptr<SDLKeyTestWindow> window;
        std::vector<SDLKey> keys;
        int result;
    } cases[] = {
        {"pad",
         std::make_unique<KeyTestWindow>(kPadTestKeys, 13, readTestKey, TEST_KEYS),
         {std::begin(kPadOrder), std::end(kPadOrder)},
         TEST_KEYS},
        {"usb",
         std::make_unique<SDLKeyTestWindow>(kUsbTestKeys, 7, readUsbTestKey, TEST_USB_KEYBOARD),
         {std::begin(kUsbOrder), std::end(kUsbOrder)},
         TEST_USB_KEYBOARD},
    };
    for (Case& c : cases) {
        c.window->onShow();
        for (size_t i = 0; i < c.keys.size(); i++) {
            keyUp(c.keys[i]);
            int code = c.window->handleInput();
            // The window closes on the last key and on no earlier one: with 13 pad keys, i = 0 to
            // 11 must give -1 and i = 12 must give 1.
            EXPECT_EQ(i + 1 == c.keys.size() ? 1 : -1, code) << c.name << i;
        }
        EXPECT_EQ(TEST_PASS, testResults[c.result]) << c.name;
        char key[32];
        // The stored entry is named after the result's index, so this looks for the pass of this
        // very test and not of another.
        snprintf(key, sizeof key, "\"testitem%d\":1", c.result);
        EXPECT_NE(std::string::npos, storedResults().find(key)) << c.name << storedResults();
        c.window->onHide();
    }
}

TEST_F(TestWindows, AKeyTestsFocusIsTheKeyItAsksFor) {
    KeyTestWindow w(kPadTestKeys, 13, readTestKey, TEST_KEYS);
    w.onShow();
    EXPECT_EQ("UP", w.focusText());
    keyUp(SDLK_LSHIFT);  // a wrong key
    w.handleInput();
    EXPECT_EQ("UP", w.focusText());
    // Stops one key short: twelve of the thirteen are pressed, which leaves START as the key asked
    // for.
    for (size_t i = 0; i + 1 < std::size(kPadOrder); i++) {
        keyUp(kPadOrder[i]);
        w.handleInput();
    }
    EXPECT_EQ("START", w.focusText());
    keyUp(SDLK_RETURN);
    EXPECT_EQ(1, w.handleInput());
    EXPECT_EQ("", w.focusText()) << "every key passed";
    w.onHide();
}

TEST_F(TestWindows, AWrongKeyOrAnotherWindowsSecondChangesNothing) {
    KeyTestWindow w(kPadTestKeys, 13, readTestKey, TEST_KEYS);
    KeyTestWindow other(kPadTestKeys, 13, readTestKey, TEST_KEYS);
    w.onShow();
    keyUp(SDLK_LSHIFT);  // X while UP is asked for
    keyUp(SDLK_a);       // no pad key: the reader waits on
    tick(other, 0);
    pushUserEvent(event_refresh);
    // Four events need just three calls. The first takes the wrong key; the second skips the
    // letter inside the reader and goes on to the other window's second; the third takes the
    // refresh without this window's tag.
    for (int i = 0; i < 3; i++) EXPECT_EQ(-1, w.handleInput());
    EXPECT_EQ(0, w.keyIndex());
    EXPECT_EQ(12, w.secondsLeft());
    EXPECT_EQ(TEST_UNTESTED, testResults[TEST_KEYS]);
    // The same event with this window's own tag and current key index does count: 12 becomes 11.
    tick(w, 0);
    EXPECT_EQ(-1, w.handleInput());
    EXPECT_EQ(11, w.secondsLeft());
    w.onHide();
}

TEST_F(TestWindows, ASecondQueuedBeforeTheRightKeyDoesNotFailTheNextKey) {
    KeyTestWindow w(kPadTestKeys, 13, readTestKey, TEST_KEYS);
    w.onShow();
    // Eleven seconds bring the count from 12 to 1, so one more second of UP would fail the test.
    for (int i = 0; i < 11; i++) tick(w, 0);
    for (int i = 0; i < 11; i++) EXPECT_EQ(-1, w.handleInput());
    ASSERT_EQ(1, w.secondsLeft());
    // UP comes just in time; the last second of UP was already on its way.
    keyUp(SDLK_UP);
    // This second carries index 0, but the key before it in the queue has moved the window to
    // index 1. It is dropped, and DOWN keeps its full 12 seconds.
    tick(w, 0);
    EXPECT_EQ(-1, w.handleInput());
    EXPECT_EQ(-1, w.handleInput());
    EXPECT_EQ(1, w.keyIndex());
    EXPECT_EQ(12, w.secondsLeft());
    EXPECT_EQ(TEST_UNTESTED, testResults[TEST_KEYS]);
    w.onHide();
}

TEST_F(KeyTestThreads, IdleCountsDownTwelveSecondsToFail) {
    // Real timers run here, with a second cut to 10 ms so that a whole countdown takes a fraction
    // of a second.
    setTestSecondMs(10);
    struct Case {
        const char* name;
        int keysPressed;
        const char* lastPrompt;
    } cases[] = {{"first key", 0, "and press UP in 1 seconds"},
                 {"after a key", 1, "and press DOWN in 1 seconds"}};
    for (const Case& c : cases) {
        testResults[TEST_USB_KEYBOARD] = TEST_UNTESTED;
        SDLKeyTestWindow w(kUsbTestKeys, 7, readUsbTestKey, TEST_USB_KEYBOARD);
        // Queued before onShow starts the timer, so these keys come ahead of any second in the
        // queue.
        for (int k = 0; k < c.keysPressed; k++) keyUp(kUsbOrder[k]);
        w.onShow();
        for (int k = 0; k < c.keysPressed; k++) EXPECT_EQ(-1, w.handleInput()) << c.name;
        ASSERT_EQ(c.keysPressed, w.keyIndex()) << c.name;
        std::vector<int> prompts;
        // Each round notes the count before taking one event, so the list should read 12, 11 and
        // so on to 1. The twelfth second closes the window; the bound of 100 merely ends a loop
        // that never closes.
        for (int i = 0; i < 100; i++) {
            w.draw(backSurface);
            prompts.push_back(w.secondsLeft());
            if (w.handleInput() == 1) break;
        }
        w.onHide();
        EXPECT_EQ(TEST_FAIL, testResults[TEST_USB_KEYBOARD]) << c.name;
        EXPECT_NE(std::string::npos, storedResults().find("\"testitem3\":-1")) << c.name;
        std::vector<int> expected;
        for (int s = 12; s >= 1; s--) expected.push_back(s);
        EXPECT_EQ(expected, prompts) << c.name;
        // The prompt is the text of the last draw, made while one second was left; the closing
        // second draws nothing more.
        EXPECT_STREQ(c.lastPrompt, w.prompt()) << c.name;
        // Seconds still in the queue would otherwise be waiting for the next case.
        drainEvents();
    }
}

TEST_F(KeyTestThreads, AHiddenWindowGetsNoMoreSeconds) {
    setTestSecondMs(10);
    // Hidden under another window it stays alive, so hiding alone must stop its seconds.
    for (bool destroyed : {false, true}) {
        auto w = std::make_unique<KeyTestWindow>(kPadTestKeys, 13, readTestKey, TEST_KEYS);
        // Read while the window exists, because the check below also runs after it has been
        // destroyed.
        uintptr_t tag = w->tag();
        w->onShow();
        // Time for about three seconds of 10 ms, so the timer is really running when the window is
        // hidden.
        SDL_Delay(35);
        w->onHide();
        if (destroyed) w.reset();
        // Leaves a timer callback that was already under way time to post its event, which the
        // drain then removes. Whatever turns up in the 60 ms after that comes from a timer still
        // alive.
        SDL_Delay(20);
        drainEvents();
        SDL_Delay(60);
        SDL_PumpEvents();
        SDL_Event ev[32];
        // Peeks without removing. Other user events may be present, so the tag is compared instead
        // of expecting an empty queue.
        int n = SDL_PeepEvents(ev, 32, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
        for (int i = 0; i < n; i++)
            EXPECT_NE(tag, reinterpret_cast<uintptr_t>(ev[i].user.data1)) << destroyed;
    }
}

TEST_F(TestWindows, ReadersPassUserEventsOnAfterTheKeyReadersOwnWork) {
    struct Reader {
        const char* name;
        TestKeyReader read;
    } readers[] = {{"pad", readTestKey}, {"usb", readUsbTestKey}};
    for (const Reader& r : readers) {
        // Removed for each reader, so the value found afterwards was set by this very read and not
        // by the one before.
        unsetenv("AUDIODEV");
        pushUserEvent(event_hotplug);
        SDL_Event ev;
        memset(&ev, 0, sizeof ev);
        EXPECT_EQ(event_hotplug, r.read(&ev)) << r.name;
        EXPECT_EQ(SDL_USEREVENT, ev.type) << r.name;
        ASSERT_NE(nullptr, getenv("AUDIODEV")) << r.name;
        EXPECT_STREQ("/dev/dsp", getenv("AUDIODEV")) << r.name;
    }
    // The sound request is the key reader's own: no test window sees it.
    for (const Reader& r : readers) {
        // Two events are queued and one read is made: the reader must swallow the first and return
        // the second.
        pushUserEvent(event_enter_sound);
        pushUserEvent(event_refresh);
        EXPECT_EQ(event_refresh, r.read(nullptr)) << r.name;
    }
    // A quit is noted for the main loop and reads as no key.
    for (const Reader& r : readers) {
        SDL_Event quit;
        memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_EQ(0, r.read(nullptr)) << r.name;
        EXPECT_TRUE(quitRequested()) << r.name;
        // The quit flag outlives the read. Left set, it would make the next reader's check pass
        // without that reader doing anything.
        clearQuitRequest();
    }
    // Raw releases: RETURN is START on the pad; any key is itself on the keyboard reader.
    keyUp(SDLK_RETURN);
    EXPECT_EQ(key_start, readTestKey());
    keyUp(SDLK_RCTRL);
    // The right control key is eleventh in kPadOrder, and the eleventh pad name is SELECT: the key
    // prompted as SELECT is key_coin in the code.
    EXPECT_EQ(key_coin, readTestKey());
    keyUp(SDLK_q);
    EXPECT_EQ((int)SDLK_q, readUsbTestKey());
}

TEST_F(TestWindows, KeyNamesOfBothTests) {
    KeyTestWindow pad(kPadTestKeys, 13, readTestKey, TEST_KEYS);
    SDLKeyTestWindow usb(kUsbTestKeys, 7, readUsbTestKey, TEST_USB_KEYBOARD);
    const char* padNames[] = {"UP", "DOWN", "LEFT", "RIGHT",  "A",    "B",    "X",
                              "Y",  "L",    "R",    "SELECT", "MENU", "START"};
    for (int i = 0; i < 13; i++) EXPECT_STREQ(padNames[i], pad.keyName(kPadTestKeys[i]));
    const char* usbNames[] = {"UP", "DOWN", "LEFT", "RIGHT", "u", "s", "b"};
    for (int i = 0; i < 7; i++) EXPECT_STREQ(usbNames[i], usb.keyName(kUsbTestKeys[i]));
    // A code without a name gives an empty string, not null, so the result can go straight into a
    // prompt.
    EXPECT_STREQ("", pad.keyName(99));
    EXPECT_STREQ("", usb.keyName(1));
    EXPECT_TRUE(pad.isCurrentKey(key_up));
    EXPECT_FALSE(pad.isCurrentKey(key_down));
    // The prompt is put together while drawing. This window was never shown, so it still has all
    // 12 seconds.
    pad.draw(backSurface);
    EXPECT_STREQ("Please press UP in 12 seconds", pad.prompt());
}

// The pad's pictures come from the working folder, and only as PNG files of a sane size.
TEST_F(TestWindows, PadPicturesAreDecodedAsPngWithinTheSizeLimit) {
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    std::string folder = root.at("/launcher");
    root.mkdir("/launcher/skin");
    // The pictures are named relative to the working folder, as in "skin/left.png", so the test
    // has to move there.
    ASSERT_EQ(0, chdir(folder.c_str()));
    writeImage(folder + "/skin/left.png", 20, 10, 1, 2, 3);
    writeImage(folder + "/skin/left_focus.png", 2049, 1, 1, 2, 3);
    // BMP data under a .png name: the loader must go by the content, not by the ending.
    SDL_Surface* bmp = SDL_CreateRGBSurface(0, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_SaveBMP(bmp, (folder + "/skin/right.png").c_str());
    SDL_FreeSurface(bmp);
    {
        KeyImagePair left("skin/left.png", "skin/left_focus.png");
        KeyImagePair right("skin/right.png", "skin/none.png");
        EXPECT_EQ(20, left.normal ? left.normal->w : 0);
        EXPECT_EQ(nullptr, left.focused) << "wider than the limit";
        EXPECT_EQ(nullptr, right.normal) << "a BMP named .png";
        EXPECT_EQ(nullptr, right.focused);
    }
    // The test program shares one working folder, and this one is deleted with the root, so it has
    // to be left again.
    ASSERT_EQ(0, chdir(here));
}

// The colour of each 64-pixel bar, read in its middle.
std::vector<Uint32> bars(SDL_Surface* s) {
    std::vector<Uint32> colours;
    for (int i = 0; i < 5; i++) {
        Uint8 r, g, b;
        // Five bars of 64 pixels fill the 320-pixel width, so the middles lie at x = 32, 96, 160,
        // 224 and 288, at half of the 240 lines.
        pixelAt(s, i * 64 + 32, 120, &r, &g, &b);
        // Packed as 0xRRGGBB: pure green (0, 255, 0) becomes 0x00FF00.
        colours.push_back((Uint32)r << 16 | g << 8 | b);
        // The whole bar is one colour, edge to edge and top to bottom.
        for (int x : {i * 64, i * 64 + 63})
            for (int y : {0, 239}) {
                Uint8 r2, g2, b2;
                pixelAt(s, x, y, &r2, &g2, &b2);
                EXPECT_EQ(colours.back(), (Uint32)r2 << 16 | g2 << 8 | b2) << i << "," << x;
            }
    }
    return colours;
}

TEST_F(TestWindows, LcdBarsTurnWithLeftAndRightAndUpShowsRed) {
    const Uint32 R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;
    LCDTestWindow w;
    w.onShow();
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{R, G, B, W, K}), bars(backSurface));
    keyUp(SDLK_RIGHT);
    EXPECT_EQ(-1, w.handleInput());
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{K, R, G, B, W}), bars(backSurface));
    // One step right and two left leave the bars one step left of the start, so green comes first
    // and red last.
    keyUp(SDLK_LEFT);
    keyUp(SDLK_LEFT);
    for (int i = 0; i < 2; i++) w.handleInput();
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{G, B, W, K, R}), bars(backSurface));
    // Four more steps left make five in all, a full turn of five bars, which must wrap round to
    // the starting order.
    for (int i = 0; i < 4; i++) keyUp(SDLK_LEFT);
    for (int i = 0; i < 4; i++) w.handleInput();
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{R, G, B, W, K}), bars(backSurface));
    keyUp(SDLK_UP);
    w.handleInput();
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{R, R, R, R, R}), bars(backSurface));
    keyUp(SDLK_DOWN);
    w.handleInput();
    w.draw(backSurface);
    EXPECT_EQ((std::vector<Uint32>{R, G, B, W, K}), bars(backSurface));
    // Turning the bars and showing red are no verdict; the result stays untouched until A or B is
    // pressed.
    EXPECT_EQ(TEST_UNTESTED, testResults[TEST_LCD]);
}

TEST_F(TestWindows, LcdVerdictIsTheTestersKey) {
    struct Case {
        SDLKey key;
        int verdict;
    } cases[] = {{SDLK_SPACE, TEST_PASS}, {SDLK_LCTRL, TEST_FAIL}};
    for (const Case& c : cases) {
        LCDTestWindow w;
        // Space is the pad's A and left control its B, as the order of kPadOrder against the key
        // names shows.
        keyUp(c.key);
        EXPECT_EQ(1, w.handleInput());
        EXPECT_EQ(c.verdict, testResults[TEST_LCD]);
        char key[32];
        snprintf(key, sizeof key, "\"testitem1\":%d", c.verdict);
        EXPECT_NE(std::string::npos, storedResults().find(key));
    }
}

class SoundTestThreads : public TestWindows {
  protected:
    void SetUp() override {
        TestWindows::SetUp();
        // The sound window takes the player's music volume from this shared memory, so it has to
        // exist before a window is shown.
        ASSERT_EQ(0, InitKeyShm(&keyShm));
    }
    void TearDown() override {
        UninitKeyShm(&keyShm);
        // SDL_mixer's music volume belongs to the whole process and would otherwise leak into
        // later tests.
        Mix_VolumeMusic(MIX_MAX_VOLUME);
        TestWindows::TearDown();
    }
};

TEST_F(SoundTestThreads, VolumeStepsEverySixSecondsAndPassesOnlyAfterThree) {
    setTestSecondMs(10);
    SetKeyShm(&keyShm, KEYSHM_BGM_VOLUME, 10);
    SoundTestWindow w;
    w.onShow();
    // The steps are thirds of SDL_mixer's 128, rounded down: 128 / 3 = 42, 256 / 3 = 85, then 128
    // itself.
    EXPECT_EQ(42, Mix_VolumeMusic(-1));
    keyUp(SDLK_SPACE);
    EXPECT_EQ(-1, w.handleInput());  // A too early does nothing
    std::vector<int> volumes = {Mix_VolumeMusic(-1)};
    while (w.volumeStep() < 4) {
        EXPECT_EQ(-1, w.handleInput());
        // Adds one entry per new step: the list has one volume at step 0, so it grows when the
        // step reaches 1, and so on. Steps 3 and 4 show that the volumes start over at 42.
        if (volumes.size() <= (size_t)w.volumeStep()) volumes.push_back(Mix_VolumeMusic(-1));
    }
    EXPECT_EQ((std::vector<int>{42, 85, 128, 42, 85}), volumes);
    EXPECT_EQ(TEST_UNTESTED, testResults[TEST_SOUND]);
    keyUp(SDLK_SPACE);
    // Steps may be queued ahead of the key, so several calls can pass before A is reached.
    while (w.handleInput() != 1) {
    }
    EXPECT_EQ(TEST_PASS, testResults[TEST_SOUND]);
    w.onHide();
    // The player's own music volume is back: slot 5 (0..20) on SDL_mixer's 0..64 scale.
    EXPECT_EQ(32, Mix_VolumeMusic(-1));
}

TEST_F(SoundTestThreads, OnlyItsOwnSecondsStepTheVolumeAndAPassesAfterAllThree) {
    // The second keeps its very long default here, so the events posted by hand are what moves the
    // steps.
    SoundTestWindow w, other;
    w.onShow();
    tick(other, 0);
    EXPECT_EQ(-1, w.handleInput());
    EXPECT_EQ(0, w.volumeStep()) << "another window's second";
    // At steps 0, 1 and 2 the key is taken and ignored, then one event moves the step on. A counts
    // from step 3, when all three volumes have been heard.
    for (int step = 0; step < 3; step++) {
        ASSERT_EQ(step, w.volumeStep());
        keyUp(SDLK_SPACE);
        EXPECT_EQ(-1, w.handleInput()) << step;
        EXPECT_EQ(TEST_UNTESTED, testResults[TEST_SOUND]) << step;
        tick(w, 0);
        EXPECT_EQ(-1, w.handleInput()) << step;
    }
    ASSERT_EQ(3, w.volumeStep());
    keyUp(SDLK_SPACE);
    EXPECT_EQ(1, w.handleInput());
    EXPECT_EQ(TEST_PASS, testResults[TEST_SOUND]);
    w.onHide();
}

TEST_F(SoundTestThreads, AHiddenWindowStepsNoMore) {
    setTestSecondMs(2);
    SoundTestWindow w;
    w.onShow();
    SDL_Delay(40);
    w.onHide();
    // Lets a callback in flight post its event before the drain; after that no event with this
    // window's tag may appear.
    SDL_Delay(20);
    drainEvents();
    SDL_Delay(60);
    SDL_PumpEvents();
    SDL_Event ev[32];
    int n = SDL_PeepEvents(ev, 32, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
    for (int i = 0; i < n; i++) EXPECT_NE(w.tag(), reinterpret_cast<uintptr_t>(ev[i].user.data1));
}

TEST_F(SoundTestThreads, BFailsAtOnce) {
    SetKeyShm(&keyShm, KEYSHM_BGM_VOLUME, 20);
    SoundTestWindow w;
    w.onShow();
    w.draw(backSurface);
    keyUp(SDLK_LCTRL);
    EXPECT_EQ(1, w.handleInput());
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SOUND]);
    w.onHide();
    // Hiding puts back the player's volume: slot 20 of 20 is 20 * 64 / 20 = 64.
    EXPECT_EQ(64, Mix_VolumeMusic(-1));
}

// ---- SD-card test

using SdTestThread = TestWindows;

// Runs the SD-card test until it closes itself; -99 when it closed before both phases were over
// or took no verdict with it.
int runSdTest(SDCardTestWindow& w) {
    w.onShow();
    int code = -1;
    int guard = 0;
    // The guard ends a test whose window never closes; code is then still -1, which the callers'
    // check for 1 catches.
    while (code == -1 && guard++ < 100000) {
        code = w.handleInput();
        if (code == -1 && w.verdict() != 0) return -99;  // a verdict, yet the window stays
    }
    if (!w.done() || w.verdict() == 0) return -99;
    // Drawn once more after the close, so text() holds the final state when a test reads it.
    w.draw(backSurface);
    w.onHide();
    return code;
}

TEST_F(SdTestThread, ACardThatKeepsEveryBytePasses) {
    // What an interrupted earlier run left behind is replaced, not written over in part.
    root.write("/mnt/SDCARD/testfile", std::string(SDCardTestWindow::kTotal + 10, 'x'));
    SDCardTestWindow w;
    EXPECT_EQ(1, runSdTest(w));
    EXPECT_EQ(SDCardTestWindow::kTotal, w.written());
    EXPECT_EQ(SDCardTestWindow::kTotal, w.readBytes());
    EXPECT_GT(w.writeMs(), 0);
    EXPECT_EQ(TEST_PASS, testResults[TEST_SD_CARD]);
    EXPECT_NE(std::string::npos, storedResults().find("\"testitem4\":1"));
    // The old file was ten bytes longer and full of x. Exactly kTotal bytes of b show that it was
    // cut before writing.
    EXPECT_EQ(std::string(SDCardTestWindow::kTotal, 'b'), root.read("/mnt/SDCARD/testfile"));
    EXPECT_EQ(0, strncmp("read speed ", w.text(), 11)) << w.text();
}

TEST_F(SdTestThread, AReadOnlyCardFailsWithNothingCounted) {
    chmod(root.at("/mnt/SDCARD").c_str(), 0555);
    // The superuser writes anywhere; its file-system identity is dropped for the test thread.
    uid_t before = setfsuid(geteuid() == 0 ? 65534 : geteuid());
    SDCardTestWindow w;
    w.onShow();
    // onShow has started the thread, and a Linux thread inherits its creator's file-system
    // identity. Restoring it now leaves the dropped rights with the test thread alone.
    setfsuid(before);
    while (!(w.done() && w.verdict() != 0)) w.handleInput();
    w.onHide();
    // The folder must be writable again before the root can be removed with what it holds.
    chmod(root.at("/mnt/SDCARD").c_str(), 0755);
    EXPECT_EQ(0, w.written());
    EXPECT_EQ(0, w.readBytes());
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]);
    EXPECT_FALSE(root.exists("/mnt/SDCARD/testfile"));
}

TEST_F(SdTestThread, AFifoAtTheTestFileFailsWithNothingCounted) {
    std::string fifo = root.at("/mnt/SDCARD/testfile");
    // Opening a FIFO normally waits for its other end, so a plain open would hang the worker
    // thread.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    SDCardTestWindow w;
    std::string out;
    EXPECT_TRUE(returnsPastFifos({fifo}, [&] {
        out = captured([&] {
            w.onShow();
            while (!(w.done() && w.verdict() != 0)) w.handleInput();
            w.onHide();
        });
    })) << "the test thread waited on the FIFO";
    EXPECT_EQ(0, w.written());
    EXPECT_EQ(0, w.readBytes());
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]);
    // Each phase refuses the FIFO in its own words: the write phase fails to open it, the read
    // phase sees that it is no regular file.
    EXPECT_NE(std::string::npos, out.find("open " + fifo + " for writing fail")) << out;
    EXPECT_NE(std::string::npos, out.find(fifo + " is not a regular file, unreadable\n")) << out;
}

// A card that hands back one byte changed, in the last block, and notes the syncs.
std::atomic<int> syncs{0};
std::atomic<long> readOffset{0};
ssize_t changingRead(int fd, void* data, size_t size) {
    ssize_t n = ::read(fd, data, size);
    // fetch_add gives the offset before this read, so the buffer holds the file's bytes from at up
    // to at + n. A failed read moves nothing.
    long at = readOffset.fetch_add(n > 0 ? n : 0);
    const long victim = SDCardTestWindow::kTotal - 7;
    // Changes the one byte if this read covers it. For a last read of kBlock bytes, at is kTotal -
    // kBlock and the index is kBlock - 7.
    if (n > 0 && victim >= at && victim < at + n) static_cast<char*>(data)[victim - at] = 'c';
    return n;
}
int countingSync(int fd) {
    syncs++;
    return ::fsync(fd);
}
// open takes variable arguments, so its address does not fit a pointer to a function of three
// fixed ones; this wrapper does.
int plainOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

TEST_F(SdTestThread, AByteChangedOnItsWayBackFails) {
    const TestFileOps faulty = {plainOpen, ::write, changingRead, countingSync, ::close};
    setTestFileOps(&faulty);
    syncs = 0;
    readOffset = 0;
    SDCardTestWindow w;
    EXPECT_EQ(1, runSdTest(w));
    EXPECT_EQ(SDCardTestWindow::kTotal, w.written());
    // The block with the changed byte is left out as a whole, not just the one byte.
    EXPECT_EQ(SDCardTestWindow::kTotal - SDCardTestWindow::kBlock, w.readBytes());
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]);
    // The write phase syncs once for the whole file, not once per block.
    EXPECT_EQ(1, syncs.load());
}

int failingSync(int) {
    errno = EIO;
    return -1;
}

TEST_F(SdTestThread, WritesTheCardDidNotKeepDoNotCount) {
    const TestFileOps faulty = {plainOpen, ::write, ::read, failingSync, ::close};
    setTestFileOps(&faulty);
    SDCardTestWindow w;
    EXPECT_EQ(1, runSdTest(w));
    // Every write succeeded, yet nothing counts, because the sync that should have put the data on
    // the card failed.
    EXPECT_EQ(0, w.written());
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]);
}

// A card that fills up halfway through the writes, and one whose file comes back short.
std::atomic<long> writeOffset{0};
const long kShortBy = 100;
ssize_t fullCardWrite(int fd, const void* data, size_t size) {
    // Tested before the write, so a write that begins below half goes through whole. The count
    // stops at exactly kTotal / 2 because half is a whole number of such writes.
    if (writeOffset.load() >= SDCardTestWindow::kTotal / 2) {
        errno = ENOSPC;
        return -1;
    }
    ssize_t n = ::write(fd, data, size);
    writeOffset += n > 0 ? n : 0;
    return n;
}
ssize_t shortRead(int fd, void* data, size_t size) {
    long left = SDCardTestWindow::kTotal - kShortBy - readOffset.load();
    // Zero is how read reports the end of a file, so the phase sees a file 100 bytes short and no
    // error.
    if (left <= 0) return 0;
    ssize_t n = ::read(fd, data, std::min(size, (size_t)left));
    readOffset += n > 0 ? n : 0;
    return n;
}

// Either fault leaves fewer than kTotal good bytes, which is a fail. The last, partial block of
// the short file still counts, since its bytes are right.
TEST_F(SdTestThread, OnlyTheBytesTheCardTookAndGaveBackCount) {
    const TestFileOps full = {plainOpen, fullCardWrite, ::read, ::fsync, ::close};
    const TestFileOps shortFile = {plainOpen, ::write, shortRead, ::fsync, ::close};
    struct Case {
        const char* name;
        const TestFileOps* ops;
        int written, read;
    } cases[] = {
        {"card full", &full, SDCardTestWindow::kTotal / 2, SDCardTestWindow::kTotal / 2},
        {"file comes back short", &shortFile, SDCardTestWindow::kTotal,
         SDCardTestWindow::kTotal - (int)kShortBy},
    };
    for (const Case& c : cases) {
        // The fault functions keep their offsets in globals, and an offset left from the case
        // before would make the fault strike too early.
        writeOffset = 0;
        readOffset = 0;
        testResults[TEST_SD_CARD] = TEST_UNTESTED;
        setTestFileOps(c.ops);
        SDCardTestWindow w;
        EXPECT_EQ(1, runSdTest(w)) << c.name;
        EXPECT_EQ(c.written, w.written()) << c.name;
        EXPECT_EQ(c.read, w.readBytes()) << c.name;
        EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]) << c.name;
    }
}

// Acts as SDL_CreateThread does on failure, by returning null.
SDL_Thread* noThread(int (*)(void*), void*) {
    return nullptr;
}

TEST_F(SdTestThread, ATestWhoseThreadCannotStartEndsAsFail) {
    setTestThreadStarter(noThread);
    SDCardTestWindow w;
    // No worker will ever post an event here, so the window itself has to bring the test to its
    // end with a fail.
    EXPECT_EQ(1, runSdTest(w));
    EXPECT_EQ(TEST_FAIL, testResults[TEST_SD_CARD]);
    EXPECT_EQ(0, w.written());
}

TEST_F(SdTestThread, TheFirstEventAfterBothPhasesClosesWithTheVerdict) {
    SDCardTestWindow w;
    // Waits on done() without calling handleInput, so the window has not yet had a chance to take
    // its verdict.
    w.onShow();
    while (!w.done()) SDL_Delay(5);
    // The thread's own events are gone; any event at all now ends the test, a key that is
    // neither A nor B as well.
    SDL_Delay(20);
    drainEvents();
    keyUp(SDLK_UP);
    EXPECT_EQ(1, w.handleInput());
    EXPECT_EQ(TEST_PASS, w.verdict());
    EXPECT_EQ(TEST_PASS, testResults[TEST_SD_CARD]);
    EXPECT_NE(std::string::npos, storedResults().find("\"testitem4\":1"));
    w.onHide();
}

}  // namespace
