/*
 * Implements the window around one list: it builds the list when shown, passes it input, draws it
 * with a title, counter and picture preview, and drops it when hidden. restoreState only notes
 * position, folder and search text, so it must run before the onShow that builds the list, and
 * saveState before onHide. tick sees that the current row has another picture and starts a timer,
 * whose event comes back through handleInput, where the picture is loaded. Popups are chosen from
 * a table of rules and put on the window stack. Rows arrive as untyped pointers, so the window
 * type decides which cast is right.
 */
#include "screens/menu_window.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "screens/actions.h"
#include "screens/global_search.h"
#include "screens/hardware_test.h"
#include "screens/icon_menu.h"
#include "screens/menu_factory.h"
#include "screens/player_lists.h"
#include "screens/settings_page.h"
#include "ui/action.h"
#include "ui/draw.h"
#include "ui/float_window.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/list_menu.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/text_menu.h"
#include "ui/thumbnail.h"

namespace {

constexpr int kRootTitle = 107;  // the product logo
constexpr int kSearchText = 105;
// 164 pixels hold exactly four rows of 41, the page length and row height that
// MultiDBCachedTextMenu declares.
const SDL_Rect kListRect = {0, 38, 300, 164};

// Lists whose rows are records of their own, never opened as a detail page.
bool hostsOwnRows(int type) {
    return type == WT_SETTINGS || type == WT_DEVICE_INFO || type == WT_HARDWARE_TEST;
}

// What a popup row does.
enum class Row {
    Open,          // the row's own action, not owned by the popup
    RefreshRoms,   // clear every cache behind a progress dialog
    Remove,        // confirm, then remove the favourite
    Clear,         // confirm, then clear the favourites
    ClearRecent,   // confirm, then clear the recent list
    AddFavourite,  // append the row to the favourites
    Search,        // the search keyboard of this list
};

// When a row is offered.
enum class RowIf {
    Always,
    Unsearched,            // the list was not opened with a search text
    UnsearchedSystemList,  // the same, in a built-in system's or custom emulator's list
};

struct RowSpec {
    int textId;
    Row row;
    RowIf when;
};

// Which row at the cursor a popup needs.
enum class Needs { Nothing, Row, FavouriteRow, OtherRow };

// A rule is taken when both forType and needs hold; each of its rows then has to pass its own
// RowIf test.
struct PopupRule {
    bool (*forType)(int type);
    Needs needs;
    int titleId;
    std::vector<RowSpec> rows;
};

bool isCarousel(int type) {
    return type == WT_MAIN || type == WT_SYSTEMS;
}
bool isFavourites(int type) {
    return type == WT_FAVOURITES;
}
bool isRecent(int type) {
    return type == WT_RECENT;
}
bool isGameList(int type) {
    // Takes in WT_OTHER (15), which isSystemList leaves out. A row there that can be a favourite
    // is therefore offered no search, while other rows are.
    return (type >= WT_FIRST_SYSTEM && type <= WT_OTHER) || type == WT_CUSTOM_EMULATOR;
}
bool isGameOrAppList(int type) {
    return type == WT_APPS || isGameList(type);
}
bool isSystemList(int type) {
    return (type >= WT_FIRST_SYSTEM && type <= WT_LAST_SYSTEM) || type == WT_CUSTOM_EMULATOR;
}

// The popup menus, first matching rule first; a rule whose rows all drop out opens nothing.
const PopupRule kPopupRules[] = {
    {isCarousel, Needs::Nothing, 53, {{54, Row::RefreshRoms, RowIf::Always}}},
    {isFavourites,
     Needs::Row,
     1,
     {{51, Row::Open, RowIf::Always},
      {52, Row::Remove, RowIf::Always},
      {50, Row::Clear, RowIf::Always}}},
    {isRecent,
     Needs::Row,
     49,
     {{51, Row::Open, RowIf::Always}, {50, Row::ClearRecent, RowIf::Always}}},
    {isGameOrAppList,
     Needs::FavouriteRow,
     1,
     {{51, Row::Open, RowIf::Always},
      {55, Row::AddFavourite, RowIf::Always},
      {kSearchText, Row::Search, RowIf::UnsearchedSystemList}}},
    {isGameList, Needs::OtherRow, 1, {{kSearchText, Row::Search, RowIf::Unsearched}}},
};

const char* const kPopupBackgrounds[] = {"skin/menu-1line-bg.png", "skin/menu-2line-bg.png",
                                         "skin/menu-3line-bg.png"};

bool ruleApplies(const PopupRule& rule, int type, ListItem* item) {
    if (!rule.forType(type)) return false;
    // A missing row, or one without an action, counts as no favourite. An empty game list thus
    // matches neither of the game rules and opens no popup, not even for a search.
    bool favourite = item && item->theaction && item->theaction->canFavourite();
    switch (rule.needs) {
        case Needs::Nothing:
            return true;
        case Needs::Row:
            return item != nullptr;
        case Needs::FavouriteRow:
            return favourite;
        case Needs::OtherRow:
            return item && !favourite;
    }
    return false;
}

bool rowOffered(const RowSpec& r, int type, const std::string& search) {
    if (r.when == RowIf::Always) return true;
    if (r.when == RowIf::UnsearchedSystemList && !isSystemList(type)) return false;
    printf("popup menu search str is %s\n", search.c_str());
    return search.empty();
}

struct Popup {
    int titleId = -1;
    const char* background = nullptr;
    std::vector<RowSpec> rows;
};

// The popup menu of a window type for the row at the cursor (null in an empty list).
Popup choosePopup(int type, ListItem* item, const std::string& search) {
    Popup p;
    for (const PopupRule& rule : kPopupRules) {
        if (!ruleApplies(rule, type, item)) continue;
        if (type == WT_FAVOURITES)
            printf("item->theaction->mWinType=%d, mitem = %p, menuitem = %p\n",
                   item->theaction ? item->theaction->winType() : -1, (void*)nullptr, (void*)item);
        p.titleId = rule.titleId;
        for (const RowSpec& r : rule.rows)
            if (rowOffered(r, type, search)) p.rows.push_back(r);
        break;
    }
    // Two rows pick index 1, the two-line picture, and more than three would share the last one.
    // The test for rows is needed because 0 - 1 would wrap round in size_t.
    if (!p.rows.empty()) p.background = kPopupBackgrounds[std::min<size_t>(p.rows.size(), 3) - 1];
    return p;
}

// The action behind a popup row and whether the row owns it.
Action* rowAction(Row row, ListItem* item, int type, ListMenu* menu, EmuInfo* emu, bool* owned) {
    *owned = row != Row::Open;
    switch (row) {
        case Row::Open:
            return item ? item->theaction : nullptr;
        case Row::Remove:
            return new PopupDialogAction(81, 82, new RemoveFavoriteAction(item, type));
        case Row::Clear:
            return new PopupDialogAction(79, 80, new ClearFavoriteAction(menu, type));
        case Row::ClearRecent:
            return new PopupDialogAction(77, 78, new ClearRecentAction(menu, type));
        case Row::AddFavourite:
            return new AddFavoriteAction(item, type);
        case Row::Search:
            return new PopupSearchIME(type, emu);
        case Row::RefreshRoms:
            return new PopupProgressAction(53, new GeneralAction(-1, clearAllCaches, nullptr));
    }
    *owned = false;
    return nullptr;
}

}  // namespace

