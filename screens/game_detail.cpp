/*
 * Shows one game or app as a page above the window it was opened from and starts it on request.
 * Its fields come from the constructor, from a list row through setGameFromItem, or from saved
 * JSON through restoreState. tick borrows the menu of the list window directly below, and until it
 * has found one, step does nothing. The two slides need a picture from setSnapshot and run only
 * while the page is on the row number it was opened with. launch picks the way to start by
 * mGameType.
 */
#include "screens/game_detail.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "library/catalogue.h"
#include "library/launch.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/list_menu.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/text_menu.h"
#include "ui/thumbnail.h"

namespace {

constexpr int kFavoriteText = 44;  // "favorite"
constexpr int kRootTitle = 107;
const SDL_Rect kNumberBox = {165, 43, 54, 35};
constexpr int kNameX = 169;
constexpr int kNameW = 140;
constexpr int kNameY = 83;
constexpr int kLineH = 20;

// In UTF-8 the second and later bytes of a character have the top bits 10: 0xA9 passes the test,
// the lead byte 0xC3 does not.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Takes the pointer by reference to null it, so onHide can run again from the destructor without
// freeing a surface twice.
void freeImage(SDL_Surface*& s) {
    if (s) SDL_FreeSurface(s);
    s = nullptr;
}

// Copies w columns of full height, starting at column x. A width of zero or less must stop here,
// because the cast to Uint16 would turn a negative one into a huge width.
void blitPart(SDL_Surface* from, int x, int w, SDL_Surface* to, int atX) {
    if (w <= 0) return;
    SDL_Rect part = {(Sint16)x, 0, (Uint16)w, (Uint16)from->h};
    SDL_Rect at = {(Sint16)atX, 0, 0, 0};
    SDL_BlitSurface(from, &part, to, &at);
}

// The slide's offsets: an ease-out over the screen's width.
int slideOffset(float t) {
    // Fast at first, then slowing: t of 0.05 gives nearly a tenth of the width, 0.5 three
    // quarters, 1 the whole.
    float f = (float)(1.0 - (1.0 - t) * (1.0 - t));
    return (int)(kScreenW * f);
}

}  // namespace

GameDetailWindow::GameDetailWindow(int titleId, int type) : QuorixWindow(titleId, type) {}

// An empty thumbPath is replaced by the one derived from romPath. No picture is loaded yet, which
// is left to onShow, and mEmu stays null until setEmulator.
GameDetailWindow::GameDetailWindow(int titleId, int type, const std::string& name,
                                   const std::string& emuName, const std::string& romPath,
                                   const std::string& thumbPath, int gameidx, int gametype,
                                   bool favourite)
    : QuorixWindow(titleId, type),
      mName(name),
      mEmuName(emuName),
      mThumbPath(thumbPath.empty() ? thumbnailPathOf(romPath) : thumbPath),
      mRomPath(romPath),
      mGameIdx(gameidx),
      mGameType(gametype),
      mFavourite(favourite),
      mOpenedIdx(gameidx) {
    wrapName();
}

GameDetailWindow::~GameDetailWindow() {
    onHide();
}

// Cuts by bytes, not by drawn width, and moves a cut forward rather than split a UTF-8 character.
// A 20-byte name without spaces gives 15 bytes plus "-" and then the last 5. A 70-byte one fills
// four lines of 15, and the 10 bytes left over become "..." on the fourth, which gets no hyphen.
void GameDetailWindow::wrapName() {
    mNameLines.clear();
    const size_t len = mName.size();
    size_t pos = 0;
    int lines = 0;
    while (pos + kLineBytes < len && lines < kMaxLines) {
        size_t end = pos + kLineBytes;
        while (end < len && isContinuation((unsigned char)mName[end])) end++;
        std::string piece = mName.substr(pos, end - pos);
        pos = end;
        lines++;
        if (end < len && piece.back() != ' ' && lines < kMaxLines) piece += "-";
        mNameLines.push_back(piece);
    }
    if (pos < len) {
        if (lines < kMaxLines)
            mNameLines.push_back(mName.substr(pos));
        else
            mNameLines.back() += "...";
    }
}

void GameDetailWindow::loadImages() {
    freeImage(mThumb);
    mThumb = loadThumbnail(mThumbPath.c_str(), kThumbW, kThumbH);
    // The mark is the same for every game, so it is loaded once and kept until onHide. draw tests
    // mFavourite as well, since the icon can outlast a step to a game that is no favourite.
    if (mFavourite && !mStartIcon)
        mStartIcon = loadSkinImage(currentThemeDir, kDefaultThemeDir, "skin/start-icon.png");
}

