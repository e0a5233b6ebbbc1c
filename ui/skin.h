// The theme record and the skin: the fonts, images, sounds and colours of the theme in use.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>

#include <string>

struct ThemeInfo {
    std::string name;
    std::string dir;
    std::string font;
    std::string fontascii;
    int titleSize, statbarSize, listSize;
    SDL_Color title, shadow, statbar, list, listsel, iconlist, iconlistsel, notify, popup, popupsel,
        highlight, subtext;
};

// The built-in theme folder, as the console names it (the root is put in front where it is opened).
extern const char* const kDefaultThemeDir;

extern char* currentThemeDir;
extern ThemeInfo currentTheme;

extern TTF_Font* fontRegular;
extern TTF_Font* fontBold;
extern TTF_Font* fontMiddle;
extern SDL_Surface* skinBackground;
extern SDL_Surface* skinDotSelect;
extern SDL_Surface* skinDotUnselect;
extern SDL_Surface* skinHintItem;
extern SDL_Surface* skinTitleBar;
extern SDL_Surface* skinTipsBar;
extern SDL_Surface* skinMiniLogo;
extern SDL_Surface* skinTipsEmpty;
extern SDL_Surface* skinListNum;
extern SDL_Surface* skinNumBg;
extern SDL_Surface* skinFolderIcon;
extern SDL_Surface* skinFileIcon;
extern Mix_Chunk* skinClickSound;
extern Mix_Chunk* skinEnterSound;
extern Mix_Music* skinMusic;

extern SDL_Color colorTitle, colorShadow, colorStatbar, colorList, colorListSel, colorIconList,
    colorIconListSel, colorNotify, colorPopup, colorPopupSel, colorHighlight, colorSubtext,
    colorKeyBadge, colorRowNumber;

void setDefaultTheme(ThemeInfo& theme);
TTF_Font* openThemeFont(const std::string& themeDir, const std::string& themeFont,
                        const char* defaultDir, const char* defaultFont, int size);
// The one image decoder: a PNG file at a real (already rooted) path, decoded by the PNG reader
// alone whatever the bytes claim to be; a file that is no PNG, or a picture wider or taller than
// kMaxImageSide, gives null with a log line. The caller owns the surface.
constexpr unsigned kMaxImageSide = 2048;
SDL_Surface* loadPngImage(const std::string& path);
// Folders are console paths ending in "/"; the caller owns the surface.
SDL_Surface* loadSkinImage(const char* themeDir, const char* defaultDir, const char* file);
// loadSkinImage from currentThemeDir with the built-in folder as fallback.
SDL_Surface* loadThemeImage(const char* file);
int changeThemeFonts(const ThemeInfo& theme);
bool init_skin(const ThemeInfo& theme);
int freeSkin();
