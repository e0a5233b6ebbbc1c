#include "library/catalogue.h"

#include <cstring>

std::vector<ThemeInfo> themes;
std::vector<EmuInfo> customEmulators;
std::vector<AppInfo> apps;

// Theme, emulator and app descriptions are read in a later step; until then the card offers none.
void loadThemes(std::vector<ThemeInfo>& out, const char*) {
    out.clear();
}

const ThemeInfo* findThemeByDir(const std::vector<ThemeInfo>& list, const char* dir) {
    if (!dir) return nullptr;
    for (const ThemeInfo& t : list)
        if (t.dir == dir) return &t;
    return nullptr;
}

void loadEmus(const char*) {}
void loadApps(const char*) {}

int findEmuByLabel(const std::vector<EmuInfo>& list, const char* name) {
    if (!name) return -1;
    size_t n = strlen(name);
    for (size_t i = 0; i < list.size(); i++)
        if (strncmp(list[i].label.c_str(), name, n) == 0) return (int)i;
    return -1;
}
