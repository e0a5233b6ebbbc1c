/*
 * Draws a scrolling list one page at a time and keeps its rows. The page runs from start to end,
 * both inclusive, and cur is the selected row; draw first moves the page so that it contains cur,
 * then paints each row. A row's name goes straight to drawHighlightedName or, when long, through
 * drawCutName, which shortens it and trims its initials to match. TextMenu owns its ListItem
 * objects and deletes them on removal or destruction. The bar and favourite images come from the
 * current theme, and reloadTheme has to be called for a theme change to reach them.
 */
#include "ui/text_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/utf8.h"
#include "ui/action.h"
#include "ui/draw.h"
#include "ui/lang.h"
#include "ui/skin.h"

namespace {

constexpr int kLoadingText = 76;
const char* const kSelectionBgFile = "skin/list-selected-bg.png";
const char* const kFavouriteFile = "skin/start-icon.png";

// UTF-8 bytes after the first have the form 10xxxxxx.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The work of truncateUtf8; returns where the dots went, or -1 when the name was left whole.
int cutToWidth(char* buf, int size, int maxWidth) {
    // Width is counted in halves, 2 for an ASCII byte and 3 for any other character. With maxWidth
    // 10 the scan stops after ten letters (20 halves) or seven wider characters (21), and the dots
    // go there if the buffer has room.
    if (!buf || size < 1) return -1;
    int len = (int)strnlen(buf, size);
    bool terminated = len < size;
    if (!terminated) len = size - 1;  // room for the terminator
    int halves = 0;                   // display width in half columns
    int i = 0;
    while (i < len && halves / 2 < maxWidth) {
        if ((unsigned char)buf[i] < 0x80) {
            halves += 2;
            i++;
            continue;
        }
        // Finds the end of the whole character, so that a cut does not fall inside one.
        int j = i + 1;
        while (j < len && isContinuation(buf[j])) j++;
        // A sequence that runs into the end of an unterminated buffer may have lost bytes.
        if (j == len && !terminated) break;
        halves += 3;
        i = j;
    }
    if (halves / 2 < maxWidth) {
        len = i;  // i stops short of len only before a broken last character
        buf[len] = '\0';
        return -1;
    }
    // The dots and the terminator must fit: step back over whole characters until they do.
    while (i > 0 && i + 3 > size - 1) {
        // With size 8 and i 6, the text, three dots and the terminator would need 10 bytes;
        // stepping back to 4 puts the dots at 4 to 6 and the terminator at 7.
        i--;
        while (i > 0 && isContinuation(buf[i])) i--;
    }
    // A tiny buffer gets fewer dots: size 3 ends at i 0 with two.
    int dots = std::min(3, size - 1 - i);
    memset(buf + i, '.', dots);
    memset(buf + i + dots, 0, size - i - dots);
    return i;
}

int codePointsIn(const char* text, size_t bytes) {
    const char* p = text;
    const char* end = text + bytes;
    int n = 0;
    while (p < end) {
        utf8Next(&p, end);
        n++;
    }
    return n;
}

SDL_Surface* loadListImage(const char* file) {
    return loadSkinImage(currentThemeDir, kDefaultThemeDir, file);
}

void blitAt(SDL_Surface* image, SDL_Surface* surface, int x, int y) {
    SDL_Rect at = {(Sint16)x, (Sint16)y, 0, 0};
    SDL_BlitSurface(image, nullptr, surface, &at);
}

void freeImage(SDL_Surface*& image) {
    if (image) SDL_FreeSurface(image);
    image = nullptr;
}

}  // namespace

void drawSelectionImage(SDL_Surface* surface, SDL_Surface* image, const SDL_Rect& list, int y,
                        int rowH) {
    if (!surface || !image) return;
    SDL_Rect part = {0, 0, (Uint16)std::min<int>(image->w, list.w),
                     (Uint16)std::min<int>(image->h, list.h)};
    // A picture taller than the row sticks out evenly: row height 24 and image height 30 give y -
    // 3.
    SDL_Rect at = {list.x, (Sint16)(y + (rowH - image->h) / 2), 0, 0};
    SDL_BlitSurface(image, &part, surface, &at);
}

