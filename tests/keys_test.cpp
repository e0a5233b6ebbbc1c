/*
 * Feeds SDL events to the key reader and compares the codes that waitKeyEvent returns. That call
 * blocks until an event yields a code, so a test that expects an event to be ignored can queue a
 * sentinel user event behind it. Besides SDL's queue there is a record of dropped presses and a
 * quit request. Both outlast a single call, so tests clear what they depend on before they push
 * anything.
 */
#include "ui/keys.h"

#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

constexpr int kSentinel = 99;

void pushKey(Uint8 type, SDLKey sym) {
    SDL_Event ev = {};
    ev.type = type;
    ev.key.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
}

void drain() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    // A press still on record would swallow the next release of that key in a later test.
    forgetDroppedPresses();
}

// What the reader returns for one event, or the sentinel when it ignored the event and went on.
int readAfter(Uint8 type, SDLKey sym) {
    // This also removes the sentinel that the previous call left unread when its event gave a
    // code.
    drain();
    pushKey(type, sym);
    pushUserEvent(kSentinel);
    return waitKeyEvent();
}

TEST(KeyReader, MapsButtonsOnReleaseAndDirectionsOnPress) {
    ensureSdl();
    struct Case {
        Uint8 type;
        SDLKey sym;
        int code;
    } cases[] = {
        {SDL_KEYUP, SDLK_SPACE, key_a},
        {SDL_KEYDOWN, SDLK_SPACE, kSentinel},
        {SDL_KEYUP, SDLK_LALT, key_a},
        {SDL_KEYUP, SDLK_LCTRL, key_b},
        {SDL_KEYDOWN, SDLK_LCTRL, kSentinel},
        {SDL_KEYUP, SDLK_LSHIFT, key_b},
        {SDL_KEYUP, SDLK_ESCAPE, key_nenu_key},
        {SDL_KEYDOWN, SDLK_ESCAPE, kSentinel},
        {SDL_KEYUP, SDLK_RCTRL, key_start},
        {SDL_KEYUP, SDLK_RETURN, kSentinel},
        {SDL_KEYDOWN, SDLK_RETURN, kSentinel},
        {SDL_KEYDOWN, SDLK_UP, key_up},
        {SDL_KEYUP, SDLK_UP, kSentinel},
        {SDL_KEYDOWN, SDLK_DOWN, key_down},
        {SDL_KEYDOWN, SDLK_LEFT, key_left},
        {SDL_KEYDOWN, SDLK_RIGHT, key_right},
        {SDL_KEYDOWN, SDLK_TAB, key_hotkey1},
        {SDL_KEYUP, SDLK_TAB, kSentinel},
        {SDL_KEYDOWN, SDLK_BACKSPACE, key_hotkey2},
        {SDL_KEYDOWN, SDLK_a, kSentinel},
        {SDL_KEYUP, SDLK_a, kSentinel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, readAfter(c.type, c.sym))
            << (c.type == SDL_KEYUP ? "release " : "press ") << SDL_GetKeyName(c.sym);
}

// Throws the queued key events away as a blocking list build does, handing each to the reader.
void dropQueuedKeys() {
    // SDL_PeepEvents does not gather input itself, hence the pump first. The mask takes only key
    // events, in batches of up to 16, and leaves user events queued.
    SDL_PumpEvents();
    SDL_Event ev[16];
    int n;
    while ((n = SDL_PeepEvents(ev, 16, SDL_GETEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK)) > 0)
        for (int i = 0; i < n; i++) noteDroppedEvent(ev[i]);
}

TEST(KeyReader, AReleaseWhosePressWasDroppedIsIgnoredOnce) {
    ensureSdl();
    drain();
    // B pressed during the build, released after it: the release does nothing, once.
    pushKey(SDL_KEYDOWN, SDLK_LCTRL);
    dropQueuedKeys();
    pushKey(SDL_KEYUP, SDLK_LCTRL);
    pushKey(SDL_KEYUP, SDLK_LCTRL);
    pushUserEvent(kSentinel);
    EXPECT_EQ(key_b, waitKeyEvent()) << "only the first release belonged to the dropped press";
    EXPECT_EQ(kSentinel, waitKeyEvent());

    // Pressed and released during the build: both gone, the next press and release act.
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    pushKey(SDL_KEYUP, SDLK_SPACE);
    // The dropped release cancels the dropped press. No sentinel follows, so if the press were
    // still on record the release below would be ignored and the wait would hang.
    dropQueuedKeys();
    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    pushKey(SDL_KEYUP, SDLK_SPACE);
    EXPECT_EQ(key_a, waitKeyEvent());

    // A direction acts on its press; its dropped press leaves nothing behind.
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    // Two presses are dropped, but only ESCAPE acts on its release. That release is used up and
    // the release of DOWN gives nothing anyway, so the new press of DOWN is the first to return a
    // code.
    dropQueuedKeys();
    pushKey(SDL_KEYUP, SDLK_DOWN);
    pushKey(SDL_KEYUP, SDLK_ESCAPE);
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    EXPECT_EQ(key_down, waitKeyEvent()) << "MENU's release was ignored";
}

TEST(KeyReader, SdlQuitIsRecordedAsARequestToEnd) {
    ensureSdl();
    drain();
    clearQuitRequest();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The reader returns key_none instead of waiting on, so its caller gets to look at the
    // request.
    EXPECT_EQ(key_none, waitKeyEvent());
    EXPECT_TRUE(quitRequested());
    clearQuitRequest();
}

TEST(KeyReader, HotplugReopensTheAudioWithTheLaunchersChannels) {
    ensureSdl();
    drain();
    ASSERT_EQ(0, openLauncherAudio()) << Mix_GetError();
    // An argument of -1 only asks for the channel count and changes nothing.
    EXPECT_EQ(kMixerChannels, Mix_AllocateChannels(-1));
    pushUserEvent(event_hotplug);
    EXPECT_EQ(event_hotplug, waitKeyEvent());
    EXPECT_NE(0, Mix_QuerySpec(nullptr, nullptr, nullptr)) << "the audio is open again";
    EXPECT_EQ(kMixerChannels, Mix_AllocateChannels(-1)) << "SDL_mixer's own 8 after the reopen";
    Mix_CloseAudio();
}

TEST(KeyReader, RepeatedPressesEachGiveTheirCode) {
    ensureSdl();
    drain();
    // No releases come in between: repeated presses of a direction must not be merged into one.
    for (int i = 0; i < 3; i++) pushKey(SDL_KEYDOWN, SDLK_DOWN);
    for (int i = 0; i < 3; i++) EXPECT_EQ(key_down, waitKeyEvent());
}

TEST(KeyReader, UserEventsCarryTheirCodeAndRecord) {
    ensureSdl();
    drain();
    // The motion event has no code and must be passed over on the way to the user event.
    SDL_Event mouse = {};
    mouse.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&mouse);
    int marker = 0;
    pushUserEvent(event_chdir, &marker);
    SDL_Event got = {};
    EXPECT_EQ(event_chdir, waitKeyEvent(&got));
    EXPECT_EQ(SDL_USEREVENT, got.type);
    EXPECT_EQ(&marker, got.user.data1);
    pushUserEvent(event_battery);
    EXPECT_EQ(event_battery, waitKeyEvent());
}

TEST(KeyReader, NamesEveryCode) {
    const char* const expected[] = {
        "key_none",    "key_a",         "key_b",         "key_x",        "key_y",
        "key_up",      "key_down",      "key_left",      "key_right",    "key_start",
        "key_coin",    "key_nenu_key",  "key_hotkey1",   "key_hotkey2",  "key_hotkey3",
        "key_hotkey4", "event_battery", "event_hotplug", "event_notify",
    };
    for (int code = 0; code <= 18; code++) EXPECT_STREQ(expected[code], keyName(code)) << code;
    // 27 is missing from this list because it has a name although its neighbours have none.
    for (int code : {19, 20, 21, 22, 23, 24, 25, 26, 28, -1, 1000})
        EXPECT_STREQ("event_unkown", keyName(code)) << code;
    EXPECT_STREQ("key_max_key", keyName(27));
}

}  // namespace
