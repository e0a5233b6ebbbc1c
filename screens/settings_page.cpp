/*
 * Runs the settings page, and holds the start-up restore of the saved settings and the jobs that
 * clear caches and reset the device. Constant tables decide which rows appear, which key-memory
 * slot a row steps and which window A opens. handleSettingKey sends left and right to step, which
 * writes the slot and applies the value, and A to activate, which pushes a window. The values live
 * in keyShm, are read again at each draw and are saved when the page is destroyed. Volume is the
 * exception to applying at once: a timer hands it to the main thread, with a lock and a generation
 * number discarding overtaken requests.
 */
#include "screens/settings_page.h"

#include <SDL/SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "library/catalogue.h"
#include "library/launch.h"
#include "library/recent_list.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "platform/keybox.h"
#include "platform/root.h"
#include "platform/shell.h"
#include "runtime/devices.h"
#include "runtime/settings.h"
#include "runtime/storage.h"
#include "screens/actions.h"
#include "screens/adc_page.h"
#include "screens/menu_window.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

const char* const kLeftArrowFile = "skin/left-arrow-icon.png";
const char* const kRightArrowFile = "skin/right-arrow-icon.png";
const char* const kSelectionFile = "skin/list-selected-bg2.png";

// The value rows: the key-memory slot each one steps and its upper limit (the lower is 0).
struct ValueRow {
    int kind;
    int slot;
    int max;
};
// Being listed here is what gives a row its arrows and value text in draw and its response to left
// and right.
const ValueRow kValueRows[] = {
    {SETTING_KEYMAP, KEYSHM_KEYMAP, 1},
    {SETTING_VOLUME, KEYSHM_VOLUME, 20},
    {SETTING_BGM_VOLUME, KEYSHM_BGM_VOLUME, 20},
    {SETTING_BRIGHTNESS, KEYSHM_BRIGHTNESS, 10},
};

// Null means the row has no value to step, which step, valueText and draw all test for.
const ValueRow* valueRow(int kind) {
    for (const ValueRow& r : kValueRows)
        if (r.kind == kind) return &r;
    return nullptr;
}

// The rows the page offers, in order.
struct RowSpec {
    int textId;
    const char* icon;
    int kind;
    bool (*offered)();  // null: always
};
// With a single language there is nothing to choose, so the row is left out.
bool severalLanguages() {
    return getLanguageList().size() > 1;
}
bool anyTheme() {
    return !themes.empty();
}
// A new row needs an entry here and, to do anything, one in the value, page or confirmation table
// or a case in activate.
const RowSpec kRows[] = {
    {22, "skin/setting-key.png", SETTING_KEYMAP, nullptr},
    {23, "skin/setting-about.png", SETTING_LANGUAGES, severalLanguages},
    {103, "skin/setting-theme.png", SETTING_THEMES, anyTheme},
    {24, "skin/setting-sound.png", SETTING_VOLUME, nullptr},
    {25, "skin/setting-music.png", SETTING_BGM_VOLUME, nullptr},
    {26, "skin/setting-bright.png", SETTING_BRIGHTNESS, nullptr},
    {27, "skin/setting-refresh.png", SETTING_REFRESH, nullptr},
    {28, "skin/setting-reset.png", SETTING_RESET, nullptr},
    {30, "skin/setting-about.png", SETTING_DEVICE_INFO, nullptr},
    {31, "skin/setting-about.png", SETTING_HARDWARE_TEST, nullptr},
};

// The pages that A opens: title and window type.
struct PageRow {
    int kind;
    int titleId;
    int windowType;
};
// The titles reuse the text ids of the rows that open them.
const PageRow kPageRows[] = {
    {SETTING_DEVICE_INFO, 30, 18},
    {SETTING_HARDWARE_TEST, 31, 20},
    {SETTING_LANGUAGES, 23, 23},
    {SETTING_THEMES, 103, 25},
};

// The rows behind a confirmation: its title and text, the progress dialog's text and the job.
struct ConfirmRow {
    int kind;
    int titleId;
    int textId;
    int progressTextId;
    int (*job)(const char*);
};
// The jobs ignore their string argument and have it only to fit the pointer type.
const ConfirmRow kConfirmRows[] = {
    {SETTING_REFRESH, 54, 69, 53, clearAllCaches},
    {SETTING_RESET, 67, 68, 70, factoryResetJob},
};

