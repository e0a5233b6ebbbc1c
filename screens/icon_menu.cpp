/*
 * Draws a wrapping carousel of three icons with a row of dots below, and opens what the current
 * icon stands for. IconMenu keeps its icons in a linked ring, so draw starts at the icon left of
 * the cursor and follows next past the end. Each IconItem loads its pictures when draw first asks
 * for them and drops them when currentThemeDir changes. dowork pushes either a search keyboard or
 * a MenuWindow on windowStack, chosen by the icon's windowType, titleId and data.
 */
#include "screens/icon_menu.h"

#include <cstdio>
#include <cstdlib>

#include "library/romdb.h"
#include "library/systems.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"
#include "screens/menu_window.h"
#include "ui/draw.h"
#include "ui/ime_window.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

constexpr int kSearchText = 105;  // "Search": the keyboard's title and its search key

// Offsets are half the spare room, so a 60 pixel wide image in a 100 pixel cell starts 20 in; a
// larger image overlaps the cell evenly.
void blitCentred(SDL_Surface* image, SDL_Surface* target, const SDL_Rect& cell) {
    SDL_Rect at = {(Sint16)(cell.x + (cell.w - image->w) / 2),
                   (Sint16)(cell.y + (cell.h - image->h) / 2), 0, 0};
    SDL_BlitSurface(image, nullptr, target, &at);
}

}  // namespace

IconItem::IconItem(int titleId, std::string focusIcon, std::string focusBg, std::string normalIcon,
                   std::string normalBg, int windowType, void* data, int ownsData)
    : focusIcon(std::move(focusIcon)),
      focusBg(std::move(focusBg)),
      normalIcon(std::move(normalIcon)),
      normalBg(std::move(normalBg)),
      titleId(titleId),
      data(data),
      ownsData(ownsData),
      windowType(windowType) {}

// The title id of -1 makes dowork use the MenuWindow constructor that takes no title.
IconItem::IconItem(std::string label, std::string focusIcon, std::string focusBg,
                   std::string normalIcon, std::string normalBg, int windowType, void* data,
                   int ownsData)
    : IconItem(-1, std::move(focusIcon), std::move(focusBg), std::move(normalIcon),
               std::move(normalBg), windowType, data, ownsData) {
    this->label = std::move(label);
}

IconItem::~IconItem() {
    if (ownsData && data) free(data);
    forgetPictures();
}

void IconItem::forgetPictures() {
    for (int i = 0; i < PICTURES; i++) {
        if (mPictures[i]) SDL_FreeSurface(mPictures[i]);
        mPictures[i] = nullptr;
        mLoaded[i] = false;
    }
}

SDL_Surface* IconItem::picture(int which) {
    // The carousel stays on the stack while the theme page switches themes: the new theme's
    // pictures are shown from the next frame on.
    const char* themeDir = currentThemeDir ? currentThemeDir : "";
    // Compares the text, since currentThemeDir can be a new allocation holding the same name after
    // a switch.
    if (mThemeDir != themeDir) {
        forgetPictures();
        mThemeDir = themeDir;
    }
    if (!mLoaded[which]) {
        // The order must follow the enum, because which indexes this array as well as mPictures
        // and mLoaded.
        const std::string* files[PICTURES] = {&focusIcon, &focusBg, &normalIcon, &normalBg};
        mPictures[which] = loadThemeImage(files[which]->c_str());
        mLoaded[which] = true;
    }
    return mPictures[which];
}

SDL_Surface* IconItem::icon(bool focused) {
    return picture(focused ? FOCUS_ICON : NORMAL_ICON);
}

SDL_Surface* IconItem::plate(bool focused) {
    return picture(focused ? FOCUS_BG : NORMAL_BG);
}

const char* IconItem::text() const {
    return label.empty() ? getLangString(titleId) : label.c_str();
}

IconMenu::IconMenu() : ListMenu(CAROUSEL_MODE) {}

IconMenu::~IconMenu() {
    printf("~IconMenu\n");
    // The icons go first, while the ring still leads to them; clist_free then releases the nodes.
    freeListItem();
    clist_free(head, nullptr);
    head = nullptr;
    mCount = 0;
}

void IconMenu::addItem(IconItem* item) {
    head = clist_append(head, item);
    mCount++;
}

void IconMenu::freeListItem() {
    printf("IconMenu::freeListItem\n");
    CListNode* node = head;
    // The count ends the loop, since following next in a ring never reaches null. The nodes stay,
    // with empty elements that draw and dowork skip.
    for (int i = 0; i < mCount && node; i++, node = node->next) {
        delete static_cast<IconItem*>(node->element);
        node->element = nullptr;
    }
}

