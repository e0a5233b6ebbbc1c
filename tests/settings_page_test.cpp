/*
 * Drives the settings page, and the jobs started from it, against a fake mixer and device files
 * kept in a TempRoot. Key presses sent to SettingMenu change slots of keyShm, and the tests read
 * the effects back from those slots, SpeakerLog, SDL_mixer and the files. Work that the volume
 * timer or a job's thread hands over waits until a test calls runMainThreadTasks, so the state can
 * be checked on both sides of that call. FactoryReset extends the SettingsPage fixture with a card
 * full of databases and player lists for the refresh and reset jobs.
 */
#include "screens/settings_page.h"

#include <SDL/SDL_mixer.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/builtin_texts.h"
#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/recent_list.h"
#include "library/romdb.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "platform/keybox.h"
#include "platform/mixer.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/storage.h"
#include "screens/actions.h"
#include "screens/adc_page.h"
#include "screens/menu_window.h"
#include "screens/player_lists.h"
#include "tests/test_support.h"
#include "ui/dialog.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

// Counts what the volume functions ask of the speaker; the timer thread calls it too.
class SpeakerLog : public MixerBackend {
  public:
    int setControl(int card, int control, const std::vector<int>& values) override {
        std::lock_guard<std::mutex> hold(lock);
        // Only calls for card 0 are recorded. An empty value list is kept as -1, so that even such
        // a call shows up in the log.
        if (card == 0) raws.push_back(values.empty() ? -1 : values[0]);
        return MIXER_OK;
    }
    int getControl(int, int, int, int* value) override {
        *value = 0;
        return MIXER_OK;
    }
    // Returns a copy made under the lock, so a test can examine it while the timer thread may
    // still be adding entries.
    std::vector<int> speaker() {
        std::lock_guard<std::mutex> hold(lock);
        return raws;
    }
    std::mutex lock;
    std::vector<int> raws;
};

int slot(int s) {
    return GetKeyShm(&keyShm, s);
}

// Writes all five slots at once, so a test does not depend on what InitKeyShm put there. The
// argument order differs from the order of rows on the page: brightness and layout come before
// mute and music.
void setSlots(int volume, int brightness, int layout, int mute, int music) {
    SetKeyShm(&keyShm, KEYSHM_VOLUME, volume);
    SetKeyShm(&keyShm, KEYSHM_BRIGHTNESS, brightness);
    SetKeyShm(&keyShm, KEYSHM_KEYMAP, layout);
    SetKeyShm(&keyShm, KEYSHM_MUTE, mute);
    SetKeyShm(&keyShm, KEYSHM_BGM_VOLUME, music);
}

// A language whose texts are the English ones with the language's name in front.
LangEntry language(const char* file, const char* name) {
    LangEntry e;
    e.file = file;
    e.name = name;
    bool english = strcmp(file, "en.lang") == 0;
    // The upper bound is included, so 106 texts are copied and builtinTexts needs at least that
    // many. For a language named "Chinese", a text "Keys Map" becomes "Chinese Keys Map"; the
    // English entry keeps its texts unchanged.
    for (int i = 0; i <= 105; i++)
        e.strings.push_back(english ? builtinTexts[i] : std::string(name) + " " + builtinTexts[i]);
    return e;
}

ThemeInfo theme(const char* name, const char* dir) {
    ThemeInfo t;
    // The defaults go in first, so that the name and directory given here have the last word.
    setDefaultTheme(t);
    t.name = name;
    t.dir = dir;
    return t;
}

class SettingsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        InitKeyShm(&keyShm);
        // The fake has to be active before a page exists, because both a confirmed volume step and
        // the closing of a page reach for the mixer.
        setActiveMixer(&mixer);
        root.write("/dev/disp", "");
        root.mkdir("/mnt");
        // The global owns a string from strdup, so the old one is freed before it is replaced;
        // free accepts null.
        free(currentThemeDir);
        currentThemeDir = strdup(kDefaultThemeDir);
        set_language_file("");
        languages = {language("en.lang", "English")};
        themes.clear();
        // Pages opened by the code under test land on the fixture's own stack, where the tests can
        // count and examine them.
        windowStack = &stack;
    }
    void TearDown() override {
        // Windows go first: a SettingMenu destroyed here still saves its settings and may set the
        // volume, which needs the key box, the mixer and root to be in place.
        freeAllWindows(stack);
        windowStack = nullptr;
        // A confirmation left waiting must not outlive the fake mixer.
        cancelVolumeConfirmation();
        // Runs whatever is still queued while the fake mixer is active; left in the queue, it
        // would be carried out during a later test.
        runMainThreadTasks();
        setActiveMixer(nullptr);
        UninitKeyShm(&keyShm);
        languages.clear();
        themes.clear();
        free(currentThemeDir);
        currentThemeDir = nullptr;
    }

    std::vector<int> rowKinds(SettingMenu& menu) {
        std::vector<int> kinds;
        for (int i = 0; i < menu.count(); i++) kinds.push_back(menu.settingAt(i)->kind);
        return kinds;
    }
    // The cursor on the first row of a kind.
    void selectKind(SettingMenu& menu, int kind) {
        // Row i is reached after i presses of DOWN, so the cursor has to be on row 0 when this is
        // called. FAIL returns from this helper only, and the calling test carries on.
        for (int i = 0; i < menu.count(); i++) {
            if (menu.settingAt(i)->kind == kind) return;
            menu.handleSettingKey(key_down);
        }
        FAIL() << "no row of kind " << kind;
    }
    // The caller owns the result and must pass it to cJSON_Delete. It is null when the file does
    // not hold valid JSON.
    cJSON* savedSettings() { return cJSON_Parse(root.read("/mnt/system.json").c_str()); }

    TempRoot root;
    SpeakerLog mixer;
    WindowStack stack;
};

