#include "ui/list_menu.h"

#include <cstdint>

#include "runtime/clock.h"
#include "runtime/keys.h"

namespace {

enum class Move { None, Activate, Prev, Next, PageUp, PageDown, PrevOrPageUp, NextOrPageDown };

// What a code does in each mode (indexed by the list's mode) and what it returns.
struct KeyRule {
    int code;
    Move move[2];   // list mode, carousel mode
    int result[2];  // list mode, carousel mode
};

const KeyRule kKeyRules[] = {
    {key_a, {Move::Activate, Move::Activate}, {0, 0}},  // returns what dowork returns
    {key_b, {Move::None, Move::None}, {LIST_BACK, LIST_BACK}},
    {key_up, {Move::PrevOrPageUp, Move::None}, {LIST_NOTHING, LIST_NOTHING}},
    {key_down, {Move::NextOrPageDown, Move::None}, {LIST_NOTHING, LIST_NOTHING}},
    {key_left, {Move::None, Move::Prev}, {LIST_LEFT, LIST_NOTHING}},
    {key_right, {Move::None, Move::Next}, {LIST_RIGHT, LIST_NOTHING}},
    {key_nenu_key, {Move::None, Move::None}, {LIST_MENU, LIST_MENU}},
    {key_hotkey1, {Move::PageUp, Move::None}, {LIST_NOTHING, LIST_NOTHING}},
    {key_hotkey2, {Move::PageDown, Move::None}, {LIST_NOTHING, LIST_NOTHING}},
    {event_loadthumb, {Move::None, Move::None}, {LIST_LOAD_THUMB, LIST_LOAD_THUMB}},
};

}  // namespace

ListMenu::ListMenu(int mode) : mode((unsigned char)mode), mClock(getTickMs) {}

ListMenu::~ListMenu() {}

void ListMenu::setClock(std::function<int()> clock) {
    mClock = clock ? std::move(clock) : getTickMs;
}

void ListMenu::restorePos(int newCur, int newStart, int newEnd) {
    int n = count();
    if (newCur >= 0 && newCur < n) cur = newCur;
    if (newStart >= 0 && newStart < n && newEnd >= 0 && newEnd < n) {
        start = newStart;
        end = newEnd;
    }
}

int ListMenu::next() {
    cur = cur < count() - 1 ? cur + 1 : 0;
    return 0;
}

int ListMenu::prev() {
    cur = cur > 0 ? cur - 1 : count() - 1;
    return 0;
}

int ListMenu::pageUp() {
    cur = cur - kPageStep < 0 ? 0 : cur - kPageStep;
    return 0;
}

int ListMenu::pageDown() {
    int n = count();
    cur = cur + kPageStep >= n ? n - 1 : cur + kPageStep;
    return 0;
}

void ListMenu::trackKeyRepeat(int code) {
    int t = mClock();
    // Unsigned, so that a clock that went back also counts as a long gap.
    uint32_t gap = (uint32_t)t - (uint32_t)lastKeyTime;
    if (gap > kRepeatGapMs) {
        keyHistory.clear();
        lastKeyTime = t;
        return;
    }
    if (keyHistory.empty() || keyHistory.back() == code) {
        keyHistory.push_back(code);
        lastKeyTime = t;
    }
}

int ListMenu::handleKey() {
    return handleKeyCode(waitKeyEvent());
}

int ListMenu::handleKeyCode(int code) {
    trackKeyRepeat(code);
    int m = mode == CAROUSEL_MODE ? 1 : 0;
    for (const KeyRule& rule : kKeyRules) {
        if (rule.code != code) continue;
        switch (rule.move[m]) {
            case Move::None:
                break;
            case Move::Activate:
                return dowork();
            case Move::Prev:
                prev();
                break;
            case Move::Next:
                next();
                break;
            case Move::PageUp:
                pageUp();
                break;
            case Move::PageDown:
                pageDown();
                break;
            case Move::PrevOrPageUp:
                isFastRepeat() ? pageUp() : prev();
                break;
            case Move::NextOrPageDown:
                isFastRepeat() ? pageDown() : next();
                break;
        }
        return rule.result[m];
    }
    return LIST_NOTHING;
}