void GameDetailWindow::onShow() {
    printf("DetailWin Load thumbnail %s\n", mThumbPath.c_str());
    loadImages();
}

// The list picture goes too, so a page shown again has no slides until setSnapshot is called anew.
void GameDetailWindow::onHide() {
    freeImage(mThumb);
    freeImage(mStartIcon);
    freeImage(mSnapshot);
}

// Clears mEmu, which belonged to the former row, so a caller that knows the emulator sets it
// afterwards. mOpenedIdx is left alone, which is how the slides notice that the page has moved to
// another row.
void GameDetailWindow::setGame(const std::string& name, const std::string& emuName,
                               const std::string& romPath, const std::string& thumbPath,
                               int gameidx, int gametype, bool favourite) {
    mName = name;
    mEmuName = emuName;
    mRomPath = romPath;
    mThumbPath = thumbPath.empty() ? thumbnailPathOf(romPath) : thumbPath;
    mGameIdx = gameidx;
    mGameType = gametype;
    mFavourite = favourite;
    mEmu = nullptr;
    // Every step shows the new game's own picture and mark, also after a missing picture.
    loadImages();
    wrapName();
}

bool GameDetailWindow::setGameFromItem(ListItem* item, int index) {
    if (!item || !item->theaction) return false;
    Action* action = item->theaction;
    if (AppAction* app = dynamic_cast<AppAction*>(action)) {
        if (!app->app) return false;
        // An app has no ROM: its launch path and label take those places, and launch later looks
        // the path up in apps.
        setGame(item->name, app->app->label, app->app->launch, app->app->iconsel, index, 3,
                item->favourite);
        return true;
    }
    EmuAction* emu = dynamic_cast<EmuAction*>(action);
    if (!emu || emu->isDir) return false;
    setGame(item->name, emu->emu ? emu->emu->label : "", emu->romPath, emu->imgPath, index,
            emu->winType(), item->favourite);
    // Has to follow setGame, which resets mEmu.
    mEmu = emu->emu;
    return true;
}

// Keeps a copy of its own, so the caller's surface may change or go afterwards. A null surface
// leaves the former picture in place.
void GameDetailWindow::setSnapshot(SDL_Surface* surface) {
    if (!surface) return;
    freeImage(mSnapshot);
    mSnapshot = createSurface32(surface->w, surface->h);
    if (mSnapshot) SDL_BlitSurface(surface, nullptr, mSnapshot, nullptr);
}

// Does its work once: after a menu is found, later calls return at the first test. The page is
// taken to be the top window, so the one below is at size minus 2.
void GameDetailWindow::tick() {
    if (mParentMenu || !windowStack || windowStack->size() < 2) return;
    // The window below must be a list window whose list holds text rows; anything else (the
    // carousel, the settings or test page a saved window file put below, a keyboard window
    // without a list) gives no stepping.
    QuorixWindow* below = (*windowStack)[windowStack->size() - 2].get();
    MenuWindow* list = dynamic_cast<MenuWindow*>(below);
    if (!list || !list->hostsTextRows()) return;
    mParentMenu = list->menu();
    printf("parent win is %s, %d: %p\n", list->title(), list->type(), (void*)mParentMenu);
    // A restored number that is no row of the list below gives way to the row the list is on.
    if (mGameIdx >= mParentMenu->count()) {
        mGameIdx = mParentMenu->currentIndex();
        // Both numbers change together, otherwise the slides would take the correction for a step
        // to another game.
        mOpenedIdx = mGameIdx;
    }
}