TEST_F(SettingsPage, RowsFollowTheLanguagesAndThemes) {
    {
        // The block destroys this menu before the language and theme lists it was built from are
        // extended.
        std::unique_ptr<SettingMenu> menu(createSettingMenu());
        EXPECT_EQ((std::vector<int>{SETTING_KEYMAP, SETTING_VOLUME, SETTING_BGM_VOLUME,
                                    SETTING_BRIGHTNESS, SETTING_REFRESH, SETTING_RESET,
                                    SETTING_DEVICE_INFO, SETTING_HARDWARE_TEST}),
                  rowKinds(*menu))
            << "one language and no theme";
        EXPECT_EQ("Keys Map", menu->settingAt(0)->name);
    }
    languages.push_back(language("zh.lang", "Chinese"));
    themes.push_back(theme("Night", "/mnt/SDCARD/Themes/Night/"));
    // A second language brings in the languages row, while a single theme is enough for the themes
    // row. Both come directly after the key layout row.
    std::unique_ptr<SettingMenu> menu(createSettingMenu());
    EXPECT_EQ((std::vector<int>{SETTING_KEYMAP, SETTING_LANGUAGES, SETTING_THEMES, SETTING_VOLUME,
                                SETTING_BGM_VOLUME, SETTING_BRIGHTNESS, SETTING_REFRESH,
                                SETTING_RESET, SETTING_DEVICE_INFO, SETTING_HARDWARE_TEST}),
              rowKinds(*menu));
}

