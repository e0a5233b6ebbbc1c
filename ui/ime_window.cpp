#include "ui/ime_window.h"

#include <cstdio>
#include <cstring>

#include "ui/action.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/status_bar.h"

namespace {

constexpr int kKeySize = 26;
// The steps leave gaps of 4 and 2 pixels between keys. The bottom row ends at 64 + 4 * 28 + 26 =
// 202, where the hint bar starts, and the last column ends at 12 + 9 * 30 + 26 = 308, level with
// the search key.
constexpr int kGridX = 12, kGridY = 64;
constexpr int kStepX = 30, kStepY = 28;
const SDL_Rect kSearchRect = {222, 36, 86, 26};
const SDL_Rect kInputRect = {12, 36, 206, 26};
const SDL_Rect kTextRect = {20, 36, 206, 26};

// Keys with an icon have empty labels in the table, so no text is drawn over the icon.
enum class Icon { None, Shift, Space, Delete, Clear };

// One grid key by id: label, label while shifted, icon.
struct KeySpec {
    const char* label;
    const char* shifted;
    Icon icon;
};

// Indexed by key id, not by position on the screen, so the order of the entries must follow the
// ids.
const KeySpec kKeySpecs[50] = {
    {"", "", Icon::Shift},   {"+", "@", Icon::None}, {"-", "#", Icon::None}, {"_", "$", Icon::None},
    {"\\", "%", Icon::None}, {"/", "^", Icon::None}, {",", "&", Icon::None}, {".", "!", Icon::None},
    {"<", "(", Icon::None},  {">", ")", Icon::None},  // 0-9
    {"1", "1", Icon::None},  {"2", "2", Icon::None}, {"3", "3", Icon::None}, {"4", "4", Icon::None},
    {"5", "5", Icon::None},  {"6", "6", Icon::None}, {"7", "7", Icon::None}, {"8", "8", Icon::None},
    {"9", "9", Icon::None},  {"0", "0", Icon::None},  // 10-19
    {"q", "Q", Icon::None},  {"w", "W", Icon::None}, {"e", "E", Icon::None}, {"r", "R", Icon::None},
    {"t", "T", Icon::None},  {"y", "Y", Icon::None}, {"u", "U", Icon::None}, {"i", "I", Icon::None},
    {"o", "O", Icon::None},  {"p", "P", Icon::None},  // 20-29
    {"a", "A", Icon::None},  {"s", "S", Icon::None}, {"d", "D", Icon::None}, {"f", "F", Icon::None},
    {"g", "G", Icon::None},  {"h", "H", Icon::None}, {"j", "J", Icon::None}, {"k", "K", Icon::None},
    {"l", "L", Icon::None},  {"", "", Icon::Clear},  // 30-39
    {"z", "Z", Icon::None},  {"x", "X", Icon::None}, {"c", "C", Icon::None}, {"v", "V", Icon::None},
    {"", "", Icon::Space},   {"b", "B", Icon::None}, {"n", "N", Icon::None}, {"m", "M", Icon::None},
    {"|", "~", Icon::None},  {"", "", Icon::Delete},  // 40-49
};

}  // namespace

int imeKeyGrid(int row, int column) {
    // The last column of the two bottom rows swaps delete and clear.
    if (column == 9 && row == 3) return IME_KEY_DELETE;
    if (column == 9 && row == 4) return IME_KEY_CLEAR;
    // Row 2, column 3 gives id 23, the "r" key.
    return 10 * row + column;
}

ImeWindow::ImeWindow(int titleId, Action* action, int searchLabelId)
    : QuorixWindow(titleId, 26), mAction(action), mSearchLabel(getLangString(searchLabelId)) {
    mKeyFocusedBg = loadThemeImage("skin/bg-btn-f.png");
    mKeyNormalBg = loadThemeImage("skin/bg-btn-n.png");
    mSearchFocusedBg = loadThemeImage("skin/bg-search-btn-f.png");
    mSearchNormalBg = loadThemeImage("skin/bg-search-btn-n.png");
    mShiftIcon = loadThemeImage("skin/icon-shift-active-n.png");
    mSpaceIcon = loadThemeImage("skin/icon-space-n.png");
    mDeleteIcon = loadThemeImage("skin/icon-delete-n.png");
    mClearIcon = loadThemeImage("skin/icon-clean-n.png");
    mInputBg = loadThemeImage("skin/bg-input.png");
    // The buffer starts all zero, and append relies on that for the terminator.
    memset(mText, 0, sizeof mText);
    // Must come after the pictures are loaded, since each key copies their pointers.
    buildKeys();
}