QuorixWindow* makeRootWindow() {
    // The list is handed over ready-made, so the first onShow neither builds one nor applies a
    // saved position. After an onHide it is built again from the type.
    return new MenuWindow(kRootTitle, WT_MAIN, createMenu(WT_MAIN, ".", ""));
}

void freeSurface(void* surface) {
    if (surface) SDL_FreeSurface(static_cast<SDL_Surface*>(surface));
}

MenuWindow::MenuWindow(int titleId, int type, EmuInfo* emu)
    : QuorixWindow(titleId, type), mEmu(emu) {}

// The window owns menu from now on and drops it in onHide; if it is null, onShow builds one.
MenuWindow::MenuWindow(int titleId, int type, ListMenu* menu)
    : QuorixWindow(titleId, type), mMenu(menu) {}

MenuWindow::MenuWindow(int type, EmuInfo* emu) : QuorixWindow(-1, type), mEmu(emu) {}

MenuWindow::~MenuWindow() {
    // The timer callback knows no window, so a timer left running would go on posting load events
    // after this one is gone.
    stopThumbTimer();
    if (mThumb) SDL_FreeSurface(mThumb);
    if (mSnapshot) SDL_FreeSurface(mSnapshot);
}

// Only posts an event and leaves the loading to handleInput, as SDL may call this on a thread of
// its own. Returning the interval keeps the timer repeating until stopThumbTimer, so a failed push
// is followed by another try.
Uint32 MenuWindow::thumbTimerCallback(Uint32 interval, void*) {
    if (!pushUserEvent(event_loadthumb)) printf("Failed to push SDL event\n");
    return interval;
}

