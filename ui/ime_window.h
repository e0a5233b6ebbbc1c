// The on-screen keyboard: a 10x5 grid of keys under an input field, with a search key that runs an
// action with the typed text.
#pragma once
#include <SDL/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/window.h"

class Action;

enum ImeKeyId {
    IME_KEY_SHIFT = 0,
    IME_KEY_CLEAR = 39,
    IME_KEY_SPACE = 44,
    IME_KEY_DELETE = 49,
    IME_KEY_SEARCH = 50,
};

struct ImeKey {
    int id;
    SDL_Rect rect;
    std::string label;
    std::string shiftedLabel;  // shown while shift is on
    SDL_Surface* focusedBg;    // the three surfaces are borrowed from the window
    SDL_Surface* normalBg;
    SDL_Surface* icon;
};

class ImeWindow : public QuorixWindow {
  public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = 5;
    static constexpr int kTextSize = 128;  // the text keeps its NUL, so 127 bytes at most

    // Takes ownership of action (which may be null).
    ImeWindow(int titleId, Action* action, int searchLabelId);
    ~ImeWindow() override;

    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onHide() override {}
    void onShow() override {}
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}
    // The focused key's label, or the name of its icon.
    std::string focusText() const override;

    // handleInput for one code already read.
    int handleCode(int code);

    int focus() const { return mFocus; }
    int focusedId() const { return mKeys[mFocus].id; }
    const char* text() const { return mText; }
    int textLength() const { return mTextLength; }
    bool shifted() const { return mShifted != 0; }
    const std::vector<ImeKey>& keys() const { return mKeys; }
    Action* action() const { return mAction.get(); }
    // Focuses the key with an id; false when there is none.
    bool focusKey(int id);

  private:
    void buildKeys();
    ImeKey initKey(int id, int row, int column);
    void drawKeys(SDL_Surface* target);
    std::vector<int> collectRowKeys() const;
    std::vector<int> collectColumnKeys(bool up) const;
    void moveFocusHorizontal(bool left);
    void moveFocusVertical(bool up);
    void append(char c);
    int indexOfId(int id) const;

    SDL_Surface* mKeyFocusedBg;
    SDL_Surface* mKeyNormalBg;
    SDL_Surface* mSearchFocusedBg;
    SDL_Surface* mSearchNormalBg;
    SDL_Surface* mShiftIcon;
    SDL_Surface* mSpaceIcon;
    SDL_Surface* mDeleteIcon;
    SDL_Surface* mClearIcon;
    SDL_Surface* mInputBg;
    int mFocus = 0;
    char mText[kTextSize];
    int mTextLength = 0;
    std::vector<ImeKey> mKeys;
    int mShifted = 0;
    std::unique_ptr<Action> mAction;
    const char* mSearchLabel;
};

// The grid id of the key in a column and row of the grid.
int imeKeyGrid(int row, int column);
