// Text lists: the row drawer, the list that owns its rows, and the row record.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <string>
#include <vector>

#include "ui/list_menu.h"

class Action;

// One text row. Other row records (the settings pages' rows) may derive from it.
class ListItem {
  public:
    ListItem(const char* name, SDL_Surface* icon, Action* action, bool ownsAction);
    // Deletes the action when the row owns it.
    virtual ~ListItem();
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;

    std::string name;
    Action* theaction;
    bool ownsAction;
    bool favourite = false;
    bool removed = false;
    SDL_Surface* icon;  // borrowed from the skin; drawn when row numbers are off
    bool twoLine = false;
    std::string subText;    // second line of a two-line row
    std::string searchKey;  // initials of name, one byte per code point
    std::string rawName;    // the name as stored in the list's database
    std::string fileKey;    // initials of rawName
};

// A list that draws rows of text: the page kept around the selection, the selection bar, row
// numbers, icons, the favourite mark, cut names, two-line rows and highlighted search matches.
class TextMenuDrawer : public ListMenu {
  public:
    static constexpr int kNameBufSize = 64;
    // Names longer than this many bytes are cut to kCutWidth display columns.
    static constexpr size_t kLongName = 24;
    static constexpr int kCutWidth = 21;

    TextMenuDrawer(bool noSelectionBg, int rowsPerPage);
    ~TextMenuDrawer() override;

    int dowork() override;
    void draw(SDL_Surface* surface) override;
    void reloadTheme() override;

    // Draws a four-digit row number centred in box, from the skin's digit strip when it is
    // loaded; returns the width used.
    static int drawRowNumber(int number, const SDL_Rect& box, SDL_Surface* surface, TTF_Font* font);
    // Draws text with the part whose initials match searchText in the highlight colour.
    void drawHighlightedName(SDL_Surface* surface, TTF_Font* font, SDL_Rect box, const char* text,
                             SDL_Color color, int align, bool shadow, const char* searchText,
                             const char* initials, const char* fileKey, const char* rawName);
    void setRowIcon(const char* file);
    void freeSelectionBg(bool really);
    void setRowHeight(int height) { rowHeight = height; }
    void setShowRowNumbers(bool show) { showRowNumbers = show; }
    void setColors(SDL_Color normal, SDL_Color selected);
    int rowsShown() const { return rowsPerPage; }

  protected:
    // getItem as a text row.
    ListItem* itemAt(int index) { return static_cast<ListItem*>(getItem(index)); }
    void keepPageAroundSelection();
    void drawRow(SDL_Surface* surface, int index, int row, TTF_Font* font, int fontHeight);
    // A long one-line name, cut to the display width; a match in the part cut off is not shown.
    void drawCutName(SDL_Surface* surface, TTF_Font* font, SDL_Rect box, const ListItem& item,
                     const char* initials, SDL_Color colour, bool shadow);

    SDL_Surface* selectionBg = nullptr;
    SDL_Surface* favouriteIcon = nullptr;
    SDL_Surface* rowIcon = nullptr;
    int rowHeight;
    bool showRowNumbers = true;
    char nameBuf[kNameBufSize];
    std::string pieceText;
    SDL_Color textColor;
    SDL_Color selTextColor;
    bool shadowSelected = true;
    int rowsPerPage;
    std::string themeDir;
};

// A text list that owns its rows, in display order.
class TextMenu : public TextMenuDrawer {
  public:
    TextMenu(bool noSelectionBg, int rowsPerPage);
    ~TextMenu() override;

    void* getItem(int index) override;
    int count() override { return (int)mItems.size(); }
    void clear() override { freeListItem(); }
    // Deletes every row.
    virtual void freeListItem();

    // The list takes ownership.
    void addItem(ListItem* item);
    // Returns 0 and leaves item to the caller when a row of the same name (byte for byte) is
    // there already; otherwise appends it and returns 1.
    int addUniqueItem(ListItem* item);
    // Inserts before the first row for which compare(item, row) is 0 or less, else appends.
    void insertItemSorted(ListItem* item, int (*compare)(ListItem* newItem, ListItem* existing));
    void removeItemAt(int index);
    std::vector<ListItem*>* items() { return &mItems; }

  protected:
    std::vector<ListItem*> mItems;
};

// Cuts the UTF-8 name in buf (size bytes) after the character with which its display width
// (ASCII 1, any other character 1.5) reaches maxWidth, and appends "...". The result always ends
// on a character boundary and is NUL-terminated within size, even when buf was not. Returns 0.
int truncateUtf8(char* buf, int size, int maxWidth);

// Blits the selection image at the list's left edge, centred on the row at y of height rowH, cut
// to the list's size; the pages with rows of their own draw their bar with it.
void drawSelectionImage(SDL_Surface* surface, SDL_Surface* image, const SDL_Rect& list, int y,
                        int rowH);