void MenuWindow::stopThumbTimer() {
    if (mThumbTimer) SDL_RemoveTimer(mThumbTimer);
    // The null also tells handleInput that no picture is awaited.
    mThumbTimer = nullptr;
}

bool MenuWindow::hostsTextRows() const {
    // HardwareTestItem is no ListItem, so the cast in rowAt would misread it. Such types are ruled
    // out by number before the list's class is asked.
    if (!mMenu || hostsOwnRows(mType)) return false;
    // Only text lists hold text rows; the carousels hold icons.
    return dynamic_cast<TextMenuDrawer*>(mMenu.get()) != nullptr;
}

// Null both for lists without text rows and for a database row that is still being loaded, so
// callers have to test the result.
ListItem* MenuWindow::rowAt(int index) const {
    return hostsTextRows() ? static_cast<ListItem*>(mMenu->getItem(index)) : nullptr;
}

void MenuWindow::onShow() {
    // A list that is already there keeps its position; only a new one is moved to a remembered
    // row.
    if (!mMenu) {
        if (mType == WT_GLOBAL_SEARCH) {
            mMenu.reset(new MultiDBCachedTextMenu(mSearch));
        } else if (mType == WT_CUSTOM_EMULATOR) {
            if (mEmu) mMenu.reset(loadSystemList(mEmu, mType, mPath, mSearch));
        } else {
            mMenu.reset(createMenu(mType, mPath, mSearch));
        }
        // A custom emulator's list reopens on the row the player left its folder at.
        FolderPosition left;
        // A remembered folder position, found when getFolderPosition returns 0, wins over the one
        // noted by restoreState. takesFolderPosition has to come first in the test, as it also
        // makes sure that mEmu is not null.
        if (mMenu && takesFolderPosition() &&
            getFolderPosition(folderPositions, folderPositionKey(mEmu->rompath, mPath), left) == 0)
            mMenu->restorePos(left.pos, left.start, left.end);
        else if (mMenu)
            mMenu->restorePos(mSavedPos, mSavedStart, mSavedEnd);
    }
    mPreviewEnabled = isListWindowType(mType) && mType != WT_FILES;
    if (mMenu && isListWindowType(mType)) mMenu->setRect(kListRect);
}

void MenuWindow::onHide() {
    stopThumbTimer();
    // The favourites are written and the position is noted before the list is dropped, because
    // both are read from it.
    if (mType == WT_FAVOURITES && mFavouritesChanged)
        writeFavourites(favouritesPath(), mMenu.get());
    // Row 3 of a search result is not row 3 of the folder, so a searched list leaves the
    // remembered position alone.
    if (mMenu && takesFolderPosition() && mMenu->searchString().empty())
        setFolderPosition(folderPositions, folderPositionKey(mEmu->rompath, mPath),
                          mMenu->currentIndex(), mMenu->pageStart(), mMenu->pageEnd());
    mMenu.reset();
}

bool MenuWindow::takesFolderPosition() const {
    return mType == WT_CUSTOM_EMULATOR && mEmu;
}

