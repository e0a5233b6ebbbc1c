#include "ui/skin.h"

#include <SDL/SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "platform/root.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "ui/music_stream.h"

const char* const kDefaultThemeDir = "/usr/quorin/res/";

char* currentThemeDir = nullptr;
ThemeInfo currentTheme;

TTF_Font* fontRegular = nullptr;
TTF_Font* fontBold = nullptr;
TTF_Font* fontMiddle = nullptr;
SDL_Surface* skinBackground = nullptr;
SDL_Surface* skinDotSelect = nullptr;
SDL_Surface* skinDotUnselect = nullptr;
SDL_Surface* skinHintItem = nullptr;
SDL_Surface* skinTitleBar = nullptr;
SDL_Surface* skinTipsBar = nullptr;
SDL_Surface* skinMiniLogo = nullptr;
SDL_Surface* skinTipsEmpty = nullptr;
SDL_Surface* skinListNum = nullptr;
SDL_Surface* skinNumBg = nullptr;
// This icon and skinFileIcon stand outside kSkinImages, so freeSkin does not release them.
SDL_Surface* skinFolderIcon = nullptr;
SDL_Surface* skinFileIcon = nullptr;
Mix_Chunk* skinClickSound = nullptr;
Mix_Chunk* skinEnterSound = nullptr;
Mix_Music* skinMusic = nullptr;

// All but colorKeyBadge and colorRowNumber come from the theme; init_skin gives those two fixed
// values.
SDL_Color colorTitle, colorShadow, colorStatbar, colorList, colorListSel, colorIconList,
    colorIconListSel, colorNotify, colorPopup, colorPopupSel, colorHighlight, colorSubtext,
    colorKeyBadge, colorRowNumber;

namespace {

constexpr SDL_Color kGold = {210, 180, 95, 0};
constexpr SDL_Color kWhite = {240, 240, 240, 0};
constexpr SDL_Color kBlack = {0, 0, 0, 0};

// The skin images loaded by init_skin, in load order: global, file, message on failure.
struct SkinImage {
    SDL_Surface** global;
    const char* file;
    // Used as a printf format; it must take exactly one string.
    const char* failure;
};
const SkinImage kSkinImages[] = {
    {&skinBackground, "skin/background.png", "open background fail: %s\n"},
    {&skinDotSelect, "skin/dot-select.png", "open icon_dot_sel fail: %s\n"},
    {&skinDotUnselect, "skin/dot-unselect.png", "open icon_dot_unsel fail: %s\n"},
    {&skinHintItem, "skin/nav-bar-item-bg.png", "open stat_bg fail: %s\n"},
    {&skinTitleBar, "skin/title-bg.png", "open bar_bg fail: %s\n"},
    {&skinTipsBar, "skin/tips-bar-bg.png", "open bar_bg fail: %s\n"},
    {&skinMiniLogo, "skin/QUORIN-mini-logo.png", "open mini_logo fail: %s\n"},
    {&skinTipsEmpty, "skin/tips-empty.png", "open tips-empty fail: %s\n"},
    {&skinListNum, "skin/list-num.png", "open list_num fail: %s\n"},
    {&skinNumBg, "skin/num-bg.png", "open num_bg fail: %s\n"},
};

// Font files and sizes by language: English first, then every other language.
struct FontChoice {
    TTF_Font** global;
    const char* defaultEnglish;
    int sizeEnglish;
    const char* defaultOther;
    int sizeOther;
    const char* openFailure;
    const char* changeFailure;
};
// These files apply when the theme names no font or its font fails to open, but the sizes hold
// either way: fontMiddle opens at 16 for English and 17 otherwise.
const FontChoice kFonts[] = {
    {&fontRegular, "HYZhengYuan-95W.ttf", 16, "HYZhengYuan-95W.ttf", 16, "open font fail: %s\n",
     "change font fail: %s\n"},
    {&fontBold, "BPreplayBold.otf", 18, "HYZhengYuan-95W.ttf", 18, "open font bold fail: %s\n",
     "change font bold fail: %s\n"},
    {&fontMiddle, "BPreplayBold.otf", 16, "HYZhengYuan-95W.ttf", 17, "open font middle fail: %s\n",
     "change font middle fail: %s\n"},
};

// Each skin colour and the theme colour it is copied from.
struct ThemeColour {
    SDL_Color* skin;
    SDL_Color ThemeInfo::*field;
};
const ThemeColour kThemeColours[] = {
    {&colorTitle, &ThemeInfo::title},
    {&colorShadow, &ThemeInfo::shadow},
    {&colorStatbar, &ThemeInfo::statbar},
    {&colorList, &ThemeInfo::list},
    {&colorListSel, &ThemeInfo::listsel},
    {&colorIconList, &ThemeInfo::iconlist},
    {&colorIconListSel, &ThemeInfo::iconlistsel},
    {&colorNotify, &ThemeInfo::notify},
    {&colorPopup, &ThemeInfo::popup},
    {&colorPopupSel, &ThemeInfo::popupsel},
    {&colorHighlight, &ThemeInfo::highlight},
    {&colorSubtext, &ThemeInfo::subtext},
};

bool languageIsEnglish() {
    // Compares seven characters, so a longer name that begins with en.lang also counts as English.
    return strncmp(get_language_file(), "en.lang", 7) == 0;
}

void openFonts(const ThemeInfo& theme, bool changing) {
    bool english = languageIsEnglish();
    for (const FontChoice& f : kFonts) {
        if (*f.global) TTF_CloseFont(*f.global);
        *f.global = openThemeFont(theme.dir, theme.font, kDefaultThemeDir,
                                  english ? f.defaultEnglish : f.defaultOther,
                                  english ? f.sizeEnglish : f.sizeOther);
        if (!*f.global) logError(changing ? f.changeFailure : f.openFailure, SDL_GetError());
    }
}

// SDL opens with a plain fopen, which waits for ever on a FIFO: the file is opened here, as a
// regular file only, and SDL reads the stream (closing it when freed).
SDL_RWops* openRegularStream(const std::string& path) {
    FILE* f = openRegularFile(path);
    if (!f) return nullptr;
    SDL_RWops* rw = SDL_RWFromFP(f, 1);
    if (!rw) fclose(f);
    return rw;
}

TTF_Font* openFontFile(const std::string& path, int size) {
    SDL_RWops* rw = openRegularStream(path);
    return rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
}

Mix_Chunk* loadChunk(const std::string& consolePath) {
    printf("Load Music %s\n", consolePath.c_str());
    Mix_Chunk* chunk = nullptr;
    if (SDL_RWops* rw = openRegularStream(rootedPath(consolePath))) chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) logError("load music %s fail: %s\n", consolePath.c_str(), SDL_GetError());
    return chunk;
}