void GameDetailWindow::draw(SDL_Surface* target) {
    drawFrame(target, mTitleId == kRootTitle ? "QUORIN" : getLangString(mTitleId), mType);
    if (mThumb) {
        SDL_Rect at = {0, (Sint16)((kListH - mThumb->h) / 2 + kListY), 0, 0};
        SDL_BlitSurface(mThumb, nullptr, target, &at);
    }
    TextMenuDrawer::drawRowNumber(mGameIdx + 1, kNumberBox, target, fontRegular);
    // last ends up as the box of the lowest name line, and the favourite mark goes 5 pixels under
    // it. With three lines that is 83 + 40 + 20 + 5 = 148.
    SDL_Rect last = {kNameX, kNameY, kNameW, 35};
    if (mNameLines.empty()) {
        drawText(target, fontRegular, last, mName.c_str(), colorList, ALIGN_TOP_LEFT, false);
    } else {
        for (size_t i = 0; i < mNameLines.size(); i++) {
            last = {kNameX, (Sint16)(kNameY + kLineH * i), kNameW, kLineH};
            drawText(target, fontRegular, last, mNameLines[i].c_str(), colorList, ALIGN_TOP_LEFT,
                     false);
        }
    }
    if (mStartIcon && mFavourite) {
        const int y = last.y + last.h + 5;
        SDL_Rect at = {kNameX, (Sint16)y, 0, 0};
        SDL_BlitSurface(mStartIcon, nullptr, target, &at);
        const int x = kNameX + mStartIcon->w + 10;
        // The text may reach to x = 310. An icon 20 wide puts x at 199 and leaves 111; a very wide
        // icon leaves 0 instead of a negative width.
        drawText(target, fontRegular, {(Sint16)x, (Sint16)y, (Uint16)std::max(0, 310 - x), 35},
                 getLangString(kFavoriteText), colorList, ALIGN_TOP_LEFT, false);
    }
}

const EmuInfo* GameDetailWindow::savedSearchEmulator() const {
    for (const EmuInfo& e : customEmulators) {
        if (e.label != mEmuName || e.rompath.empty()) continue;
        // The closing slash makes the prefix test stop at a folder boundary, so "/roms/gb" does
        // not claim a game in "/roms/gba".
        const std::string folder = e.rompath.back() == '/' ? e.rompath : e.rompath + "/";
        if (mRomPath.compare(0, folder.size(), folder) == 0) return &e;
    }
    return nullptr;
}

int GameDetailWindow::launch() {
    if (mGameType == WT_CUSTOM_EMULATOR) {
        // The row's own emulator; two emulators may share a label.
        int i = -1;
        // Compares addresses, not labels, to find the index of mEmu. With mEmu null, as on a
        // restored page, the loop is skipped and the label decides.
        for (size_t k = 0; mEmu && k < customEmulators.size(); k++)
            if (&customEmulators[k] == mEmu) i = (int)k;
        if (i < 0) i = findEmuByLabel(customEmulators, mEmuName.c_str());
        printf("find emu %s return %d\n", mEmuName.c_str(), i);
        // If neither search finds an emulator, control leaves this block and reaches launchRom at
        // the end.
        if (i >= 0 && i < (int)customEmulators.size())
            return launchWithEmulatorScript(mName, customEmulators[i], mRomPath, mThumbPath,
                                            WT_CUSTOM_EMULATOR);
    }
    // An app starts as its row does; its recent entry carries the app's label.
    // The path may come from the saved window file; only an app of the apps list is run.
    if (mGameType == WT_APPS) {
        for (const AppInfo& app : apps)
            if (app.launch == mRomPath) return launchApp(app, WT_APPS);
        return refuseLaunch("no app runs " + mRomPath + ", nothing launched\n");
    }
    // As the row's action does: a custom emulator's hit through its script, a built-in
    // system's by the folder that holds it. A label alone could name either.
    if (mGameType == WT_GLOBAL_SEARCH)
        return launchSearchResult(mName, mEmu ? mEmu : savedSearchEmulator(), mRomPath, mThumbPath);
    return launchRom(mName, mRomPath, mThumbPath, mGameType);
}

// Moves the list's real cursor, so the list stands on the same game when the page closes. If it
// stops at a row still loading, the cursor has moved although the page has not, and the next key
// goes on from there.
void GameDetailWindow::step(bool down) {
    if (!mParentMenu) return;
    const int n = mParentMenu->count();
    const int from = mParentMenu->currentIndex();
    for (int i = 0; i < n; i++) {
        if (down)
            mParentMenu->next();
        else
            mParentMenu->prev();
        const int cur = mParentMenu->currentIndex();
        // The cast relies on tick, which accepts only a window that hosts text rows.
        ListItem* item = static_cast<ListItem*>(mParentMenu->getItem(cur));
        // A row still loading leaves the page on its game; a folder row is passed over.
        if (!item) return;
        if (setGameFromItem(item, cur)) return;
        // Back at the start without a game row, so there is nothing to step to.
        if (cur == from) return;
    }
}

int GameDetailWindow::handleInput() {
    switch (waitKeyEvent()) {
        case key_a:
            return launch();
        case key_b:
        case key_left:
            return 1;
        case key_up:
            step(false);
            return -1;
        case key_down:
            step(true);
            return -1;
        default:
            return -1;
    }
}