TEST_F(SettingsPage, StepsStayInTheirRangesAndTakeEffect) {
    struct Case {
        int kind;
        int slotIndex;
        int before;
        int key;
        int after;
    } cases[] = {
        {SETTING_VOLUME, KEYSHM_VOLUME, 20, key_right, 20},
        {SETTING_VOLUME, KEYSHM_VOLUME, 0, key_left, 0},
        {SETTING_VOLUME, KEYSHM_VOLUME, 7, key_right, 8},
        {SETTING_BGM_VOLUME, KEYSHM_BGM_VOLUME, 7, key_right, 8},
        {SETTING_BGM_VOLUME, KEYSHM_BGM_VOLUME, 20, key_right, 20},
        {SETTING_BGM_VOLUME, KEYSHM_BGM_VOLUME, 1, key_left, 0},
        {SETTING_BRIGHTNESS, KEYSHM_BRIGHTNESS, 8, key_right, 9},
        {SETTING_BRIGHTNESS, KEYSHM_BRIGHTNESS, 10, key_right, 10},
        {SETTING_BRIGHTNESS, KEYSHM_BRIGHTNESS, 0, key_left, 0},
        {SETTING_KEYMAP, KEYSHM_KEYMAP, 0, key_right, 1},
        {SETTING_KEYMAP, KEYSHM_KEYMAP, 1, key_right, 1},
        {SETTING_KEYMAP, KEYSHM_KEYMAP, 0, key_left, 0},
        // A value from elsewhere outside the range only moves back towards it.
        {SETTING_KEYMAP, KEYSHM_KEYMAP, 5, key_right, 5},
        {SETTING_KEYMAP, KEYSHM_KEYMAP, 5, key_left, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from " << c.before);
        SettingMenu menu;
        menu.addSetting(24, nullptr, c.kind);
        // The common values go in first and the slot under test is then overwritten; the other way
        // round, the case's starting value would be lost. Mute starts at 1 so that an unmuting
        // step can be seen.
        setSlots(10, 5, 0, 1, 8);
        SetKeyShm(&keyShm, c.slotIndex, c.before);
        EXPECT_EQ(-1, menu.handleSettingKey(c.key));
        EXPECT_EQ(c.after, slot(c.slotIndex));
        // This holds at the ends of the range too: a volume of 20 stays 20 after RIGHT, yet the
        // sound is unmuted.
        EXPECT_EQ(c.kind == SETTING_VOLUME ? 0 : 1, slot(KEYSHM_MUTE)) << "a volume step unmutes";
        if (c.kind == SETTING_BGM_VOLUME) {
            // Mix_VolumeMusic with -1 only reports the current volume and does not change it.
            EXPECT_EQ(musicVolumeFor(c.after), Mix_VolumeMusic(-1));
        }
        if (c.kind == SETTING_BRIGHTNESS) {
            // The scale is steeper above 8: 8 gives 8 * 3 + 70 = 94, 9 gives 9 * 6 + 70 = 124 and
            // 10 gives 130. The case that stays at 0 expects 70 although the case before it left
            // 130 in the file, so a step that changes nothing must still write the device.
            int value = c.after <= 8 ? c.after * 3 + 70 : c.after * 6 + 70;
            EXPECT_EQ(std::to_string(value) + "\n", root.read("/dev/disp"));
        }
    }
}

TEST_F(SettingsPage, MusicVolumeIsTheSettingInSixtyFourths) {
    // Each entry is v * 64 / 20 rounded down: 7 gives 22.4 and so 22, 19 gives 60.8 and so 60, and
    // 20 reaches the full 64.
    const int expected[21] = {0,  3,  6,  9,  12, 16, 19, 22, 25, 28, 32,
                              35, 38, 41, 44, 48, 51, 54, 57, 60, 64};
    for (int v = 0; v <= 20; v++) EXPECT_EQ(expected[v], musicVolumeFor(v)) << v;
}

TEST_F(SettingsPage, ValueTexts) {
    // valueText reads the slots itself, so no menu is needed. The volume of 7 shows the padding to
    // two digits, and a layout other than 0 or 1 has to give a text as well.
    setSlots(7, 10, 1, 0, 20);
    EXPECT_EQ("07/20", SettingMenu::valueText(SETTING_VOLUME));
    EXPECT_EQ("20/20", SettingMenu::valueText(SETTING_BGM_VOLUME));
    EXPECT_EQ("10/10", SettingMenu::valueText(SETTING_BRIGHTNESS));
    EXPECT_EQ("rotate90", SettingMenu::valueText(SETTING_KEYMAP));
    SetKeyShm(&keyShm, KEYSHM_KEYMAP, 0);
    EXPECT_EQ("default", SettingMenu::valueText(SETTING_KEYMAP));
    SetKeyShm(&keyShm, KEYSHM_KEYMAP, 5);
    EXPECT_EQ("unknown", SettingMenu::valueText(SETTING_KEYMAP));
    EXPECT_EQ("", SettingMenu::valueText(SETTING_RESET));
}

TEST_F(SettingsPage, QuickVolumeStepsThreadGiveOneConfirmationWithTheLastValue) {
    SettingMenu menu;
    menu.addSetting(24, nullptr, SETTING_VOLUME);
    setSlots(10, 5, 0, 1, 8);
    testing::internal::CaptureStdout();
    // Five steps take the volume from 10 to 15, each made before the confirmation of the previous
    // one has fired.
    for (int i = 0; i < 5; i++) menu.handleSettingKey(key_right);
    EXPECT_TRUE(volumeConfirmationPending());
    EXPECT_TRUE(mixer.speaker().empty()) << "the mixer waits for the run of steps to end";
    // Polls every 10 ms and gives up after about 2 seconds, so a timer that never fires makes the
    // next checks fail instead of hanging the test.
    for (int waited = 0; volumeConfirmationPending() && waited < 2000; waited += 10) SDL_Delay(10);
    SDL_Delay(200);  // a second confirmation, if any, would have come by now
    EXPECT_FALSE(volumeConfirmationPending()) << "the timer's id is let go once it fired";
    EXPECT_TRUE(mixer.speaker().empty())
        << "the timer hands the sound and mixer to the main thread";
    runMainThreadTasks();
    std::string log = testing::internal::GetCapturedStdout();
    // The mixer gets the step scaled to 63 with integer division: 15 * 63 / 20 = 47. A single
    // entry shows that the values 11 to 14 were never sent.
    EXPECT_EQ((std::vector<int>{15 * 63 / 20}), mixer.speaker());
    // The sound is counted by its line in the log. Each search starts one past the last hit, so
    // the same line is not counted twice.
    size_t sounds = 0;
    for (size_t at = log.find("Mix_PlayChannel enter.wav"); at != std::string::npos;
         at = log.find("Mix_PlayChannel enter.wav", at + 1))
        sounds++;
    EXPECT_EQ(1u, sounds);
}

TEST_F(SettingsPage, VolumeConfirmationThreadOnlyAsksTheMainThread) {
    SDL_Event ev;
    // Empties the queue, so that the events counted below can only have been added after this
    // point.
    while (SDL_PollEvent(&ev)) {
    }
    SettingMenu menu;
    menu.addSetting(24, nullptr, SETTING_VOLUME);
    setSlots(10, 5, 0, 0, 8);
    testing::internal::CaptureStdout();
    menu.handleSettingKey(key_right);
    for (int waited = 0; volumeConfirmationPending() && waited < 2000; waited += 10) SDL_Delay(10);
    // The pending flag may drop before the timer's callback has finished, so this leaves time for
    // the rest of its work.
    SDL_Delay(50);
    std::string timerLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, timerLog.find("Mix_PlayChannel"))
        << "the timer's thread plays nothing";
    SDL_PumpEvents();
    SDL_Event got[4];
    // SDL_PEEKEVENT leaves the events in the queue. There is room for 4, so a second wake-up would
    // show as a count of 2 and not be cut off.
    int n = SDL_PeepEvents(got, 4, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
    ASSERT_EQ(1, n) << "the timer wakes the main loop";
    EXPECT_EQ(event_refresh, got[0].user.code);
    // The event that was only peeked at is still queued; it is taken out so that later tests do
    // not receive it.
    while (SDL_PollEvent(&ev)) {
    }
}

TEST_F(SettingsPage, ClosingThePageThreadCancelsTheConfirmationAndSetsTheVolume) {
    {
        // The end of this block destroys the menu, and that is what closes the page. It happens
        // while the timer's work is queued but has not yet run.
        SettingMenu menu;
        menu.addSetting(24, nullptr, SETTING_VOLUME);
        setSlots(10, 5, 0, 0, 8);
        menu.handleSettingKey(key_left);
        EXPECT_TRUE(volumeConfirmationPending());
        SDL_Delay(250);  // the timer fired: its work waits for the main thread
    }
    EXPECT_FALSE(volumeConfirmationPending());
    runMainThreadTasks();
    std::vector<int> closed = mixer.speaker();
    ASSERT_FALSE(closed.empty()) << "the page sets the volume when it closes";
    // The step went from 10 to 9, and 9 * 63 / 20 is 28 after rounding down.
    EXPECT_EQ(9 * 63 / 20, closed.back());
    EXPECT_EQ(1u, closed.size()) << "the confirmation the timer had handed on is dropped";
    // Waits longer than the confirmation takes and runs the queue again, so a timer that survived
    // the page would show up as a further mixer entry.
    SDL_Delay(250);
    runMainThreadTasks();
    EXPECT_EQ(closed, mixer.speaker()) << "no confirmation comes after the page is gone";
    {
        SettingMenu untouched;
        untouched.addSetting(24, nullptr, SETTING_VOLUME);
    }
    EXPECT_EQ(closed, mixer.speaker()) << "a page without a volume step leaves the mixer";
}

TEST_F(SettingsPage, SettingsAreSavedWhenTheListIsDestroyedAndOnlyThen) {
    languages.push_back(language("zh.lang", "Chinese"));
    set_language_file("zh.lang");
    setSlots(3, 4, 1, 0, 6);
    MenuWindow* window = new MenuWindow(15, 16, createSettingMenu());
    window->onShow();
    stack.emplace_back(window);
    // The window owns this menu, so the pointer is borrowed. Hiding the window destroys the menu,
    // and that destruction is what saves the settings; the pointer must not be used after onHide.
    SettingMenu* menu = static_cast<SettingMenu*>(window->menu());
    selectKind(*menu, SETTING_BRIGHTNESS);
    menu->handleSettingKey(key_right);
    EXPECT_FALSE(root.exists("/mnt/system.json")) << "nothing is written while the page is open";

    window->onHide();
    cJSON* saved = savedSettings();
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(3, cJSON_GetObjectItem(saved, "vol")->valueint);
    EXPECT_EQ(5, cJSON_GetObjectItem(saved, "brightness")->valueint);
    EXPECT_EQ(1, cJSON_GetObjectItem(saved, "keymap")->valueint);
    EXPECT_EQ(6, cJSON_GetObjectItem(saved, "bgmvol")->valueint);
    EXPECT_STREQ("zh.lang", cJSON_GetObjectItem(saved, "language")->valuestring);
    EXPECT_STREQ(kDefaultThemeDir, cJSON_GetObjectItem(saved, "theme")->valuestring);
    cJSON_Delete(saved);

    // Removing the file first means that its presence below can only come from the second menu's
    // destruction.
    root.remove("/mnt/system.json");
    { SettingMenu unchanged; }
    EXPECT_TRUE(root.exists("/mnt/system.json")) << "closing without a change writes it too";
}

TEST_F(SettingsPage, KeysOfThePage) {
    SettingMenu menu;
    menu.addSetting(22, nullptr, SETTING_KEYMAP);
    menu.addSetting(24, nullptr, SETTING_VOLUME);
    menu.addSetting(27, nullptr, SETTING_REFRESH);
    EXPECT_EQ(-1, menu.handleSettingKey(key_up));
    EXPECT_EQ(2, menu.currentIndex()) << "UP wraps to the last row";
    EXPECT_EQ(-1, menu.handleSettingKey(key_down));
    // The cursor is back on the first row, the key layout, so the A pressed further down meets a
    // value row and must leave the stack empty.
    EXPECT_EQ(0, menu.currentIndex());
    EXPECT_EQ(11, menu.handleSettingKey(key_nenu_key));
    EXPECT_EQ(-1, menu.handleSettingKey(key_x));
    EXPECT_EQ(-1, menu.handleSettingKey(event_battery));
    EXPECT_EQ(-1, menu.handleSettingKey(key_a)) << "A on a value row does nothing";
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(1, menu.handleSettingKey(key_b));
}

TEST_F(SettingsPage, RowsOpenTheirPages) {
    // The battery row has to stay last in this table, because the check after the loop expects the
    // ADC page on top of the stack.
    struct Case {
        int kind;
        int titleId;
        int type;
    } cases[] = {{SETTING_DEVICE_INFO, 30, 18},
                 {SETTING_HARDWARE_TEST, 31, 20},
                 {SETTING_LANGUAGES, 23, 23},
                 {SETTING_THEMES, 103, 25},
                 {SETTING_BATTERY_ADC, 32, 21}};
    // The menu has no rows of its own: activate takes the kind directly. Pages pile up on the
    // stack from case to case, and each one is examined while it is on top.
    SettingMenu menu;
    for (const Case& c : cases) {
        menu.activate(c.kind);
        ASSERT_FALSE(stack.empty()) << c.kind;
        EXPECT_EQ(c.type, stack.back()->type());
        EXPECT_EQ(c.titleId, stack.back()->titleId());
    }
    EXPECT_NE(nullptr, dynamic_cast<ADCInfoWindow*>(stack.back().get()));
    size_t opened = stack.size();
    for (int kind : {SETTING_KEYMAP, SETTING_VOLUME, SETTING_BGM_VOLUME, SETTING_BRIGHTNESS})
        menu.activate(kind);
    EXPECT_EQ(opened, stack.size()) << "value rows open nothing";
}

TEST_F(SettingsPage, RefreshAndResetAskFirstThenQueueTheirJob) {
    struct Case {
        int kind;
        const char* title;
    } cases[] = {{SETTING_REFRESH, "Refresh Roms"}, {SETTING_RESET, "Resume Default Setting"}};
    for (const Case& c : cases) {
        SettingMenu menu;
        menu.addSetting(27, nullptr, c.kind);
        EXPECT_EQ(-1, menu.handleSettingKey(key_a));
        ASSERT_EQ(1u, stack.size()) << c.title;
        DialogWindow* dialog = dynamic_cast<DialogWindow*>(stack.back().get());
        ASSERT_NE(nullptr, dialog) << c.title;
        EXPECT_EQ(1, dialog->selected()) << "OK first";
        // OK hands the progress dialog to the main loop, which shows it once.
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        // The event is zeroed because only its type and key symbol are set afterwards. Both type
        // members are the leading field of the same union, so they hold the same value.
        memset(&ev, 0, sizeof ev);
        ev.type = ev.key.type = SDL_KEYUP;
        ev.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&ev);
        // The queue was emptied above, so handleInput meets the pushed key and nothing older. The
        // chosen job then waits as one ProgressDialog in pendingWindows.
        EXPECT_EQ(4, dialog->handleInput());
        ASSERT_EQ(1u, pendingWindows.size());
        EXPECT_NE(nullptr, dynamic_cast<ProgressDialog*>(pendingWindows.back().get()));
        // Both containers must be empty again before the next case, which expects exactly one
        // window in each.
        discardPendingWindows();
        freeAllWindows(stack);
    }
}

