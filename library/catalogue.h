// The catalogue of themes, custom emulators and apps found on the SD card.
#pragma once
#include <string>
#include <vector>

#include "ui/skin.h"

extern std::vector<ThemeInfo> themes;

void loadThemes(std::vector<ThemeInfo>& out, const char* folder);
const ThemeInfo* findThemeByDir(const std::vector<ThemeInfo>& list, const char* dir);
void loadEmus(const char* folder);
void loadApps(const char* folder);
