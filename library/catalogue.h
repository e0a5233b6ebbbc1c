// The catalogue of themes, custom emulators and apps found on the SD card: each a folder with a
// "config.json", read once at start-up into lists that stay unchanged for the whole run.
#pragma once
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "library/systems.h"
#include "ui/skin.h"

struct cJSON;

// One app from "/mnt/SDCARD/Apps".
struct AppInfo {
    std::string label;        // display name in the apps list
    std::string icon;         // the app's image
    std::string iconsel;      // the image of the preview panel and the detail page
    std::string launch;       // the program or script to run
    std::string description;  // free text, shown nowhere
};

extern std::vector<ThemeInfo> themes;
// Directory order, a later app with the same launch path replacing the earlier one; filled once
// at start-up.
extern std::vector<AppInfo> apps;
// Sorted by label; filled once at start-up.
extern std::vector<EmuInfo> customEmulators;

// Calls parser with every "<dir>/<entry>/<fileName>" that parses as JSON, entries whose names
// begin with "." left out. dir is a console path. Returns 0, or -1 without a path buffer.
template <typename T>
using ConfigParser = void (*)(std::vector<T>& list, const char* dir, const char* entry,
                              cJSON* json);
template <typename T>
int loadConfigsInDir(std::vector<T>& list, const char* dir, const char* fileName,
                     ConfigParser<T> parser);

void loadThemes(std::vector<ThemeInfo>& list, const char* dir);
void loadEmus(std::vector<EmuInfo>& list, const char* dir);
void loadApps(std::vector<AppInfo>& list, const char* dir);
void parseThemeConfig(std::vector<ThemeInfo>& list, const char* dir, const char* entry,
                      cJSON* json);
void parseEmuConfig(std::vector<EmuInfo>& list, const char* dir, const char* entry, cJSON* json);
void parseAppConfig(std::vector<AppInfo>& list, const char* dir, const char* entry, cJSON* json);

// Erase the first record whose launch path equals launch; 0, or -1 when there is none.
int removeAppByLaunch(std::vector<AppInfo>& list, const std::string& launch);
int removeEmuByLaunch(std::vector<EmuInfo>& list, const std::string& launch);
// Index of the first record whose launch path is a prefix of path, or -1.
int findEmuIdx(const std::vector<EmuInfo>& list, const char* path);
int findAppIdx(const std::vector<AppInfo>& list, const char* path);
// Index of the first emulator whose label begins with name, or -1.
int findEmuByLabel(const std::vector<EmuInfo>& list, const char* name);
const ThemeInfo* findThemeByDir(const std::vector<ThemeInfo>& list, const char* dir);
// Takes "#rrggbb" (more bytes ignored) into colour; 1 when taken, else 0 and colour unchanged.
int parseHexColor(const char* text, SDL_Color* colour);
// Appends the three apps that come with the system; the list's new size.
int addBuiltinApps(std::vector<AppInfo>& list);