ImeWindow::~ImeWindow() {
    // Each picture is freed once, here, although many keys point to the same one.
    for (SDL_Surface* s : {mKeyFocusedBg, mKeyNormalBg, mSearchFocusedBg, mSearchNormalBg,
                           mShiftIcon, mSpaceIcon, mDeleteIcon, mClearIcon, mInputBg})
        if (s) SDL_FreeSurface(s);
}

// The id selects label and icon, while row and column only set the place: row 2, column 3 lies at
// x 12 + 90 = 102, y 64 + 56 = 120.
ImeKey ImeWindow::initKey(int id, int row, int column) {
    const KeySpec& spec = kKeySpecs[id];
    ImeKey key;
    key.id = id;
    key.rect = {(Sint16)(kGridX + kStepX * column), (Sint16)(kGridY + kStepY * row), kKeySize,
                kKeySize};
    key.label = spec.label;
    key.shiftedLabel = spec.shifted;
    key.focusedBg = mKeyFocusedBg;
    key.normalBg = mKeyNormalBg;
    switch (spec.icon) {
        case Icon::Shift:
            key.icon = mShiftIcon;
            break;
        case Icon::Space:
            key.icon = mSpaceIcon;
            break;
        case Icon::Delete:
            key.icon = mDeleteIcon;
            break;
        case Icon::Clear:
            key.icon = mClearIcon;
            break;
        default:
            key.icon = nullptr;
    }
    return key;
}

void ImeWindow::buildKeys() {
    mKeys.clear();
    for (int r = 0; r < kRows; r++)
        for (int c = 0; c < kColumns; c++) mKeys.push_back(initKey(imeKeyGrid(r, c), r, c));
    // Added by hand and last: it has no entry in kKeySpecs, and its label is the same with and
    // without shift.
    ImeKey search;
    search.id = IME_KEY_SEARCH;
    search.rect = kSearchRect;
    search.label = mSearchLabel;
    search.shiftedLabel = mSearchLabel;
    search.focusedBg = mSearchFocusedBg;
    search.normalBg = mSearchNormalBg;
    search.icon = nullptr;
    mKeys.push_back(search);
}

int ImeWindow::indexOfId(int id) const {
    for (size_t i = 0; i < mKeys.size(); i++)
        if (mKeys[i].id == id) return (int)i;
    return -1;
}

// Leaves the focus where it was when no key has this id.
bool ImeWindow::focusKey(int id) {
    int i = indexOfId(id);
    if (i < 0) return false;
    mFocus = i;
    return true;
}

void ImeWindow::append(char c) {
    // Keeps the last byte free for the terminator; further characters are dropped. No zero is
    // written here, because the bytes past mTextLength are already zero: the constructor and the
    // clear key wipe the buffer, and delete zeroes the byte it gives up.
    if (mTextLength >= kTextSize - 1) return;
    mText[mTextLength++] = c;
}

std::string ImeWindow::focusText() const {
    const ImeKey& key = mKeys[mFocus];
    switch (key.id) {
        case IME_KEY_SHIFT:
            return "shift";
        case IME_KEY_CLEAR:
            return "clear";
        case IME_KEY_SPACE:
            return "space";
        case IME_KEY_DELETE:
            return "delete";
    }
    return mShifted ? key.shiftedLabel : key.label;
}

int ImeWindow::handleInput() {
    return handleCode(waitKeyEvent());
}

// Returns 0 after A, except that the search key returns the result of dowork when there is an
// action. B gives 1; arrows and unknown codes give -1.
int ImeWindow::handleCode(int code) {
    switch (code) {
        case key_a: {
            const ImeKey& key = mKeys[mFocus];
            switch (key.id) {
                case IME_KEY_DELETE:
                    if (mTextLength > 0) mText[--mTextLength] = 0;
                    break;
                case IME_KEY_SPACE:
                    append(' ');
                    break;
                case IME_KEY_SHIFT:
                    // Toggles between 0 and 1 and stays until pressed again; typing a letter does
                    // not reset it.
                    mShifted = 1 - mShifted;
                    break;
                case IME_KEY_CLEAR:
                    memset(mText, 0, sizeof mText);
                    mTextLength = 0;
                    break;
                case IME_KEY_SEARCH:
                    printf("ImeWindow connect %s\n", mText);
                    if (mAction) return mAction->dowork(mText);
                    break;
                default: {
                    const std::string& label = mShifted ? key.shiftedLabel : key.label;
                    // Labels of typing keys are one byte long, so the first byte is the whole
                    // character. A key with an empty label types nothing.
                    if (!label.empty()) append(label[0]);
                }
            }
            return 0;
        }
        case key_b:
            return 1;
        case key_up:
            moveFocusVertical(true);
            return -1;
        case key_down:
            moveFocusVertical(false);
            return -1;
        case key_left:
            moveFocusHorizontal(true);
            return -1;
        case key_right:
            moveFocusHorizontal(false);
            return -1;
    }
    return -1;
}

