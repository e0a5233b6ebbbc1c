// The root of every list widget: selection, visible page, search text, rectangle, cursor moves
// with wrap-around and paging, and the acceleration of held keys.
#pragma once
#include <SDL/SDL.h>

#include <functional>
#include <string>
#include <vector>

enum ListMode {
    LIST_MODE = 0,      // rows move with UP and DOWN; LEFT and RIGHT go to the hosting window
    CAROUSEL_MODE = 1,  // items move with LEFT and RIGHT; UP, DOWN and paging do nothing
};

// Codes a list's key handler returns to its hosting window besides the window results.
enum ListKeyResult {
    LIST_NOTHING = -1,
    LIST_BACK = 1,
    LIST_LEFT = 5,
    LIST_RIGHT = 6,
    LIST_MENU = 11,
    LIST_LOAD_THUMB = 26,
};

class ListMenu {
  public:
    static constexpr int kPageStep = 5;
    // A repeat run longer than this many codes moves a page per event.
    static constexpr size_t kFastRepeatRun = 25;
    // Keys further apart than this (unsigned milliseconds) start a new run.
    static constexpr unsigned kRepeatGapMs = 199;

    explicit ListMenu(int mode);
    virtual ~ListMenu();

    // Restores a saved selection and page; values outside the list are ignored.
    virtual void restorePos(int cur, int start, int end);
    // Reads one code with waitKeyEvent (blocking) and acts on it (handleKeyCode).
    virtual int handleKey();
    // Activates the selected item; returns a window result code.
    virtual int dowork() = 0;
    // The item record at index (a ListItem for text lists), or null.
    virtual void* getItem(int index) = 0;
    virtual const char* getImagePath(int index) { return nullptr; }
    virtual void draw(SDL_Surface* surface) = 0;
    virtual int count() = 0;
    virtual int next();
    virtual int prev();
    // Called every frame so that a list can reload its images after a theme change.
    virtual void reloadTheme() {}
    virtual void clear() {}
    virtual int search(const char* text) { return 0; }
    virtual int pageUp();
    virtual int pageDown();

    // The key handling of handleKey for one code already read: records the key history, moves
    // the selection and returns the code for the hosting window.
    int handleKeyCode(int code);

    void setRect(const SDL_Rect& r) { mRect = r; }
    SDL_Rect* rect() { return &mRect; }
    int currentIndex() const { return cur; }
    int pageStart() const { return start; }
    int pageEnd() const { return end; }
    std::string searchString() const { return mSearch; }
    int listMode() const { return mode; }

    void trackKeyRepeat(int code);
    bool isFastRepeat() const { return keyHistory.size() > kFastRepeatRun; }

    // The clock of the key history; getTickMs unless replaced.
    void setClock(std::function<int()> clock);

  protected:
    // The rows a list that loads its rows by pages asks for once restorePos has run: the restored
    // page (maxRows from its start when it has no end), at most maxRows rows, moved to start at a
    // cursor above it or to end at one below it. Reads only what restorePos accepted, so nothing
    // overflows.
    void restoredRows(int maxRows, int* first, int* count) const;

    unsigned char mode;
    int cur = 0;
    int start = 0;
    int end = 0;
    std::string mSearch;  // the search text the list was opened with
    SDL_Rect mRect = {0, 0, 0, 0};
    int lastKeyTime = 0;
    std::vector<int> keyHistory;  // the current run of one repeated key
    std::function<int()> mClock;
};
