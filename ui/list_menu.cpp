#include "ui/list_menu.h"

#include <cstdint>

#include "runtime/clock.h"
#include "ui/keys.h"

namespace {

using Step = int (ListMenu::*)();
constexpr int kStepResult = 1000;  // the code is what the step returned

// What a code does in each mode (indexed by the list's mode) and what it returns.
struct KeyRule {
    int code;
    Step step[2];   // list mode, carousel mode; null: nothing moves
    Step fastStep;  // list mode while a held key repeats fast; null: as step
    int result[2];  // list mode, carousel mode
};

const KeyRule kKeyRules[] = {
    {key_a, {&ListMenu::dowork, &ListMenu::dowork}, nullptr, {kStepResult, kStepResult}},
    {key_b, {nullptr, nullptr}, nullptr, {LIST_BACK, LIST_BACK}},
    {key_up, {&ListMenu::prev, nullptr}, &ListMenu::pageUp, {LIST_NOTHING, LIST_NOTHING}},
    {key_down, {&ListMenu::next, nullptr}, &ListMenu::pageDown, {LIST_NOTHING, LIST_NOTHING}},
    {key_left, {nullptr, &ListMenu::prev}, nullptr, {LIST_LEFT, LIST_NOTHING}},
    {key_right, {nullptr, &ListMenu::next}, nullptr, {LIST_RIGHT, LIST_NOTHING}},
    {key_nenu_key, {nullptr, nullptr}, nullptr, {LIST_MENU, LIST_MENU}},
    {key_hotkey1, {&ListMenu::pageUp, nullptr}, nullptr, {LIST_NOTHING, LIST_NOTHING}},
    {key_hotkey2, {&ListMenu::pageDown, nullptr}, nullptr, {LIST_NOTHING, LIST_NOTHING}},
    {event_loadthumb, {nullptr, nullptr}, nullptr, {LIST_LOAD_THUMB, LIST_LOAD_THUMB}},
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

void ListMenu::restoredRows(int maxRows, int* first, int* count) const {
    int from = start > 0 ? start : 0;
    int rows = end != 0 && end >= from ? end - from + 1 : maxRows;
    if (rows > maxRows) rows = maxRows;
    // A page that misses the cursor moves to it as the text drawer moves it: starting at a cursor
    // above it, ending at one below it.
    if (cur >= 0 && cur < from) {
        from = cur;
        rows = maxRows;
    } else if (cur >= 0 && cur - from >= rows) {
        from = cur > maxRows - 1 ? cur - (maxRows - 1) : 0;
        rows = cur - from + 1;
    }
    *first = from;
    *count = rows;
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
    const int m = mode == CAROUSEL_MODE ? 1 : 0;
    for (const KeyRule& rule : kKeyRules) {
        if (rule.code != code) continue;
        Step step = rule.step[m];
        if (m == LIST_MODE && rule.fastStep && isFastRepeat()) step = rule.fastStep;
        const int stepped = step ? (this->*step)() : LIST_NOTHING;
        return rule.result[m] == kStepResult ? stepped : rule.result[m];
    }
    return LIST_NOTHING;
}