TEST_F(SettingsPage, StartUpAppliesTheSavedSettings) {
    // The layout slot is 1 and the driver file below starts with a different button order, so the
    // test can tell the stored layout apart from the one the launcher itself runs with.
    setSlots(8, 9, 1, 0, 8);
    const char* keyDriver = "/sys/module/gpio_keys_polled/parameters/button_config";
    root.write(keyDriver, "B,Y,A,X,L,R\n");
    // PE6 left in the function another program chose.
    std::string pio(8192, '\0');
    const uint32_t pe6Elsewhere = 0x07000001;
    // The value goes in at byte 0x890 of the 8192-byte block. memcpy avoids treating the string's
    // bytes as an aligned integer.
    memcpy(&pio[0x800 + 0x90], &pe6Elsewhere, 4);
    root.write("/dev/pio_block", pio);
    testing::internal::CaptureStdout();
    applySavedSettings(&keyShm);
    std::string log = testing::internal::GetCapturedStdout();
    // Two scales happen to meet at 25 here: the speaker gets 8 * 63 / 20 = 25 and the music below
    // 8 * 64 / 20 = 25. The backlight value is 9 * 6 + 70 = 124.
    EXPECT_EQ((std::vector<int>{8 * 63 / 20}), mixer.speaker());
    EXPECT_EQ("124\n", root.read("/dev/disp"));
    EXPECT_EQ(25, Mix_VolumeMusic(-1));
    EXPECT_NE(std::string::npos, log.find("restore background music volume 25\n"));
    EXPECT_EQ(1, slot(KEYSHM_KEYMAP)) << "the stored layout is kept for the games";
    // A result of 0 from find means that the file begins with this order; whatever follows it is
    // not checked.
    EXPECT_EQ(0u, root.read(keyDriver).find("A,B,X,Y,L,R")) << "the launcher runs unrotated";
    uint32_t pe6 = 0;
    memcpy(&pe6, &root.read("/dev/pio_block")[0x800 + 0x90], 4);
    // Only bits 24 to 27 change, from 7 to 3. The 1 in the lowest bits has to survive, which shows
    // that the register is updated and not simply overwritten.
    EXPECT_EQ(0x03000001u, pe6) << "PE6 is given back its own function";
}