int truncateUtf8(char* buf, int size, int maxWidth) {
    cutToWidth(buf, size, maxWidth);
    return 0;
}

// ---- ListItem

ListItem::ListItem(const char* name, SDL_Surface* icon, Action* action, bool ownsAction)
    : name(name ? name : ""), theaction(action), ownsAction(ownsAction), icon(icon) {}

ListItem::~ListItem() {
    // The icon is left alone, so rows may share one surface, which must outlive the rows that draw
    // it.
    if (theaction && ownsAction) delete theaction;
}

// ---- TextMenuDrawer

TextMenuDrawer::TextMenuDrawer(bool noSelectionBg, int rowsPerPage)
    : ListMenu(LIST_MODE),
      rowHeight(kRowH),
      textColor(colorList),
      selTextColor(colorListSel),
      rowsPerPage(rowsPerPage < 1 ? 1 : rowsPerPage),
      themeDir(currentThemeDir ? currentThemeDir : "") {
    mRect = {0, kListY, kScreenW, kListH};
    memset(nameBuf, 0, sizeof nameBuf);
    favouriteIcon = loadListImage(kFavouriteFile);
    // A null selectionBg later means no bar, to drawRow and reloadTheme alike.
    if (!noSelectionBg) selectionBg = loadListImage(kSelectionBgFile);
}

TextMenuDrawer::~TextMenuDrawer() {
    freeImage(selectionBg);
    freeImage(favouriteIcon);
    freeImage(rowIcon);
}

int TextMenuDrawer::dowork() {
    ListItem* item = itemAt(cur);
    // A missing row, a row without an action and a negative result from the action are all
    // reported as -1.
    if (!item || !item->theaction) return -1;
    printf("%s dowork %p\n", item->name.c_str(), (void*)item);
    int result = item->theaction->dowork(item->name);
    return result >= 0 ? result : -1;
}

void TextMenuDrawer::reloadTheme() {
    const char* now = currentThemeDir ? currentThemeDir : "";
    // The folder is kept as a copied string and compared by text, so another path written into the
    // same buffer is noticed too.
    if (themeDir == now) return;
    // Reloaded only if present: a menu made without a bar, or whose bar was freed, stays without
    // one.
    if (selectionBg) {
        freeImage(selectionBg);
        selectionBg = loadListImage(kSelectionBgFile);
    }
    freeImage(favouriteIcon);
    favouriteIcon = loadListImage(kFavouriteFile);
    themeDir = now;
}

void TextMenuDrawer::setRowIcon(const char* file) {
    freeImage(rowIcon);
    rowIcon = loadListImage(file);
}

void TextMenuDrawer::freeSelectionBg(bool really) {
    if (really) freeImage(selectionBg);
}

void TextMenuDrawer::setColors(SDL_Color normal, SDL_Color selected) {
    textColor = normal;
    selTextColor = selected;
}

void TextMenuDrawer::keepPageAroundSelection() {
    int n = count();
    // 0, 0 stands for a page not set yet; with 8 rows per page it becomes 0 to 7.
    if (start == 0 && end == 0) end = rowsPerPage - 1;
    if (cur < start) {
        start = cur;
        end = start + rowsPerPage - 1;
    }
    // Scrolls by just enough: page 0 to 7 with cur 8 becomes 1 to 8.
    if (cur > end) {
        end = cur;
        start = end - rowsPerPage + 1;
    }
    if (start < 0) start = 0;
    // A short list ends the page early: 5 rows give end 4.
    if (end >= n - 1) end = n - 1;
    // A restored page may be longer than a page: it would draw over the hint bar.
    if (end - start + 1 > rowsPerPage) {
        // With 8 rows per page, a restored 0 to 15 becomes 0 to 7 for cur 3, but 5 to 12 for cur
        // 12, so the selection stays visible.
        if (cur - start < rowsPerPage) {
            end = start + rowsPerPage - 1;
        } else {
            end = cur;
            start = cur - rowsPerPage + 1;
        }
    }
}

