/*
 * Builds the device, language and theme pages and carries out a theme switch. Each constructor
 * fills its list once; on the language and theme pages dowork applies the row under the cursor and
 * returns 1, or -1 when the cursor is outside the list. The theme in use is shared through
 * currentThemeDir: switchTheme replaces it before loading fonts and skin, and LanguageMenu reads
 * it back to find the theme whose fonts it sets again.
 */
#include "screens/info_pages.h"

#include <SDL/SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/catalogue.h"
#include "platform/device_serial.h"
#include "runtime/devices.h"
#include "runtime/settings.h"
#include "runtime/storage.h"
#include "ui/draw.h"
#include "ui/skin.h"

namespace {

const char* const kModelName = "Quorin Velt 22";
const char* const kVersion = "0.107";
const char* const kSelectionFile = "skin/list-selected-bg2.png";
constexpr int kDefaultThemeText = 104;

// The result is cut to 15 characters; 1200 with "%dMHz" gives "1200MHz".
std::string formatted(const char* format, int value) {
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
}

std::string serialText() {
    char text[kDeviceSerialTextSize];
    formatDeviceSerial(text);
    return text;
}

// The old folder name is freed before dir is copied, so dir must not point into currentThemeDir.
void replaceThemeDir(const char* dir) {
    free(currentThemeDir);
    currentThemeDir = strdup(dir);
}

}  // namespace

// ---- device information

DeviceInfoRow::DeviceInfoRow(const std::string& label, const std::string& value)
    : ListItem(label.c_str(), nullptr, nullptr, false), label(label), value(value) {}

DeviceInfoMenu::DeviceInfoMenu() : TextMenu(true, 5) {
    const struct {
        int labelId;
        std::string value;
    } rows[] = {
        {59, kModelName},
        {60, serialText()},
        {61, kVersion},
        {62, formatted("%dMHz", (int)getCpuMHz())},
        {64, formatted("%dM", getMemoryMB())},
        {66, getSDCardSpaceText()},
    };
    for (const auto& r : rows) addItem(new DeviceInfoRow(getLangString(r.labelId), r.value));
    selectionBg = loadThemeImage(kSelectionFile);
}

DeviceInfoMenu::~DeviceInfoMenu() {
    freeListItem();
}

void DeviceInfoMenu::freeListItem() {
    for (ListItem* item : mItems) delete item;
    mItems.clear();
}

DeviceInfoRow* DeviceInfoMenu::rowAt(int index) const {
    if (index < 0 || index >= (int)mItems.size()) return nullptr;
    // The cast holds because the constructor adds nothing but DeviceInfoRow objects.
    return static_cast<DeviceInfoRow*>(mItems[index]);
}

void DeviceInfoMenu::draw(SDL_Surface* surface) {
    if (!surface || count() < 1) return;
    keepPageAroundSelection();
    TTF_Font* font = fontRegular;
    const int fontHeight = font ? TTF_FontHeight(font) : 0;
    const int left = mRect.x, width = mRect.w;
    for (int i = start; i <= end; i++) {
        DeviceInfoRow* row = rowAt(i);
        if (!row) continue;
        const int y = mRect.y + kRowH * (i - start);
        const bool selected = i == cur;
        SDL_Color colour = colorList;
        if (selected && selectionBg) {
            drawSelectionImage(surface, selectionBg, mRect, y, kRowH);
        } else if (selected) {
            colour = colorListSel;
        }
        const int top = y + (kRowH - fontHeight) / 2;
        // Clamping at 0 matters: a negative width would turn into a huge Uint16.
        SDL_Rect label = {(Sint16)(left + 10), (Sint16)top, (Uint16)std::max(0, width - 20),
                          (Uint16)kRowH};
        int labelW = drawText(surface, font, label, row->label.c_str(), colour, ALIGN_TOP_LEFT,
                              shadowSelected && selected);
        // The value takes what the label leaves, right-aligned: with left 0, width 320 and a 100
        // pixel label it starts at 110 and has 200 pixels.
        const int valueX = left + 10 + labelW;
        SDL_Rect value = {(Sint16)valueX, (Sint16)top,
                          (Uint16)std::max(0, left + width - 10 - valueX), (Uint16)kRowH};
        drawText(surface, font, value, row->value.c_str(), colour, ALIGN_TOP_RIGHT, false);
    }
    if (font) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
}

// ---- languages

LanguageMenu::LanguageMenu(const std::vector<LanguageListItem>& list)
    : TextMenu(false, 5), mLanguages(list) {
    // Rows are added in the order of mLanguages, so cur indexes both.
    for (const LanguageListItem& l : mLanguages)
        addItem(new ListItem(l.name.c_str(), nullptr, nullptr, false));
}

LanguageMenu::~LanguageMenu() {}

int LanguageMenu::dowork() {
    if (cur < 0 || cur >= (int)mLanguages.size()) return -1;
    set_language_file(mLanguages[cur].file.c_str());
    // A folder not found among themes means the built-in theme, held in currentTheme.
    const ThemeInfo* theme = findThemeByDir(themes, currentThemeDir);
    changeThemeFonts(theme ? *theme : currentTheme);
    return 1;
}

// ---- themes

ThemeMenu::ThemeMenu() : TextMenu(false, 5) {
    addItem(new ListItem(getLangString(kDefaultThemeText), nullptr, nullptr, false));
    for (const ThemeInfo& t : themes)
        addItem(new ListItem(t.name.c_str(), nullptr, nullptr, false));
}

ThemeMenu::~ThemeMenu() {}

int ThemeMenu::dowork() {
    if (cur < 0 || cur >= (int)themes.size() + 1) return -1;
    // Row 0 is the default, which shifts the card's themes by one: row 3 is themes[2].
    switchTheme(cur == 0 ? nullptr : &themes[cur - 1]);
    return 1;
}

bool switchTheme(const ThemeInfo* theme) {
    const ThemeInfo& chosen = theme ? *theme : currentTheme;
    replaceThemeDir(theme ? theme->dir.c_str() : kDefaultThemeDir);
    changeThemeFonts(chosen);
    freeSkin();
    bool loaded = init_skin(chosen);
    // Only a theme from the card has a fallback; when the built-in skin fails there is nothing
    // left to try and false is returned.
    if (!loaded && theme) {
        printf("theme %s cannot be used, back to the default theme\n", theme->name.c_str());
        freeSkin();
        replaceThemeDir(kDefaultThemeDir);
        loaded = init_skin(currentTheme);
    }
    // A loop count of -1 repeats the music without end.
    if (skinMusic) Mix_PlayMusic(skinMusic, -1);
    return loaded;
}