// Takes the pointer by reference and nulls it, so a second release does nothing and users see that
// the resource is gone.
template <typename T>
void release(T*& p, void (*freeFn)(T*)) {
    if (p) freeFn(p);
    p = nullptr;
}

void closeStream(SDL_RWops* rw) {
    SDL_RWclose(rw);
}

// The file the music is read from, for as long as the music lives.
SDL_RWops* skinMusicStream = nullptr;

}  // namespace

// Sets every field: the sizes and colours of a new ThemeInfo have no initial value.
void setDefaultTheme(ThemeInfo& t) {
    t.name = "default";
    t.dir = kDefaultThemeDir;
    t.font = "HYZhengYuan-95W.ttf";
    t.fontascii = "Exo-Black.otf";
    t.titleSize = 18;
    t.statbarSize = 16;
    t.listSize = 16;
    t.title = kGold;
    t.shadow = kBlack;
    t.statbar = kWhite;
    t.list = kWhite;
    t.listsel = kWhite;
    t.iconlist = kGold;
    t.iconlistsel = kGold;
    t.notify = kBlack;
    t.popup = kGold;
    t.popupsel = kWhite;
    t.highlight = {220, 104, 103, 0};
    t.subtext = {128, 128, 128, 0};
}

TTF_Font* openThemeFont(const std::string& themeDir, const std::string& themeFont,
                        const char* defaultDir, const char* defaultFont, int size) {
    std::string path;
    if (themeFont.empty())
        path = themeDir + defaultFont;
    else if (themeFont[0] == '/')
        path = themeFont;
    else
        path = themeDir + themeFont;
    printf("open %s %d\n", path.c_str(), size);
    TTF_Font* font = openFontFile(rootedPath(path), size);
    if (font) return font;
    path = std::string(defaultDir) + defaultFont;
    printf("fail, try open %s\n", path.c_str());
    return openFontFile(rootedPath(path), size);
}

