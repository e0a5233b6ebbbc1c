#include "library/catalogue.h"

#include <cstring>

std::vector<ThemeInfo> themes;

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