// The confirmation of the volume. Its one-shot timer only hands the work to the main thread: the
// audio may be closed and opened again there at any moment (a second output coming or going), and
// the sound belongs to the skin, which the main thread swaps. SDL frees a one-shot timer once its
// callback returns, after which its id may be handed out again, so the id is cleared when it
// fires; the generation tells a confirmation that a later step or the closing page overtook.
struct VolumeConfirmation {
    std::mutex lock;
    SDL_TimerID id = nullptr;
    // As wide as a pointer because it travels to the callback in the timer's void* parameter.
    uintptr_t generation = 0;
};
VolumeConfirmation volumeConfirmation;

// SDL_mixer's channels exist only while the audio is open.
bool audioOpen() {
    // Mix_QuerySpec returns how often the audio was opened, 0 when it is closed; the format values
    // are required arguments and go unused.
    int frequency, channels;
    Uint16 format;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

// Main thread.
void confirmVolume(uintptr_t generation) {
    {
        // Checked again here because a step or a cancel may have come between the timer firing and
        // the main thread running this. The lock is released before the sound and the volume are
        // touched.
        std::lock_guard<std::mutex> hold(volumeConfirmation.lock);
        if (generation != volumeConfirmation.generation) return;
    }
    printf("Mix_PlayChannel enter.wav\n");
    if (!audioOpen())
        printf("Mix_PlayChunk: %s\n", "audio is not open");
    else if (Mix_PlayChannel(0, skinEnterSound, 0) < 0)
        printf("Mix_PlayChunk: %s\n", Mix_GetError());
    // Reached even when the sound could not play, and reads the slot now, so the newest value is
    // the one applied.
    set_volume(GetKeyShm(&keyShm, KEYSHM_VOLUME));
}

Uint32 applyVolumeCallback(Uint32, void* param) {
    uintptr_t generation = (uintptr_t)param;
    {
        std::lock_guard<std::mutex> hold(volumeConfirmation.lock);
        // A cleared id or another generation means the confirmation was cancelled or replaced
        // while this callback was waiting for the lock. Returning 0 keeps SDL from repeating the
        // timer.
        if (!volumeConfirmation.id || generation != volumeConfirmation.generation) return 0;
        volumeConfirmation.id = nullptr;
    }
    runOnMainThread([generation] { confirmVolume(generation); });
    return 0;
}

// Starts the confirmation again, 150 ms from now, in place of the one still waiting; a sound of
// an earlier confirmation that still plays is stopped.
void restartVolumeConfirmation(bool startedBefore) {
    // Channel 0 is the one confirmVolume plays on. It is left alone on the page's first volume
    // step, when no confirmation of this page can be playing.
    if (startedBefore && audioOpen()) Mix_HaltChannel(0);
    std::lock_guard<std::mutex> hold(volumeConfirmation.lock);
    if (volumeConfirmation.id) SDL_RemoveTimer(volumeConfirmation.id);
    // Removing the timer does not reach a confirmation already handed to the main thread, but the
    // new number does. Three presses within 150 ms, numbered 1, 2 and 3, end in one sound and one
    // volume change, from number 3.
    uintptr_t generation = ++volumeConfirmation.generation;
    volumeConfirmation.id =
        SDL_AddTimer(SettingMenu::kVolumeDelayMs, applyVolumeCallback, (void*)generation);
}

}  // namespace

void cancelVolumeConfirmation() {
    std::lock_guard<std::mutex> hold(volumeConfirmation.lock);
    // Makes a confirmation that already left the timer return without effect in confirmVolume.
    volumeConfirmation.generation++;
    if (volumeConfirmation.id) SDL_RemoveTimer(volumeConfirmation.id);
    volumeConfirmation.id = nullptr;
}