// A card with every built-in system's database, a custom emulator whose folder name a shell
// would take apart, and the player's lists.
class FactoryReset : public SettingsPage {
  protected:
    // Handed to a shell, this name could run touch and leave files called pwned or pwned2 behind,
    // and the reset test looks for both. The quotes, the semicolon and the spaces would also break
    // the name into pieces.
    static constexpr const char* kAwkward =
        "/mnt/SDCARD/Roms/We\"ird 'one'; $(touch pwned) `touch pwned2` x";

    void SetUp() override {
        SettingsPage::SetUp();
        loadBuiltinSystems();
        for (const EmuInfo& system : builtinSystems) {
            // These folders are used exactly as rompath gives them, while kAwkward is a path
            // inside root and has to go through root or root.at.
            makeDirs(system.rompath);
            writeFile(system.rompath + "/" + system.label + "_cache7.db");
            writeFile(system.rompath + "/" + system.label + "_cache.db");
        }
        EmuInfo awkward;
        awkward.label = "NGP";
        awkward.rompath = kAwkward;
        customEmulators = {awkward};
        // The first two names are databases that must be removed. The other two must stay, among
        // them one that has a database's name followed by a further suffix.
        for (const char* name : {"ngp_cache7.db", "ngp_cache3.db", "notes.txt", "ngp_cache.db.bak"})
            root.write(std::string(kAwkward) + "/" + name, "x");
        // A directory named like a database, to show that matching the name alone is not enough
        // for removal.
        root.mkdir(std::string(kAwkward) + "/folder_cache7.db");
        // Where a shell would have split the name.
        root.write("/mnt/SDCARD/Roms/We/other_cache7.db", "x");
        for (const char* f : {"/mnt/SDCARD/Roms/favourite2.json", "/mnt/system.json",
                              "/mnt/romwinidx.json", "/mnt/SDCARD/Roms/recentlist.json"})
            root.write(f, "{}");
        // One entry in each list held in memory, so that finding them empty after the reset means
        // they were cleared.
        recentList.push_back(RecentItem());
        setFolderPosition(folderPositions, kAwkward, 3, 0, 4);
        setCustomRomFolderLister(romFoldersToClear);
    }
    // These lists are globals and would carry over into the next test. The base class is undone
    // last, in the reverse order of SetUp.
    void TearDown() override {
        setCustomRomFolderLister(nullptr);
        customEmulators.clear();
        builtinSystems.clear();
        recentList.clear();
        folderPositions.clear();
        SettingsPage::TearDown();
    }
    // Takes a full path, such as one from rompath or root.at, and not a path inside root.
    static void writeFile(const std::string& fullPath) { std::ofstream(fullPath) << "x"; }
    static bool present(const std::string& fullPath) { return pathExists(fullPath); }
};