SDL_Surface* loadPngImage(const std::string& path) {
    // A folder (the picture path of a folder row), a FIFO or a device is no picture, as a
    // missing file.
    FILE* f = openRegularFile(path);
    if (!f) return nullptr;
    // The signature and the IHDR chunk that must follow it: its size is known before decoding.
    unsigned char head[24];
    size_t got = fread(head, 1, sizeof head, f);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got < sizeof head || memcmp(head, kSignature, 8) != 0 ||
        memcmp(head + 12, "IHDR", 4) != 0) {
        printf("image %s is not a PNG file, not loaded\n", path.c_str());
        fclose(f);
        return nullptr;
    }
    auto be32 = [](const unsigned char* p) {
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    };
    uint32_t w = be32(head + 16), h = be32(head + 20);
    // A small file can describe a huge picture, and each decode would take all of its memory.
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
        printf("image %s is %ux%u, above %ux%u, not loaded\n", path.c_str(), (unsigned)w,
               (unsigned)h, kMaxImageSide, kMaxImageSide);
        fclose(f);
        return nullptr;
    }
    // The same open file is decoded, so the checked header is the one read.
    rewind(f);
    SDL_RWops* rw = SDL_RWFromFP(f, 1);
    if (!rw) {
        fclose(f);
        return nullptr;
    }
    SDL_Surface* s = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!s) printf("image %s not decoded: %s\n", path.c_str(), IMG_GetError());
    return s;
}

SDL_Surface* loadSkinImage(const char* themeDir, const char* defaultDir, const char* file) {
    if (!file) return nullptr;
    if (file[0] == '/') {
        // An absolute name that cannot be loaded is still tried below, joined to the theme folder
        // and then to the built-in one.
        if (SDL_Surface* s = loadPngImage(rootedPath(file))) return s;
    }
    if (themeDir) {
        if (SDL_Surface* s = loadPngImage(rootedPath(std::string(themeDir) + file))) return s;
    }
    printf("%s/%s open fail, use %s/%s\n", themeDir ? themeDir : "(null)", file, defaultDir, file);
    return loadPngImage(rootedPath(std::string(defaultDir) + file));
}

SDL_Surface* loadThemeImage(const char* file) {
    return loadSkinImage(currentThemeDir, kDefaultThemeDir, file);
}

int changeThemeFonts(const ThemeInfo& theme) {
    // Colours, images and sounds stay as they are; a font that fails shows up as a null global,
    // not in the result.
    openFonts(theme, true);
    return 1;
}

bool init_skin(const ThemeInfo& theme) {
    colorKeyBadge = {210, 180, 95, 0};
    colorRowNumber = {208, 228, 88, 0};
    for (const ThemeColour& c : kThemeColours) *c.skin = theme.*c.field;
    printf("init_skin %s\n", theme.name.c_str());
    openFonts(theme, false);
    for (const SkinImage& img : kSkinImages) {
        *img.global = loadSkinImage(theme.dir.c_str(), kDefaultThemeDir, img.file);
        if (!*img.global) logError(img.failure, SDL_GetError());
    }
    skinClickSound = loadChunk(theme.dir + "sound/click.wav");
    // Folder and file icons of earlier skins stay allocated: list rows may still point at them.
    skinFolderIcon =
        loadSkinImage(theme.dir.c_str(), kDefaultThemeDir, "skin/file-folder-icon.png");
    if (!skinFolderIcon) logError("open icon_folder fail: %s\n", SDL_GetError());
    skinFileIcon = loadSkinImage(theme.dir.c_str(), kDefaultThemeDir, "skin/file-default-icon.png");
    if (!skinFileIcon) logError("open icon_game fail: %s\n", SDL_GetError());
    skinEnterSound = loadChunk("/etc/enter.wav");
    std::string music = theme.dir + "sound/Sonvara-BGM-091.mp3";
    printf("Load Music %s\n", music.c_str());
    // SDL_mixer reads the stream while the music plays and leaves it open: it is closed once the
    // music is freed. The type is the file name's, as SDL_mixer gives it to a name ending ".mp3";
    // its decoder gets the file's frames of one kind only.
    skinMusicStream = openMusicStream(rootedPath(music));
    if (skinMusicStream) skinMusic = Mix_LoadMUSType_RW(skinMusicStream, MUS_MP3, 0);
    if (!skinMusic) {
        logError("load music %s fail: %s\n", music.c_str(), SDL_GetError());
        release(skinMusicStream, closeStream);
    }
    if (skinBackground && fontRegular) {
        printf("load font height is %d\n", TTF_FontHeight(fontRegular));
        return true;
    }
    return false;
}

int freeSkin() {
    if (skinBackground)
        printf("free background %p %dx%d\n", (void*)skinBackground, skinBackground->w,
               skinBackground->h);
    if (fontRegular) printf("free sfont %p\n", (void*)fontRegular);
    for (const FontChoice& f : kFonts) release(*f.global, TTF_CloseFont);
    for (const SkinImage& img : kSkinImages) release(*img.global, SDL_FreeSurface);
    release(skinMusic, Mix_FreeMusic);
    release(skinMusicStream, closeStream);
    release(skinClickSound, Mix_FreeChunk);
    release(skinEnterSound, Mix_FreeChunk);
    return 1;
}