namespace {

// What the factory reset deletes; a missing file is no error.
const char* const kResetFiles[] = {"/mnt/SDCARD/Roms/favourite2.json", "/mnt/system.json",
                                   "/mnt/romwinidx.json"};

// The key memory after a factory reset, in the order it is written.
struct SlotValue {
    int slot;
    int value;
};
// Volume 20 and brightness 10 are the upper limits in kValueRows; a music setting of 8 becomes
// mixer volume 25.
const SlotValue kFactorySlots[] = {
    {KEYSHM_VOLUME, 20},     {KEYSHM_BGM_VOLUME, 8}, {KEYSHM_MUTE, 0},
    {KEYSHM_BRIGHTNESS, 10}, {KEYSHM_KEYMAP, 0},
};

// Takes the pointer by reference and nulls it, so a repeated call or a later draw finds no image
// instead of a freed one.
void freeImage(SDL_Surface*& image) {
    if (image) SDL_FreeSurface(image);
    image = nullptr;
}

void blitAt(SDL_Surface* image, SDL_Surface* surface, int x, int y) {
    if (!image) return;
    // SDL uses only the position of the target rectangle and takes the size from the image.
    SDL_Rect at = {(Sint16)x, (Sint16)y, 0, 0};
    SDL_BlitSurface(image, nullptr, surface, &at);
}

// A missing arrow counts as zero width, so the layout in draw still works without it.
int widthOf(SDL_Surface* image) {
    return image ? image->w : 0;
}

}  // namespace

const char* keymapName(int layout) {
    switch (layout) {
        case 0:
            return getLangString(71);
        case 1:
            return getLangString(72);
        // Any layout other than 0 and 1 lands here, though step keeps the slot within 0 and 1.
        default:
            return getLangString(74);
    }
}

// Maps 0..20 onto 0..64, half of SDL_mixer's full 128. Multiplying first keeps precision: 8 gives
// 512 / 20 = 25, where 8 * (64 / 20) would give 24.
int musicVolumeFor(int setting) {
    return setting * 64 / 20;
}

// Turns false as soon as the timer fires, which can be before the main thread has set the volume.
bool volumeConfirmationPending() {
    std::lock_guard<std::mutex> hold(volumeConfirmation.lock);
    return volumeConfirmation.id != nullptr;
}

// ---- SettingItem

SettingItem::SettingItem(int textId, const char* iconFile, int kind)
    : ListItem("", nullptr, nullptr, false),
      textId(textId),
      kind(kind),
      iconPath(iconFile ? iconFile : "") {
    // The base class is given an empty name and no icon; both are filled in here from the text id
    // and the path.
    name = getLangString(textId);
    if (!iconPath.empty()) icon = loadThemeImage(iconPath.c_str());
}

// The row loaded its own icon and so frees it; freeImage also nulls it before the base destructor
// runs.
SettingItem::~SettingItem() {
    freeImage(icon);
}

void SettingItem::reloadIcon() {
    freeImage(icon);
    if (!iconPath.empty()) icon = loadThemeImage(iconPath.c_str());
}

// ---- SettingMenu

SettingMenu::SettingMenu() : TextMenu(true, 5) {
    loadImages();
}

SettingMenu::~SettingMenu() {
    freeListItem();
    save_system_settings(&keyShm, currentThemeDir);
    // Closing the page within the 150 ms would lose the last step, so the waiting confirmation is
    // dropped and the volume set directly, without the sound.
    if (mVolumeStepped) {
        cancelVolumeConfirmation();
        set_volume(GetKeyShm(&keyShm, KEYSHM_VOLUME));
    }
    freeImages();
}

void SettingMenu::loadImages() {
    leftArrow = loadThemeImage(kLeftArrowFile);
    rightArrow = loadThemeImage(kRightArrowFile);
    selectionBg = loadThemeImage(kSelectionFile);
    // Records which theme the images came from, for reloadTheme to compare; no theme counts as an
    // empty name.
    themeDir = currentThemeDir ? currentThemeDir : "";
}

void SettingMenu::freeImages() {
    freeImage(leftArrow);
    freeImage(rightArrow);
    freeImage(selectionBg);
}

void SettingMenu::freeListItem() {
    printf("SettingMenu::freeListItem\n");
    for (ListItem* item : mItems) delete item;
    // Emptied after the deletes so that nothing walking the list later meets a freed row.
    mItems.clear();
}

void SettingMenu::addSetting(int textId, const char* iconFile, int kind) {
    addItem(new SettingItem(textId, iconFile, kind));
}

SettingItem* SettingMenu::settingAt(int index) const {
    if (index < 0 || index >= (int)mItems.size()) return nullptr;
    // The cast holds only while all rows are SettingItems, so rows must be added through
    // addSetting and not with some other ListItem.
    return static_cast<SettingItem*>(mItems[index]);
}