// Finds the row by equal y, in the left-to-right order in which buildKeys added the keys. The
// search key, at y 36, is alone in its row, so left and right leave the focus on it.
std::vector<int> ImeWindow::collectRowKeys() const {
    std::vector<int> row;
    for (size_t i = 0; i < mKeys.size(); i++)
        if (mKeys[i].rect.y == mKeys[mFocus].rect.y) row.push_back((int)i);
    return row;
}

// Builds the ring of ids that an up or down press walks: the column from top to bottom, then the
// search key where it can be reached. Up reaches it from any column, down only from the last one;
// elsewhere down from the bottom row wraps to the top row.
std::vector<int> ImeWindow::collectColumnKeys(bool up) const {
    int id = mKeys[mFocus].id;
    int column = kColumns - 1;  // the search key sits above the last column
    // The loop is skipped for the search key, which is not in the grid, and column keeps its
    // starting value.
    for (int c = 0; c < kColumns && id != IME_KEY_SEARCH; c++)
        for (int r = 0; r < kRows; r++)
            if (imeKeyGrid(r, c) == id) column = c;
    std::vector<int> ids;
    for (int r = 0; r < kRows; r++) ids.push_back(imeKeyGrid(r, column));
    if (column == kColumns - 1 || up) ids.push_back(IME_KEY_SEARCH);
    return ids;
}

void ImeWindow::moveFocusHorizontal(bool left) {
    std::vector<int> row = collectRowKeys();
    int n = (int)row.size();
    for (int i = 0; i < n; i++) {
        if (row[i] != mFocus) continue;
        // Adding n before the modulo keeps the index from going negative: left from position 0 of
        // 10 gives 9.
        mFocus = row[left ? (i + n - 1) % n : (i + 1) % n];
        return;
    }
}

void ImeWindow::moveFocusVertical(bool up) {
    std::vector<int> ids = collectColumnKeys(up);
    printf("vlist ");
    for (int id : ids) printf("%d ", id);
    printf("\n");
    int n = (int)ids.size();
    int id = mKeys[mFocus].id;
    for (int i = 0; i < n; i++) {
        if (ids[i] != id) continue;
        // The ring holds ids and mFocus is an index, and the two differ where delete and clear
        // swap places, hence the lookup. Up from the top row of column 3 has i = 0 and n = 6,
        // giving (0 + 6 - 1) % 6 = 5, the search key.
        int next = indexOfId(ids[up ? (i + n - 1) % n : (i + 1) % n]);
        if (next >= 0) mFocus = next;
        return;
    }
}

void ImeWindow::draw(SDL_Surface* target) {
    drawFrame(target, title(), mType);
    if (mInputBg) {
        SDL_Rect at = kInputRect;
        SDL_BlitSurface(mInputBg, nullptr, target, &at);
    }
    const SDL_Color black = {0, 0, 0, 0};
    // Typed text holds no line break, so it forms a single line centred over the full height of
    // kTextRect, 8 pixels inside the input picture.
    if (mTextLength > 0)
        drawTextLines(target, fontRegular, &kTextRect, mText, "\n", &black, ALIGN_LEFT_MIDDLE,
                      false);
    drawKeys(target);
}

void ImeWindow::drawKeys(SDL_Surface* target) {
    for (size_t i = 0; i < mKeys.size(); i++) {
        const ImeKey& key = mKeys[i];
        // The focus shows only through this choice of picture. A picture that did not load is
        // skipped, and the label or icon is still drawn.
        SDL_Surface* bg = (int)i == mFocus ? key.focusedBg : key.normalBg;
        if (bg) {
            SDL_Rect at = key.rect;
            SDL_BlitSurface(bg, nullptr, target, &at);
        }
        if (key.icon) {
            // Centres the icon in the key: one 16 wide in a key of 26 starts 5 pixels in.
            SDL_Rect at = {(Sint16)(key.rect.x + (key.rect.w - key.icon->w) / 2),
                           (Sint16)(key.rect.y + (key.rect.h - key.icon->h) / 2), 0, 0};
            SDL_BlitSurface(key.icon, nullptr, target, &at);
        }
        if (!key.label.empty())
            drawText(target, fontRegular, key.rect,
                     (mShifted ? key.shiftedLabel : key.label).c_str(), colorList, ALIGN_CENTER,
                     false);
    }
}