TEST_F(FactoryReset, JobThreadClearsTheCardsListsAndLeavesTheDevicesToTheMainThread) {
    const char* night = "/mnt/SDCARD/Themes/Night/";
    languages.push_back(language("zh.lang", "Chinese"));
    set_language_file("zh.lang");
    themes.push_back(theme("Night", night));
    free(currentThemeDir);
    currentThemeDir = strdup(night);
    // Every slot starts away from the value the reset should give it: volume 3 becomes 20,
    // brightness 2 becomes 10, layout 1 becomes 0, mute 1 becomes 0 and music 17 becomes 8.
    setSlots(3, 2, 1, 1, 17);
    // The join ends the job before anything is checked, so the reads below do not race with it. No
    // queued task runs in between, which also shows that the job does not wait for the main
    // thread.
    std::thread worker([] { EXPECT_EQ(1, factoryResetJob(nullptr)); });
    worker.join();

    for (const EmuInfo& system : builtinSystems) {
        EXPECT_FALSE(present(system.rompath + "/" + system.label + "_cache7.db")) << system.label;
        EXPECT_FALSE(present(system.rompath + "/" + system.label + "_cache.db")) << system.label;
    }
    std::string awkward = root.at(kAwkward);
    EXPECT_FALSE(present(awkward + "/ngp_cache7.db"));
    EXPECT_FALSE(present(awkward + "/ngp_cache3.db"));
    EXPECT_TRUE(present(awkward + "/notes.txt"));
    EXPECT_TRUE(present(awkward + "/ngp_cache.db.bak"));
    EXPECT_TRUE(present(awkward + "/folder_cache7.db")) << "only regular files go";
    EXPECT_TRUE(root.exists("/mnt/SDCARD/Roms/We/other_cache7.db"));
    EXPECT_FALSE(root.exists("/pwned"));
    EXPECT_FALSE(present("pwned")) << "the folder name ran nothing";
    EXPECT_FALSE(present("pwned2"));
    for (const char* f : {"/mnt/SDCARD/Roms/favourite2.json", "/mnt/system.json",
                          "/mnt/romwinidx.json", "/mnt/SDCARD/Roms/recentlist.json"})
        EXPECT_FALSE(root.exists(f)) << f;
    EXPECT_TRUE(recentList.empty());
    EXPECT_TRUE(folderPositions.empty());
    EXPECT_EQ(20, slot(KEYSHM_VOLUME));
    EXPECT_EQ(8, slot(KEYSHM_BGM_VOLUME));
    EXPECT_EQ(0, slot(KEYSHM_MUTE));
    EXPECT_EQ(10, slot(KEYSHM_BRIGHTNESS));
    EXPECT_EQ(0, slot(KEYSHM_KEYMAP));
    EXPECT_TRUE(mixer.speaker().empty()) << "the worker leaves the mixer alone";
    // SetUp created this file empty, so an empty read means that nothing has been written to it
    // yet.
    EXPECT_EQ("", root.read("/dev/disp")) << "and the backlight";

    // The devices now follow the slots: the speaker gets 20 * 63 / 20 = 63, the backlight 10 * 6 +
    // 70 = 130 and the music 8 * 64 / 20 = 25.
    runMainThreadTasks();
    EXPECT_EQ(63, mixer.speaker().back());
    EXPECT_EQ("130\n", root.read("/dev/disp"));
    EXPECT_EQ(25, Mix_VolumeMusic(-1));
    EXPECT_STREQ("zh.lang", get_language_file()) << "the language stays in effect";
    EXPECT_STREQ(night, currentThemeDir) << "and so does the theme";

    { SettingMenu page; }
    // The reset had removed this file and closing the page just above wrote it again, so it shows
    // the values in effect after the reset.
    cJSON* saved = savedSettings();
    ASSERT_NE(nullptr, saved);
    // Only the first pair spells out its type; the element type of the list is deduced from it and
    // the plain braces are converted to match.
    for (auto [key, value] : {std::pair<const char*, int>{"vol", 20},
                              {"bgmvol", 8},
                              {"mute", 0},
                              {"brightness", 10},
                              {"keymap", 0}})
        EXPECT_EQ(value, cJSON_GetObjectItem(saved, key)->valueint) << key;
    EXPECT_STREQ("zh.lang", cJSON_GetObjectItem(saved, "language")->valuestring);
    EXPECT_STREQ(night, cJSON_GetObjectItem(saved, "theme")->valuestring);
    cJSON_Delete(saved);
}