// Does nothing while the theme is unchanged. Otherwise the row icons and the page's images are
// replaced, and loadImages records the new theme so the next call returns early.
void SettingMenu::reloadTheme() {
    const char* now = currentThemeDir ? currentThemeDir : "";
    if (themeDir == now) return;
    for (ListItem* item : mItems) static_cast<SettingItem*>(item)->reloadIcon();
    freeImages();
    loadImages();
}

int SettingMenu::handleKey() {
    return handleSettingKey(waitKeyEvent());
}

// Returns -1 for keys dealt with or ignored here, 1 for B and 11 for the menu key, which are left
// to the caller. On an empty list item is null, and A, left and right do nothing.
int SettingMenu::handleSettingKey(int code) {
    SettingItem* item = settingAt(cur);
    switch (code) {
        case key_a:
            printf("a\n");
            if (item) activate(item->kind);
            return -1;
        case key_b:
            printf("b or c\n");
            return 1;
        case key_up:
            prev();
            return -1;
        case key_down:
            next();
            return -1;
        case key_left:
        case key_right:
            if (item) step(item->kind, code == key_left ? -1 : 1);
            return -1;
        case key_nenu_key:
            return 11;
        default:
            return -1;
    }
}

void SettingMenu::step(int kind, int direction) {
    const ValueRow* row = valueRow(kind);
    if (!row) return;
    int value = GetKeyShm(&keyShm, row->slot);
    // The value stops at 0 and at the row's maximum, but the code below still runs there: pressing
    // right at volume 20 plays the confirmation again. The key layout has no case in the switch
    // and is only stored.
    if (direction < 0 && value > 0) value--;
    if (direction > 0 && value < row->max) value++;
    SetKeyShm(&keyShm, row->slot, value);
    switch (kind) {
        case SETTING_VOLUME:
            // Stepping the volume in either direction also ends a mute.
            SetKeyShm(&keyShm, KEYSHM_MUTE, 0);
            // The flag is passed before it is set, so the first step reports that no earlier
            // confirmation was started.
            restartVolumeConfirmation(mVolumeStepped);
            mVolumeStepped = true;
            break;
        case SETTING_BGM_VOLUME:
            Mix_VolumeMusic(musicVolumeFor(value));
            break;
        case SETTING_BRIGHTNESS:
            setLCDBrightness(value);
            break;
    }
}

void SettingMenu::activate(int kind) {
    if (!windowStack) return;
    // Stays null for rows that open nothing, such as brightness, and A then has no effect on them.
    QuorixWindow* window = nullptr;
    for (const PageRow& p : kPageRows)
        if (p.kind == kind) window = new MenuWindow(p.titleId, p.windowType, (EmuInfo*)nullptr);
    for (const ConfirmRow& c : kConfirmRows)
        if (c.kind == kind)
            window = new DialogWindow(
                c.titleId, c.textId,
                new PopupProgressAction(c.progressTextId, new GeneralAction(-1, c.job, nullptr)));
    if (kind == SETTING_BATTERY_ADC) window = new ADCInfoWindow(32, 21);
    if (!window) return;
    window->onShow();
    windowStack->emplace_back(window);
}

// Volume 7 reads "07/20"; the key layout shows its name, and a row without a value gives an empty
// text.
std::string SettingMenu::valueText(int kind) {
    const ValueRow* row = valueRow(kind);
    if (!row) return "";
    int value = GetKeyShm(&keyShm, row->slot);
    if (kind == SETTING_KEYMAP) return keymapName(value);
    char text[32];
    snprintf(text, sizeof text, "%02d/%02d", value, row->max);
    return text;
}