void TextMenuDrawer::draw(SDL_Surface* surface) {
    if (!surface || count() < 1) return;
    keepPageAroundSelection();
    TTF_Font* font = fontRegular;
    int fontHeight = font ? TTF_FontHeight(font) : 0;
    for (int i = start, row = 0; i <= end; i++, row++) drawRow(surface, i, row, font, fontHeight);
    if (font) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
}

void TextMenuDrawer::drawRow(SDL_Surface* surface, int index, int row, TTF_Font* font,
                             int fontHeight) {
    ListItem* item = itemAt(index);
    const int x = mRect.x;
    const int y = mRect.y + row * rowHeight;
    const int width = mRect.w;
    const bool selected = index == cur;
    const SDL_Color colour = selected ? selTextColor : textColor;
    const bool shadow = shadowSelected && selected;
    // Room for the row icon is kept on every row though only the selected one draws it, so names
    // do not shift as the selection moves.
    const int rowIconW = rowIcon ? rowIcon->w + 2 : 0;

    if (selected && selectionBg) {
        SDL_Rect part = {0, 0, (Uint16)width, (Uint16)rowHeight};
        // A bar taller than the row starts at the row's top and is cut to its height by part.
        int barY = rowHeight > selectionBg->h ? y + (rowHeight - selectionBg->h) / 2 : y;
        SDL_Rect at = {(Sint16)x, (Sint16)barY, 0, 0};
        SDL_BlitSurface(selectionBg, &part, surface, &at);
    }
    if (rowIcon && selected) blitAt(rowIcon, surface, x + 8, y + (rowHeight - rowIcon->h) / 2);
    int tx = x + 10;
    if (showRowNumbers) {
        // The number takes x + 8 to x + 62 and the name starts at x + 64, both moved right by the
        // row icon.
        SDL_Rect numberBox = {(Sint16)(x + 8 + rowIconW), (Sint16)y, 54, (Uint16)rowHeight};
        drawRowNumber(index + 1, numberBox, surface, font);
        tx = x + 64;
    }
    tx += rowIconW;
    SDL_Rect box = {(Sint16)tx, (Sint16)(y + (rowHeight - fontHeight) / 2), (Uint16)(width - 20),
                    (Uint16)rowHeight};
    if (!item) {
        drawText(surface, font, box, getLangString(kLoadingText), colour, ALIGN_TOP_LEFT, shadow);
        return;
    }
    if (item->icon && !showRowNumbers) {
        blitAt(item->icon, surface, tx, y + (rowHeight - item->icon->h) / 2);
        box.x = (Sint16)(tx + item->icon->w + 5);
        // The 25 is 10 pixels in front of the icon, 5 behind it and 10 at the right edge; max
        // keeps a wide icon from wrapping the unsigned width.
        box.w = (Uint16)std::max(0, width - item->icon->w - 25);
    }
    const char* initials = item->searchKey.empty() ? item->name.c_str() : item->searchKey.c_str();
    const char* search = mSearch.c_str();
    // Tested before the length, so long two-line names are not cut. The second line starts 10
    // pixels inside the first: with font height 20, at y + 10.
    if (item->twoLine) {
        box.y = (Sint16)y;
        box.h = (Uint16)fontHeight;
        drawHighlightedName(surface, font, box, item->name.c_str(), colour, ALIGN_TOP_LEFT, shadow,
                            search, initials, item->fileKey.c_str(), item->rawName.c_str());
        box.y = (Sint16)(y + fontHeight - 10);
        drawText(surface, font, box, item->subText.c_str(), selected ? colour : colorSubtext,
                 ALIGN_TOP_LEFT, shadow);
    } else if (item->name.size() <= kLongName) {
        drawHighlightedName(surface, font, box, item->name.c_str(), colour, ALIGN_TOP_LEFT, shadow,
                            search, initials, item->fileKey.c_str(), item->rawName.c_str());
    } else {
        drawCutName(surface, font, box, *item, initials, colour, shadow);
    }
    if (favouriteIcon && item->favourite)
        blitAt(favouriteIcon, surface, x + width - favouriteIcon->w - 10,
               y + (rowHeight - favouriteIcon->h) / 2);
}