// Draws the page off screen once, so each slide step needs just two copies. mSnapshot must not be
// null, and the caller frees the result.
SDL_Surface* GameDetailWindow::renderPage() {
    SDL_Surface* page = createSurface32(mSnapshot->w, mSnapshot->h);
    if (page) draw(page);
    return page;
}

// Runs once per entry: the flag is cleared even when no slide can be drawn, and leaveAnimation
// sets it again.
void GameDetailWindow::enterAnimation(SDL_Surface* back, void (*present)()) {
    if (!mEnterPending) return;
    mEnterPending = false;
    if (!mSnapshot || mGameIdx != mOpenedIdx || !back) return;
    SDL_Surface* page = renderPage();
    if (!page) return;
    const int w = mSnapshot->w;
    float t = 0;
    for (int i = 0; i < kSlideSteps; i++) {
        t += 0.05f;
        const int c = slideOffset(t);
        // The list moves out to the left and the page follows. With w = 320 and c = 240, list
        // columns 240 to 319 go to x = 0 and the page's first 240 columns to x = 80.
        blitPart(mSnapshot, c, w - c, back, 0);
        blitPart(page, 0, c, back, w - c);
        if (present) present();
    }
    SDL_FreeSurface(page);
}

void GameDetailWindow::leaveAnimation(SDL_Surface* back, void (*present)()) {
    mEnterPending = true;
    if (!mSnapshot || mGameIdx != mOpenedIdx || !back) return;
    SDL_Surface* page = renderPage();
    if (!page) return;
    const int w = mSnapshot->w;
    float t = 0;
    for (int i = 0; i < kSlideSteps; i++) {
        t += 0.05f;
        const int c = slideOffset(t);
        // The reverse movement: the page is pushed right by c while the last c columns of the list
        // picture come in at the left edge.
        blitPart(page, 0, w - c, back, c);
        blitPart(mSnapshot, w - c, c, back, 0);
        if (present) present();
    }
    SDL_FreeSurface(page);
}

// The keys must match those in restoreState. mEmu is a pointer and means nothing in a later run,
// so the label and path are stored to find the emulator again.
void GameDetailWindow::saveState(cJSON* state) {
    if (!state) return;
    cJSON_AddStringToObject(state, "gamename", mName.c_str());
    cJSON_AddStringToObject(state, "gamepath", mRomPath.c_str());
    cJSON_AddStringToObject(state, "thumbpath", mThumbPath.c_str());
    cJSON_AddStringToObject(state, "emuname", mEmuName.c_str());
    cJSON_AddNumberToObject(state, "gameidx", mGameIdx);
    cJSON_AddNumberToObject(state, "gametype", mGameType);
    cJSON_AddBoolToObject(state, "favourite", mFavourite);
}

// Each key is optional: one that is missing or of another type leaves its field as it was.
int GameDetailWindow::restoreState(cJSON* state) {
    if (!state) return 0;
    struct StringKey {
        const char* key;
        std::string* field;
    };
    for (StringKey k : {StringKey{"gamename", &mName}, StringKey{"gamepath", &mRomPath},
                        StringKey{"thumbpath", &mThumbPath}, StringKey{"emuname", &mEmuName}}) {
        cJSON* v = cJSON_GetObjectItem(state, k.key);
        if (cJSON_IsString(v)) *k.field = v->valuestring;
    }
    cJSON* idx = cJSON_GetObjectItem(state, "gameidx");
    // A row number of some list: the page shows it plus one, so the file's extremes stay out.
    if (cJSON_IsNumber(idx)) mGameIdx = std::min(std::max(idx->valueint, 0), INT_MAX - 1);
    cJSON* type = cJSON_GetObjectItem(state, "gametype");
    if (cJSON_IsNumber(type)) mGameType = type->valueint;
    cJSON* fav = cJSON_GetObjectItem(state, "favourite");
    if (cJSON_IsTrue(fav) || (cJSON_IsNumber(fav) && fav->valueint != 0)) mFavourite = true;
    // The restored row counts as the one the page was opened with.
    mOpenedIdx = mGameIdx;
    return 0;
}

// Returns a new window without content; a detail page gets its fields from restoreState.
QuorixWindow* makeRestoredWindow(int titleId, int type) {
    if (type == WT_DETAIL) return new GameDetailWindow(titleId, type);
    return new MenuWindow(titleId, type, (EmuInfo*)nullptr);
}