void MenuWindow::tick() {
    if (!mMenu) return;
    // Rows dropped here only set the flag; the favourites are written when the window is hidden,
    // not at each tick.
    if (dropRemovedItems(mMenu.get(), mType)) mFavouritesChanged = true;
    int cur = mMenu->currentIndex();
    if (ListItem* item = mPreviewEnabled ? rowAt(cur) : nullptr) {
        // Rows of the favourites, recent and apps lists carry their picture in their action.
        std::string own;
        // May point into own, which is why own is declared outside the branch that fills it.
        const char* path = nullptr;
        // An app shows its icon. For other rows the list is asked first, then the game action,
        // whose own picture path goes before the one derived from the ROM path. A null action
        // fails both casts and leaves just the list's answer.
        if (AppAction* app = dynamic_cast<AppAction*>(item->theaction)) {
            if (app->app) path = app->app->iconsel.c_str();
        } else if (!(path = mMenu->getImagePath(cur))) {
            if (EmuAction* game = dynamic_cast<EmuAction*>(item->theaction)) {
                own = game->imgPath.empty() ? thumbnailPathOf(game->romPath) : game->imgPath;
                path = own.c_str();
            }
        }
        // Compared with the picture loaded last, so staying on a row whose picture has been loaded
        // starts no timer. The new path waits in mPendingThumbPath until the load, and mThumbPath
        // goes on naming the old picture.
        if (path && *path && mThumbPath != path) {
            printf("thumbpath %s, currentpath %s\n", path, mThumbPath.c_str());
            stopThumbTimer();
            mPendingThumbPath = path;
            mThumbTimer = SDL_AddTimer(kThumbDelayMs, thumbTimerCallback, nullptr);
        }
    }
    mMenu->reloadTheme();
}

bool MenuWindow::coveredByAnother() const {
    // A window still waiting to go on the stack already counts as covering this one.
    if (!pendingWindows.empty()) return true;
    return windowStack && !windowStack->empty() && windowStack->back().get() != this;
}

int MenuWindow::handleInput() {
    // Without a list B is the one key that matters: it returns 1, any other -1.
    if (!mMenu) return waitKeyEvent() == key_b ? 1 : -1;
    // The list's code is also this method's result, unless showDetail replaces it below.
    int code = mMenu->handleKey();
    bool hasItems = mMenu->count() > 0;
    switch (code) {
        case LIST_MENU:
            openPopupMenu();
            break;
        case LIST_RIGHT:
            if (!hasItems) break;
            // The first press to the right shrinks the preview to a strip; with the strip showing,
            // the next one opens the row's detail. Left brings the full preview back.
            if (mPreviewCollapsed) {
                ListItem* item = rowAt(mMenu->currentIndex());
                if (item && item->theaction)
                    code = item->theaction->showDetail(item, mMenu->currentIndex());
            } else {
                slidePreview(false);
                mPreviewCollapsed = true;
            }
            break;
        case LIST_LEFT:
            if (!hasItems || !mPreviewCollapsed) break;
            // Taken while mPreviewCollapsed is still set, so the backdrop holds only the strip,
            // which every opening frame covers. With the flag cleared first, the full picture
            // would be visible behind the slide from its first frame.
            takeSnapshot();
            slidePreview(true);
            mPreviewCollapsed = false;
            break;
        case LIST_LOAD_THUMB:
            // A late event of a timer already stopped loads nothing.
            if (!mThumbTimer) break;
            if (mThumb) SDL_FreeSurface(mThumb);
            // Noted whether or not the load succeeds, so that tick does not keep asking for a
            // picture that cannot be loaded.
            mThumbPath = mPendingThumbPath;
            printf("event_loadthumb %s\n", mThumbPath.c_str());
            mThumb = loadThumbnail(mThumbPath.c_str(), kThumbW, kThumbH);
            stopThumbTimer();
            break;
    }
    // A covered window loads no thumbnail; tick starts the wait again once it is on top.
    if (mThumbTimer && coveredByAnother()) {
        stopThumbTimer();
        mPendingThumbPath.clear();
    }
    return code;
}

void MenuWindow::openPopupMenu() {
    ListItem* item = rowAt(mMenu->currentIndex());
    Popup p = choosePopup(mType, item, mMenu->searchString());
    // Tested before the loop, which allocates actions that need a popup to own them.
    if (p.rows.empty() || !windowStack) return;
    TextMenu* menu = new TextMenu(false, 5);
    menu->setShowRowNumbers(false);
    for (const RowSpec& r : p.rows) {
        bool owned = false;
        Action* action = rowAction(r.row, item, mType, mMenu.get(), mEmu, &owned);
        menu->addItem(new ListItem(getLangString(r.textId), nullptr, action, owned));
    }
    PopUpWindow* popup = new PopUpWindow(p.titleId, menu, p.background);
    popup->onShow();
    // With the popup on the stack coveredByAnother is true, so the end of handleInput stops a
    // waiting thumbnail timer.
    windowStack->emplace_back(popup);
}