// The marks of every list come from the favourites file: once the reset has unlinked it, no row
// built afterwards carries a star, and a favourite added later marks only itself.
TEST_F(FactoryReset, FavouriteStarsGoWithTheFavouritesFile) {
    const std::string mario = builtinSystems[2].rompath + "/Mario.nes";
    const std::string wario = builtinSystems[2].rompath + "/Wario.nes";
    AppInfo notes;
    notes.label = "Notes";
    notes.launch = root.at("/mnt/SDCARD/Apps/Notes/launch.sh");
    // apps is a global, so its content is kept here and put back at the end of the test.
    const std::vector<AppInfo> savedApps = apps;
    apps = {notes};
    // The favourites file is a run of JSON objects, one per line, and not an array: the game with
    // type 7, then the app with type 3.
    root.write("/mnt/SDCARD/Roms/favourite2.json",
               "{\"label\":\"Mario\",\"launch\":\"\",\"type\":7,\"rompath\":\"" + mario +
                   "\",\"imgpath\":\"\"}\n{\"label\":\"Notes\",\"launch\":\"" + notes.launch +
                   "\",\"type\":3}\n");
    // Builds a new list on each call, since a row takes its mark when it is built and an older
    // list would show an outdated star. A null list counts as not starred.
    auto appStarred = [&] {
        std::unique_ptr<TextMenu> list(createAppsMenu(apps));
        return list && static_cast<ListItem*>(list->getItem(0))->favourite;
    };
    // Both marks must be present before the reset, or their absence afterwards would prove
    // nothing.
    ASSERT_TRUE(isFavouriteRom(mario));
    ASSERT_TRUE(appStarred());

    captured([] {
        std::thread worker([] { factoryResetJob(nullptr); });
        worker.join();
    });
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/favourite2.json"));
    EXPECT_FALSE(isFavouriteRom(mario));
    EXPECT_FALSE(appStarred());

    // The action is declared before the row that is given its address, so it is destroyed after
    // the row.
    EmuAction action(&builtinSystems[2], "Wario", wario, "", 7, true, 0);
    ListItem row("Wario", nullptr, &action, false);
    captured([&] { AddFavoriteAction(&row, 7).dowork("Wario"); });
    EXPECT_TRUE(isFavouriteRom(wario));
    EXPECT_FALSE(isFavouriteRom(mario));
    EXPECT_FALSE(appStarred());
    // Carries out the device work the reset queued, before the test restores the app list.
    runMainThreadTasks();
    apps = savedApps;
}