void TextMenuDrawer::drawCutName(SDL_Surface* surface, TTF_Font* font, SDL_Rect box,
                                 const ListItem& item, const char* initials, SDL_Color colour,
                                 bool shadow) {
    size_t copied = utf8CutBytes(item.name.c_str(), sizeof nameBuf - 1);
    memcpy(nameBuf, item.name.data(), copied);
    memset(nameBuf + copied, 0, sizeof nameBuf - copied);
    const int kept = cutToWidth(nameBuf, sizeof nameBuf, kCutWidth);
    // Only the initials of what is still shown may be highlighted; the dots have none.
    std::string shownInitials = initials;
    if (kept >= 0) {
        // Initials are matched one per character: if 12 characters remain before the dots, at most
        // 12 initials do.
        size_t shown = (size_t)codePointsIn(nameBuf, kept);
        shownInitials.resize(std::min(shownInitials.size(), shown));
    }
    const char* search = mSearch.c_str();
    const char* matchStart;
    int matchLength;
    // True when the match lies in the part cut away. drawHighlightedName would find none in the
    // shown text and could append the raw name in brackets instead, so the cut name is drawn
    // plain.
    const bool matchCutOff =
        *search && kept >= 0 &&
        findPinyinMatch(item.name.c_str(), initials, search, &matchStart, &matchLength) == 0 &&
        findPinyinMatch(nameBuf, shownInitials.c_str(), search, &matchStart, &matchLength) != 0;
    if (matchCutOff) {
        drawText(surface, font, box, nameBuf, colour, ALIGN_TOP_LEFT, shadow);
        return;
    }
    drawHighlightedName(surface, font, box, nameBuf, colour, ALIGN_TOP_LEFT, shadow, search,
                        shownInitials.c_str(), item.fileKey.c_str(), item.rawName.c_str());
}

int TextMenuDrawer::drawRowNumber(int number, const SDL_Rect& box, SDL_Surface* surface,
                                  TTF_Font* font) {
    char digits[16];
    // The clamp guarantees four digits, which the loop below reads one by one.
    snprintf(digits, sizeof digits, "%04d", std::max(0, std::min(number, 9999)));
    if (!skinNumBg || !skinListNum) {
        return drawText(surface, font, box, digits, colorRowNumber, ALIGN_CENTER, false);
    }
    const int plateW = skinNumBg->w;
    blitAt(skinNumBg, surface, box.x + (box.w - plateW) / 2, box.y + (box.h - skinNumBg->h) / 2);
    const int digitW = skinListNum->w / 10;
    // Box 54, plate 50 and digits 9 wide give 2 for the plate plus 5 inside it, so the digits
    // start at 7.
    const int offset = (box.w - plateW) / 2 + ((plateW - 4 * (digitW + 1)) >> 1);
    for (int p = 0; p < 4; p++) {
        int value = digits[p] - '0';
        // Multiplying before dividing avoids drift: in a strip 95 wide, digit 9 starts at 85, not
        // 81.
        SDL_Rect src = {(Sint16)(value * skinListNum->w / 10), 0, 9, (Uint16)skinListNum->h};
        SDL_Rect at = {(Sint16)(box.x + offset + (digitW + 1) * p),
                       (Sint16)(box.y + (box.h - skinListNum->h) / 2), 0, 0};
        SDL_BlitSurface(skinListNum, &src, surface, &at);
    }
    return plateW;
}