void SettingMenu::draw(SDL_Surface* surface) {
    if (!surface || count() < 1) return;
    keepPageAroundSelection();
    TTF_Font* font = fontRegular;
    const int fontHeight = font ? TTF_FontHeight(font) : 0;
    const int left = mRect.x, width = mRect.w;
    const int leftW = widthOf(leftArrow), rightW = widthOf(rightArrow);
    for (int i = start; i <= end; i++) {
        SettingItem* item = settingAt(i);
        if (!item) continue;
        const int y = mRect.y + kRowH * (i - start);
        const bool selected = i == cur;
        SDL_Color colour = colorList;
        // The selection image alone marks the row; the selected text colour is used only when that
        // image is missing.
        if (selected && selectionBg) {
            drawSelectionImage(surface, selectionBg, mRect, y, kRowH);
        } else if (selected) {
            colour = colorListSel;
        }
        int labelX = left + 10;
        if (item->icon) {
            blitAt(item->icon, surface, left + 10, y + (kRowH - item->icon->h) / 2);
            // The label follows the icon with a gap of 5: an icon 40 wide puts it at left + 55,
            // and without an icon it starts at left + 10.
            labelX = left + 10 + item->icon->w + 5;
        }
        const int labelTop = y + (kRowH - fontHeight) / 2 - 4;
        // Held at 0 because a negative width would wrap to a huge one in the unsigned field.
        SDL_Rect label = {(Sint16)labelX, (Sint16)labelTop,
                          (Uint16)std::max(0, width - leftW - rightW - 10), (Uint16)kRowH};
        // The text is looked up by id at each draw, so a change of language shows without
        // rebuilding the rows.
        drawText(surface, font, label, getLangString(item->textId), colour, ALIGN_LEFT_MIDDLE,
                 shadowSelected && selected);
        if (!valueRow(item->kind)) continue;
        // Positions count back from the right edge. With left 0, width 320 and a right arrow 20
        // wide, the value box spans 220 to 290, the left arrow ends at 220 and the right one
        // starts at 290, leaving a margin of 10.
        SDL_Rect value = {(Sint16)(left + width - rightW - 80), (Sint16)(labelTop + 2), 70,
                          (Uint16)kRowH};
        drawText(surface, font, value, valueText(item->kind).c_str(), colour, ALIGN_CENTER, false);
        blitAt(leftArrow, surface, left + width - rightW - leftW - 80, labelTop + 8);
        blitAt(rightArrow, surface, left + width - rightW - 10, labelTop + 8);
    }
    // The regular font is shared, so it is left in its normal style for whatever is drawn next.
    if (font) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
}

SettingMenu* createSettingMenu() {
    SettingMenu* menu = new SettingMenu();
    // The conditions are asked once, here; a theme or language that appears later does not add a
    // row to an open page.
    for (const RowSpec& r : kRows)
        if (!r.offered || r.offered()) menu->addSetting(r.textId, r.icon, r.kind);
    return menu;
}

// ---- start-up and the two jobs

void applySavedSettings(KeyShm* shm) {
    set_volume(GetKeyShm(shm, KEYSHM_VOLUME));
    // The stored layout is written to the key driver when a built-in game starts.
    setup_keymap(0);
    restore_pe6_function();
    setLCDBrightness(GetKeyShm(shm, KEYSHM_BRIGHTNESS));
    // -1 repeats the music without end. Calling this again, as the factory reset does, starts the
    // music from the beginning.
    if (skinMusic) Mix_PlayMusic(skinMusic, -1);
    int volume = musicVolumeFor(GetKeyShm(shm, KEYSHM_BGM_VOLUME));
    Mix_VolumeMusic(volume);
    printf("restore background music volume %d\n", volume);
}

int clearAllCaches(const char*) {
    removeAllDBFiles();
    resetEmulatorConfigs();
    return 1;
}

// Built-in systems come first, then the custom emulators; a folder shared by two of them is listed
// twice.
std::vector<std::string> romFoldersToClear() {
    std::vector<std::string> folders;
    for (const EmuInfo& system : builtinSystems) folders.push_back(system.rompath);
    for (const EmuInfo& emu : customEmulators) folders.push_back(emu.rompath);
    return folders;
}

int factoryResetJob(const char*) {
    clearAllCaches(nullptr);
    for (const char* file : kResetFiles) {
        std::string path = rootedPath(file);
        // A file that cannot be deleted is logged and the reset carries on with the rest.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            printf("remove %s fail: %s\n", path.c_str(), strerror(errno));
    }
    folderPositions.clear();
    // Must come before the block handed to the main thread below, which reads these slots back to
    // set the devices.
    for (const SlotValue& s : kFactorySlots) SetKeyShm(&keyShm, s.slot, s.value);
    clearRecentList(&recentList);
    // Flushes the deletions to storage before the job reports that it is done.
    sync();
    // The devices and the music belong to the main thread, which is drawing meanwhile. The
    // language and the theme stay as they are: the page saves them again when it closes.
    runOnMainThread([] {
        set_volume(GetKeyShm(&keyShm, KEYSHM_VOLUME));
        applySavedSettings(&keyShm);
    });
    return 1;
}

int rebootEfex() {
    return runShellCommand("reboot efex");
}