// Runs the whole animation before it returns, so this window handles no input meanwhile. Each
// frame shows the picture from its left edge on, and x plus width comes to kScreenW, so the rest
// seems to lie beyond the right border.
void MenuWindow::slidePreview(bool opening) {
    // The slide is decoration: when it is skipped here, the caller still switches the preview's
    // state.
    if (!mSnapshot || !mThumb || !backSurface || !screenSurface) return;
    int W = mThumb->w, H = mThumb->h;
    int y = (kListH - H) / 2 + kListY;
    float t = 0;
    for (int step = 0; step < kSlideSteps; step++) {
        // f = 1 - (1 - t)^2 slows the movement towards its end. It is 0.0975 at the first step and
        // 0.75 at the tenth, so a distance of 100 pixels gives w = 9 and then w = 75. t comes to 1
        // after 20 steps, so the increment and kSlideSteps belong together.
        t = t + 0.05f;
        float f = (float)(1.0 - (1.0 - t) * (1.0 - t));
        int w = (int)((W - kStripW) * f);
        // The backdrop is restored for each frame, or a closing picture would leave its wider
        // earlier frames behind.
        SDL_BlitSurface(mSnapshot, nullptr, backSurface, nullptr);
        SDL_Rect src, at;
        if (opening) {
            src = {0, 0, (Uint16)(kStripW + w), (Uint16)H};
            at = {(Sint16)(kScreenW - kStripW - w), (Sint16)y, 0, 0};
        } else {
            src = {0, 0, (Uint16)(W - w), (Uint16)H};
            at = {(Sint16)(kScreenW - W + w), (Sint16)y, 0, 0};
        }
        SDL_BlitSurface(mThumb, &src, backSurface, &at);
        SDL_BlitSurface(backSurface, nullptr, screenSurface, nullptr);
        flipScreen();
    }
}

void MenuWindow::takeSnapshot() {
    if (mSnapshot) SDL_FreeSurface(mSnapshot);
    // Sized like the back surface, because slidePreview copies it there whole. If no surface can
    // be made, mSnapshot stays null and the slide is skipped.
    mSnapshot = backSurface ? createSurface32(backSurface->w, backSurface->h) : nullptr;
    if (!mSnapshot) return;
    draw(mSnapshot);
    // The snapshot stands in for the whole screen during a slide, so the two status icons go into
    // it as well.
    drawSoundCardIcon(mSnapshot, true);
    drawBatteryIcon(mSnapshot, true);
}

std::string MenuWindow::titleText() const {
    // A search text goes before any other title. The folder name is reached only when the title is
    // kRootTitle or has no text.
    if (!mSearch.empty()) return std::string(getLangString(kSearchText)) + ":" + mSearch;
    if (mTitleId != kRootTitle && *getLangString(mTitleId)) return getLangString(mTitleId);
    if (!mDisplayPath.empty()) return mDisplayPath;
    return "QUORIN";
}

void MenuWindow::draw(SDL_Surface* target) {
    drawFrame(target, titleText().c_str(), mType);
    int n = mMenu ? mMenu->count() : 0;
    if (n > 0) mMenu->draw(target);
    // The row count is tested too, because the last picture stays loaded when the list becomes
    // empty.
    if (mPreviewEnabled && mThumb && n > 0) {
        // The same vertical centring as in slidePreview, so that the picture does not jump when a
        // slide ends.
        int y = (kListH - mThumb->h) / 2 + kListY;
        if (mPreviewCollapsed) {
            SDL_Rect src = {0, 0, kStripW, (Uint16)mThumb->h};
            SDL_Rect at = {(Sint16)(kScreenW - kStripW), (Sint16)y, 0, 0};
            SDL_BlitSurface(mThumb, &src, target, &at);
        } else {
            SDL_Rect at = {(Sint16)(kScreenW - mThumb->w), (Sint16)y, 0, 0};
            SDL_BlitSurface(mThumb, nullptr, target, &at);
        }
    }
    if (!isListWindowType(mType)) return;
    if (n > 0) {
        char text[256];
        // The two halves of the counter meet at x = 160. Index 11 of 40 draws "12/" ending there
        // and "40" starting there, so the slash keeps its place however many digits there are.
        snprintf(text, sizeof text, "%d/", mMenu->currentIndex() + 1);
        drawText(target, fontRegular, {0, 6, 160, 32}, text, colorTitle, ALIGN_TOP_RIGHT, true);
        snprintf(text, sizeof text, "%d", n);
        drawText(target, fontRegular, {160, 6, 160, 32}, text, colorTitle, ALIGN_TOP_LEFT, true);
    } else if (skinTipsEmpty) {
        SDL_Rect at = {(Sint16)((kScreenW - skinTipsEmpty->w) / 2),
                       (Sint16)((kScreenH - skinTipsEmpty->h) / 2), 0, 0};
        SDL_BlitSurface(skinTipsEmpty, nullptr, target, &at);
    }
}