void TextMenuDrawer::drawHighlightedName(SDL_Surface* surface, TTF_Font* font, SDL_Rect box,
                                         const char* text, SDL_Color color, int align, bool shadow,
                                         const char* searchText, const char* initials,
                                         const char* fileKey, const char* rawName) {
    if (!text) return;
    if (!searchText || !*searchText || !font) {
        drawText(surface, font, box, text, color, align, shadow);
        return;
    }
    std::string shown = text;
    const char* matchStart = nullptr;
    int matchLength = 0;
    size_t offset = 0;
    if (initials && findPinyinMatch(text, initials, searchText, &matchStart, &matchLength) == 0) {
        offset = (size_t)(matchStart - text);
    } else if (rawName && fileKey &&
               findPinyinMatch(rawName, fileKey, searchText, &matchStart, &matchLength) == 0) {
        // The file key holds the initials of the raw name: highlight inside the raw name.
        shown = shown + "(" + rawName + ")";
        // The 1 skips the bracket: a 5-byte text and a match at byte 2 of rawName give 8.
        offset = strlen(text) + 1 + (size_t)(matchStart - rawName);
    } else {
        drawText(surface, font, box, text, color, align, shadow);
        return;
    }
    // Initials that do not belong to the text must not move the highlight past its end.
    offset = std::min(offset, shown.size());
    size_t length = std::min((size_t)std::max(matchLength, 0), shown.size() - offset);
    struct Piece {
        size_t from, bytes;
        SDL_Color color;
    };
    const Piece pieces[3] = {{0, offset, color},
                             {offset, length, colorHighlight},
                             {offset + length, shown.size() - offset - length, color}};
    auto drawPiece = [&](const Piece& piece, int pieceAlign) {
        if (piece.bytes == 0) return 0;
        pieceText.assign(shown, piece.from, piece.bytes);
        return drawText(surface, font, box, pieceText.c_str(), piece.color, pieceAlign, shadow);
    };
    if (align == ALIGN_TOP_RIGHT || align == ALIGN_RIGHT_MIDDLE) {
        // Right-aligned pieces go last to first: each drawn width comes off the box, so the next
        // piece ends where the former began.
        for (int p = 2; p >= 0; p--)
            box.w = (Uint16)std::max(0, box.w - drawPiece(pieces[p], align));
        return;
    }
    int pieceAlign = align;
    if (align != ALIGN_TOP_LEFT && align != ALIGN_LEFT_MIDDLE) {
        int w = 0, h = 0;
        // Centring needs the width of the whole text: 120 in a box of 200 starts 40 in, and the
        // pieces then follow from the left.
        TTF_SizeUTF8(font, shown.c_str(), &w, &h);
        box.x = (Sint16)(box.x + ((int)box.w - w) / 2);
        pieceAlign = ALIGN_LEFT_MIDDLE;
    }
    for (const Piece& piece : pieces) box.x = (Sint16)(box.x + drawPiece(piece, pieceAlign));
}

// ---- TextMenu

TextMenu::TextMenu(bool noSelectionBg, int rowsPerPage)
    : TextMenuDrawer(noSelectionBg, rowsPerPage) {}

TextMenu::~TextMenu() {
    // Named with its class, as a virtual call inside a destructor would not reach a derived
    // override anyway.
    TextMenu::freeListItem();
}

void TextMenu::freeListItem() {
    printf("TextMenu::freeListItem\n");
    for (ListItem* item : mItems) delete item;
    mItems.clear();
}

// Returns a ListItem that the menu still owns, or null outside the list.
void* TextMenu::getItem(int index) {
    if (index < 0 || index >= (int)mItems.size()) return nullptr;
    return mItems[index];
}

void TextMenu::addItem(ListItem* item) {
    if (item) mItems.push_back(item);
}

// On 0 because of an equal name the item was not taken, and the caller still has to free it.
int TextMenu::addUniqueItem(ListItem* item) {
    if (!item) return 0;
    for (ListItem* existing : mItems)
        if (existing->name == item->name) return 0;
    mItems.push_back(item);
    return 1;
}

// Expects the rows sorted by compare already. The new item goes before the first row for which
// compare gives 0 or less, so an equal newcomer stands ahead of the older one.
void TextMenu::insertItemSorted(ListItem* item,
                                int (*compare)(ListItem* newItem, ListItem* existing)) {
    if (!item) return;
    auto at = std::find_if(mItems.begin(), mItems.end(),
                           [&](ListItem* existing) { return compare(item, existing) <= 0; });
    mItems.insert(at, item);
}

void TextMenu::removeItemAt(int index) {
    if (index < 0 || index >= (int)mItems.size()) return;
    delete mItems[index];
    // Later rows move down by one; cur, start and end are not adjusted here.
    mItems.erase(mItems.begin() + index);
}
