// The catalogue of themes, custom emulators and apps found on the SD card.
#pragma once
#include <string>
#include <vector>

#include "library/systems.h"
#include "ui/skin.h"

// One app from "/mnt/SDCARD/Apps".
struct AppInfo {
    std::string label;        // display name in the apps list
    std::string icon;         // the app's image
    std::string iconsel;      // the image of the preview panel and the detail page
    std::string launch;       // the program or script to run
    std::string description;  // free text, shown nowhere
};

extern std::vector<ThemeInfo> themes;
// Directory order; filled once at start-up.
extern std::vector<AppInfo> apps;
// Sorted by label; filled once at start-up.
extern std::vector<EmuInfo> customEmulators;

void loadThemes(std::vector<ThemeInfo>& out, const char* folder);
const ThemeInfo* findThemeByDir(const std::vector<ThemeInfo>& list, const char* dir);
void loadEmus(const char* folder);
void loadApps(const char* folder);
// Index of the first emulator whose label begins with name, or -1.
int findEmuByLabel(const std::vector<EmuInfo>& list, const char* name);