std::string MenuWindow::focusText() const {
    if (!mMenu || mMenu->count() == 0) return "";
    // A row of a database list that is still being loaded has no record yet.
    void* item = mMenu->getItem(mMenu->currentIndex());
    if (!item) return "";
    // IconItem and HardwareTestItem are not ListItems, so their types must be dealt with before
    // the general cast. A new window type with rows of another class needs its own line here.
    if (mType == WT_MAIN || mType == WT_SYSTEMS) return static_cast<IconItem*>(item)->text();
    if (mType == WT_HARDWARE_TEST) return static_cast<HardwareTestItem*>(item)->name;
    return static_cast<ListItem*>(item)->name;
}

void MenuWindow::saveState(cJSON* state) {
    // Once onHide has dropped the list nothing is written, not even the folder.
    if (!mMenu || !state) return;
    cJSON_AddNumberToObject(state, "currpos", mMenu->currentIndex());
    cJSON_AddNumberToObject(state, "pagestart", mMenu->pageStart());
    cJSON_AddNumberToObject(state, "pageend", mMenu->pageEnd());
    // Saved by label, as a pointer could not be read back; restoreState looks the label up in
    // customEmulators.
    if (mEmu && mType == WT_CUSTOM_EMULATOR)
        cJSON_AddStringToObject(state, "emuname", mEmu->label.c_str());
    // Every sub-folder, one-letter names included; "" and "." are the top level.
    if (!mPath.empty() && mPath != ".") cJSON_AddStringToObject(state, "ppath", mPath.c_str());
    std::string search = mMenu->searchString();
    if (!search.empty()) cJSON_AddStringToObject(state, "searchstr", search.c_str());
}

int MenuWindow::restoreState(cJSON* state) {
    if (!state) return 0;
    cJSON* pos = cJSON_GetObjectItem(state, "currpos");
    cJSON* first = cJSON_GetObjectItem(state, "pagestart");
    cJSON* last = cJSON_GetObjectItem(state, "pageend");
    // Taken all together or not at all, since a row and page bounds from different sources might
    // not fit each other.
    if (cJSON_IsNumber(pos) && cJSON_IsNumber(first) && cJSON_IsNumber(last)) {
        mSavedPos = pos->valueint;
        mSavedStart = first->valueint;
        mSavedEnd = last->valueint;
    }
    cJSON* emuName = cJSON_GetObjectItem(state, "emuname");
    if (cJSON_IsString(emuName)) {
        int i = findEmuByLabel(customEmulators, emuName->valuestring);
        // An emulator no longer in the catalogue leaves mEmu null. For a custom emulator's window
        // onShow then builds no list, and handleInput answers B alone.
        mEmu = i >= 0 ? &customEmulators[i] : nullptr;
    }
    cJSON* path = cJSON_GetObjectItem(state, "ppath");
    // A sub-folder is one name inside the ROM folder; a saved file must not lead elsewhere.
    if (cJSON_IsString(path) &&
        (strchr(path->valuestring, '/') || !strcmp(path->valuestring, ".."))) {
        printf("saved folder %s refused\n", path->valuestring);
        // cJSON_IsString is false for null, so a refused folder is treated like a missing one and
        // mPath keeps its value.
        path = nullptr;
    }
    if (cJSON_IsString(path)) {
        mPath = path->valuestring;
        mDisplayPath = path->valuestring;
    }
    cJSON* search = cJSON_GetObjectItem(state, "searchstr");
    if (cJSON_IsString(search)) mSearch = search->valuestring;
    return 0;
}
