// The settings page: its rows and their steps, the jobs behind "Refresh Roms" and "Factory Reset",
// and the start-up that puts the saved settings into effect.
#pragma once
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "ui/text_menu.h"

struct KeyShm;

// What a settings row does.
enum SettingKind {
    SETTING_KEYMAP = 0,
    SETTING_VOLUME = 1,
    SETTING_BGM_VOLUME = 2,
    SETTING_BRIGHTNESS = 3,
    SETTING_REFRESH = 4,
    SETTING_RESET = 5,
    SETTING_DEVICE_INFO = 7,
    SETTING_HARDWARE_TEST = 8,
    SETTING_BATTERY_ADC = 9,  // no row has it
    SETTING_LANGUAGES = 11,
    SETTING_THEMES = 12,
};

// One row: it owns its icon, which it reloads from the theme in use after a theme change. It
// carries no action, so a hosting window never takes it for a row to act on.
class SettingItem : public ListItem {
  public:
    SettingItem(int textId, const char* iconFile, int kind);
    ~SettingItem() override;
    void reloadIcon();

    int textId;
    int kind;
    std::string iconPath;
};

class SettingMenu : public TextMenu {
  public:
    static constexpr Uint32 kVolumeDelayMs = 150;

    SettingMenu();
    // Saves the settings and puts the volume into effect when it was stepped.
    ~SettingMenu() override;

    // Reads one key and acts on it without the acceleration of the other lists.
    int handleKey() override;
    // The same for a code already read.
    int handleSettingKey(int code);
    void draw(SDL_Surface* surface) override;
    void reloadTheme() override;
    void freeListItem() override;

    void addSetting(int textId, const char* iconFile, int kind);
    SettingItem* settingAt(int index) const;
    // What A does on a row of this kind.
    void activate(int kind);
    // One step down (-1) or up (+1) of the row's value.
    void step(int kind, int direction);

    // The text between the arrows of a value row; empty for the other kinds.
    static std::string valueText(int kind);

  private:
    void freeImages();
    void loadImages();

    SDL_Surface* leftArrow = nullptr;
    SDL_Surface* rightArrow = nullptr;
    bool mVolumeStepped = false;  // a volume confirmation was started
};

// The stored button layout's name: "default", "rotate90" or "unknown".
const char* keymapName(int layout);
// The rows of the page as the menu factory builds them.
SettingMenu* createSettingMenu();

// Puts the stored volume, brightness and music into effect; the launcher runs with the default
// button layout. Main thread.
void applySavedSettings(KeyShm* shm);
// Deletes every ROM-list database and the emulators' settings; returns 1.
int clearAllCaches(const char* unused);
// Back to the factory settings; the device changes are made on the main thread. Returns 1.
int factoryResetJob(const char* unused);
int rebootEfex();
// The ROM folders whose databases the two jobs delete: the built-in systems' and the custom
// emulators'.
std::vector<std::string> romFoldersToClear();

// Whether a volume confirmation is waiting for its timer.
bool volumeConfirmationPending();
// Drops the confirmation still to come, waiting or handed to the main thread.
void cancelVolumeConfirmation();
// The music volume (0..128 of SDL_mixer, the launcher uses 0..64) for a setting of 0..20.
int musicVolumeFor(int setting);