IconItem* IconMenu::iconAt(int index) {
    CListNode* node = clist_nth(head, index);
    return node ? static_cast<IconItem*>(node->element) : nullptr;
}

void* IconMenu::getItem(int index) {
    return iconAt(index);
}

void IconMenu::draw(SDL_Surface* surface) {
    int n = mCount;
    if (n <= 0) return;
    // A new carousel opens on its second icon. Only the first draw asks: with two icons the
    // page is 0..0 whenever the second one is current, and LEFT must still reach the first.
    if (!drawn && start == 0 && end == 0) {
        cur = 1;
        end = 2;
    }
    drawn = true;
    // A carousel of one icon, or a cursor moved on an empty one, has no second icon to open on.
    if (cur >= n) cur = n - 1;
    if (cur < 0) cur = 0;
    // The neighbours wrap: with 5 icons and the cursor on 0, start is 4 and end is 1, so start can
    // exceed end here.
    start = cur - 1 < 0 ? n - 1 : cur - 1;
    end = cur + 1 >= n ? 0 : cur + 1;

    CListNode* node = clist_nth(head, start);
    // With two icons and the cursor on 0 the walk visits 1, 0, 1, showing the other icon on both
    // sides.
    for (int i = 0; i < 3 && node; i++, node = node->next) {
        bool current = (start + i) % n == cur;
        // A single icon is drawn once, in the middle.
        if (n == 1 && i != 1) continue;
        IconItem* item = static_cast<IconItem*>(node->element);
        if (!item) continue;
        SDL_Rect cell = {(Sint16)(kCellX + kCellW * i), (Sint16)kListY, kCellW, kCellH};
        SDL_Surface* icon = item->icon(current);
        SDL_Surface* plate = item->plate(current);
        int labelY = 179;
        if (plate) {
            blitCentred(plate, surface, cell);
            // The label sits 5 pixels under the plate, so a 100 pixel plate puts it at kListY + 18
            // + 100 + 5; without a plate it stays at 179.
            labelY = kListY + (kCellH - plate->h) / 2 + plate->h + 5;
        }
        if (icon) blitCentred(icon, surface, cell);
        SDL_Rect labelBox = {cell.x, (Sint16)labelY, kCellW, kLabelH};
        bool bold = current && fontBold;
        drawText(surface, bold ? fontBold : fontRegular, labelBox, item->text(),
                 bold ? colorIconListSel : colorIconList, ALIGN_CENTER, false);
    }

    if (skinDotSelect && skinDotUnselect) {
        int u = skinDotUnselect->w;
        // The last dot has no gap after it: 5 dots of 6 pixels take 5 * 16 - 10 = 70, and half the
        // remaining width goes to the left.
        int x0 = (kScreenW - (n * (u + 10) - 10)) / 2;
        for (int i = 0; i < n; i++) {
            bool sel = i == cur;
            SDL_Rect at = {(Sint16)(x0 + i * (u + 10)), (Sint16)(sel ? kDotY : kDotY + 1), 0, 0};
            SDL_BlitSurface(sel ? skinDotSelect : skinDotUnselect, nullptr, surface, &at);
        }
    }
}

int IconMenu::dowork() {
    IconItem* item = iconAt(cur);
    if (!item) return -1;
    if (item->windowType == WT_GLOBAL_SEARCH) {
        LoadArgs args;
        clearLoadArgs(&args);
        args.type = WT_GLOBAL_SEARCH;
        args.rompath = ".";
        ImeWindow* keyboard = nullptr;
        // Every missing ROM-list database is built before the search keyboard opens.
        runUnderBusyScreen(&args, [&] {
            prepareAllRomDbs();
            // Created here but pushed after the busy screen has ended.
            keyboard = new ImeWindow(kSearchText, new GlobalSearchAction(), kSearchText);
        });
        if (!windowStack) {
            delete keyboard;
            return -1;
        }
        windowStack->emplace_back(keyboard);
        printf("search keyboard ready\n");
        return 0;
    }
    if (!windowStack) return -1;
    // Only a custom emulator's icon carries data, and it is that emulator.
    EmuInfo* emu =
        item->windowType == WT_CUSTOM_EMULATOR ? static_cast<EmuInfo*>(item->data) : nullptr;
    MenuWindow* window = item->titleId >= 0 ? new MenuWindow(item->titleId, item->windowType, emu)
                                            : new MenuWindow(item->windowType, emu);
    window->onShow();
    windowStack->emplace_back(window);
    return 0;
}