TEST_F(FactoryReset, RefreshClearsEveryDatabaseAndKeepsTheLists) {
    const char* emulatorSettings = "/mnt/SDCARD/Roms/FC/.fceux/fceux.cfg";
    root.write(emulatorSettings, "x");
    // Runs on the test's own thread with no progress text. The files and lists that a factory
    // reset removes have to survive this job, as the checks below show.
    EXPECT_EQ(1, clearAllCaches(nullptr));
    EXPECT_FALSE(root.exists(emulatorSettings)) << "the emulators' own settings go too";
    for (const EmuInfo& system : builtinSystems)
        EXPECT_FALSE(present(system.rompath + "/" + system.label + "_cache7.db")) << system.label;
    EXPECT_FALSE(present(root.at(kAwkward) + "/ngp_cache7.db"));
    EXPECT_TRUE(root.exists("/mnt/SDCARD/Roms/favourite2.json"));
    EXPECT_TRUE(root.exists("/mnt/system.json"));
    EXPECT_FALSE(recentList.empty());
    EXPECT_FALSE(folderPositions.empty());
}

// A system card's lists build their databases beside the games, as on any card: both jobs clear
// them there, and "/mnt/P2EXT/.dbs" as well, so a game added since shows in the rebuilt list.
TEST_F(FactoryReset, OnASystemCardBothJobsClearTheDatabasesTheListsWrote) {
    // Both jobs have the same signature, so one sequence of steps can test each of them in turn.
    struct Job {
        const char* name;
        int (*run)(const char*);
    } jobs[] = {{"refresh", clearAllCaches}, {"factory reset", factoryResetJob}};
    // These two partition folders and the kernel image make the card count as a system card; the
    // assertion confirms it before the jobs are tried.
    root.mkdir("/sys/block/mmcblk0/mmcblk0p1");
    root.mkdir("/sys/block/mmcblk0/mmcblk0p2");
    root.write("/mnt/SDCARD/kernel.img", "k");
    ASSERT_EQ(1, isSystemCard());
    const EmuInfo& fc = builtinSystems[2];
    for (const Job& j : jobs) {
        // The second job has to start from an empty folder: with the games and database of the
        // first pass still there, the count of 1 below would not hold.
        root.remove("/mnt/SDCARD/Roms/FC");
        makeDirs(fc.rompath);
        writeFile(fc.rompath + "/Mario.nes");
        int count = 0;
        captured([&] { count = prepareRomDb(fc, ".", ""); });
        EXPECT_EQ(1, count) << j.name;
        ASSERT_TRUE(present(romDbPath(fc))) << j.name << ": " << romDbPath(fc);
        // This game arrives after the database was built. The next call finds that database and
        // still answers 1, which is why one of the jobs is needed.
        writeFile(fc.rompath + "/Wario.nes");
        captured([&] { count = prepareRomDb(fc, ".", ""); });
        EXPECT_EQ(1, count) << j.name << ": the list is not rebuilt by itself";
        root.write("/mnt/P2EXT/.dbs/FC_cache7.db", "x");
        captured([&] { EXPECT_EQ(1, j.run(nullptr)) << j.name; });
        runMainThreadTasks();
        EXPECT_FALSE(present(romDbPath(fc))) << j.name;
        EXPECT_FALSE(root.exists("/mnt/P2EXT/.dbs/FC_cache7.db")) << j.name;
        // The count can reach 2, Mario and Wario, only if the database was built anew from the
        // folder.
        captured([&] { count = prepareRomDb(fc, ".", ""); });
        EXPECT_EQ(2, count) << j.name << ": the game added shows";
    }
}

}  // namespace
