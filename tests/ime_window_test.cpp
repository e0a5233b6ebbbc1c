/*
 * Drives the on-screen keyboard through key codes and checks its layout, focus moves, text
 * editing, search action and drawing. The fixture hands each window an action that records the
 * texts it gets and counts its own deletion, so tests can see what the search key passes on and
 * who frees the action. Most tests focus a key by id, press A and then read the text or the
 * returned code.
 */
#include "ui/ime_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/nav_fixture.h"
#include "ui/action.h"

namespace {

// Records the texts it is run with and answers a fixed result.
class RecordingAction : public Action {
  public:
    // Both pointers refer to the caller's variables, which must outlive the action. A null
    // deletion counter turns the counting off.
    RecordingAction(int result, std::vector<std::string>* runs, int* deleted)
        : mResult(result), mRuns(runs), mDeleted(deleted) {}
    ~RecordingAction() override {
        if (mDeleted) ++*mDeleted;
    }
    int dowork(const std::string& name) override {
        mRuns->push_back(name);
        return mResult;
    }

  private:
    int mResult;
    std::vector<std::string>* mRuns;
    int* mDeleted;
};

// The windows live inside the test bodies and are destroyed before these members, so an action can
// still reach them from its destructor.
class ImeWindowTest : public NavFixture {
  protected:
    std::vector<std::string> runs;
    int deleted = 0;

    // The caller owns the window and the window owns the action; the count in deleted shows when
    // that action is freed.
    ImeWindow* make(int result = -1) {
        return new ImeWindow(105, new RecordingAction(result, &runs, &deleted), 105);
    }
    // Focuses the key of a label (or id) and presses A on it.
    static void tap(ImeWindow& w, int id) {
        // Suited to keys that answer A with 0, such as characters, shift, space, delete and clear.
        // The search key returns its action's result, so tests press it by hand.
        ASSERT_TRUE(w.focusKey(id));
        EXPECT_EQ(0, w.handleCode(key_a));
    }
    // Compares the unshifted labels whatever the shift state. With shift on, "+" still finds its
    // key although tapping it types "@". Gives -1 when no key has the label.
    static int idOfLabel(const ImeWindow& w, const std::string& label) {
        for (const ImeKey& k : w.keys())
            if (k.label == label) return k.id;
        return -1;
    }
};

TEST_F(ImeWindowTest, GridPlacesEveryKeyWhereTheLayoutSays) {
    // Five rows of ten keys plus the search key make 51. A key's place follows from its index: x =
    // 12 + 30 * column and y = 64 + 28 * row, so index 44, row 4 and column 4, is at 132, 176.
    ImeWindow w(105, nullptr, 105);
    ASSERT_EQ(51u, w.keys().size());
    EXPECT_EQ(26, w.type());
    EXPECT_EQ(IME_KEY_SHIFT, w.focusedId()) << "focus starts on the shift key";
    struct Case {
        int index, id, x, y;
        const char* label;
        const char* shifted;
    };
    // Index and id differ in the last column: index 39 holds id 49 and index 49 holds id 39. Code
    // that looks up a key must not mix the two.
    for (Case c : {Case{0, 0, 12, 64, "", ""}, Case{4, 4, 132, 64, "\\", "%"},
                   Case{9, 9, 282, 64, ">", ")"}, Case{10, 10, 12, 92, "1", "1"},
                   Case{19, 19, 282, 92, "0", "0"}, Case{20, 20, 12, 120, "q", "Q"},
                   Case{39, 49, 282, 148, "", ""}, Case{44, 44, 132, 176, "", ""},
                   Case{48, 48, 252, 176, "|", "~"}, Case{49, 39, 282, 176, "", ""}}) {
        const ImeKey& k = w.keys()[c.index];
        EXPECT_EQ(c.id, k.id) << c.index;
        EXPECT_EQ(c.x, k.rect.x) << c.index;
        EXPECT_EQ(c.y, k.rect.y) << c.index;
        EXPECT_EQ(26, k.rect.w);
        EXPECT_EQ(c.label, k.label) << c.index;
        EXPECT_EQ(c.shifted, k.shiftedLabel) << c.index;
    }
    const ImeKey& search = w.keys()[50];
    EXPECT_EQ(IME_KEY_SEARCH, search.id);
    // Its right edge, 222 + 86 = 308, lines up with that of the last column, 282 + 26.
    EXPECT_EQ(222, search.rect.x);
    EXPECT_EQ(36, search.rect.y);
    EXPECT_EQ(86, search.rect.w);
    EXPECT_EQ("Search", search.label);
}

// The search key acts as the top cell of the last column: down leads to that column's first key
// and up to its last. From the other columns it is reached by going up from row 0, but going down
// from row 4 skips it and wraps straight to row 0.
TEST_F(ImeWindowTest, FocusMovesWrapAroundRowsAndColumnsThroughTheSearchKey) {
    ImeWindow w(105, nullptr, 105);
    struct Case {
        int from;
        int code;
        int to;
    };
    const int q = 20, z = 40, one = 10, gt = 9;
    for (Case c : {
             Case{IME_KEY_SHIFT, key_left, gt},               // row 0 wraps left
             Case{gt, key_right, IME_KEY_SHIFT},              // and right
             Case{IME_KEY_SEARCH, key_left, IME_KEY_SEARCH},  // alone on its row
             Case{IME_KEY_SEARCH, key_right, IME_KEY_SEARCH},
             Case{q, key_up, one},
             Case{one, key_up, IME_KEY_SHIFT},
             Case{IME_KEY_SHIFT, key_up, IME_KEY_SEARCH},  // top of any column reaches search
             Case{IME_KEY_SEARCH, key_down, gt},
             Case{IME_KEY_SEARCH, key_up, IME_KEY_CLEAR},
             Case{IME_KEY_CLEAR, key_down, IME_KEY_SEARCH},
             Case{z, key_down, IME_KEY_SHIFT},  // bottom of columns 0-8 wraps to the top
             Case{IME_KEY_DELETE, key_down, IME_KEY_CLEAR},
             Case{IME_KEY_CLEAR, key_right, z},  // row 4 wraps
             Case{38, key_right, IME_KEY_DELETE},
         }) {
        // Each case sets its own starting key, so the cases do not depend on their order.
        ASSERT_TRUE(w.focusKey(c.from));
        // A focus move returns -1, unlike the 0 for a typed key.
        EXPECT_EQ(-1, w.handleCode(c.code));
        EXPECT_EQ(c.to, w.focusedId()) << "from " << c.from << " key " << c.code;
    }
}

TEST_F(ImeWindowTest, FocusTextIsTheKeysLabelOrTheNameOfItsIcon) {
    ImeWindow w(105, nullptr, 105);
    struct Case {
        int id;
        bool shifted;
        const char* focus;
    } cases[] = {
        {IME_KEY_SHIFT, false, "shift"},
        {IME_KEY_CLEAR, false, "clear"},
        {IME_KEY_SPACE, false, "space"},
        {IME_KEY_DELETE, false, "delete"},
        {IME_KEY_SEARCH, false, "Search"},
        {42, false, "c"},
        {42, true, "C"},
        {1, true, "@"},
    };
    for (const Case& c : cases) {
        // Toggles shift only when the state differs. This moves the focus to the shift key, so the
        // key under test has to be focused afterwards.
        if (w.shifted() != c.shifted) tap(w, IME_KEY_SHIFT);
        ASSERT_TRUE(w.focusKey(c.id));
        EXPECT_EQ(c.focus, w.focusText()) << c.id;
    }
}

TEST_F(ImeWindowTest, TypingShiftDeleteAndClear) {
    std::unique_ptr<ImeWindow> w(make());
    EXPECT_EQ(0, w->handleCode(key_a)) << "first A toggles shift: the shift key is focused";
    EXPECT_TRUE(w->shifted());
    tap(*w, idOfLabel(*w, "q"));
    tap(*w, idOfLabel(*w, "q"));
    EXPECT_STREQ("QQ", w->text()) << "shift stays on after a character";
    // Shift is still on, so "+" types "@" and "|" types "~", while "5" has the same character in
    // both states.
    tap(*w, idOfLabel(*w, "+"));
    tap(*w, idOfLabel(*w, "5"));
    tap(*w, idOfLabel(*w, "|"));
    EXPECT_STREQ("QQ@5~", w->text());
    tap(*w, IME_KEY_SHIFT);
    tap(*w, idOfLabel(*w, "\\"));
    tap(*w, IME_KEY_SPACE);
    tap(*w, idOfLabel(*w, "m"));
    EXPECT_STREQ("QQ@5~\\ m", w->text());
    // Delete takes off the last character, here the "m", and leaves the space typed before it.
    tap(*w, IME_KEY_DELETE);
    EXPECT_STREQ("QQ@5~\\ ", w->text());
    EXPECT_EQ(7, w->textLength());
    tap(*w, IME_KEY_CLEAR);
    EXPECT_STREQ("", w->text());
    EXPECT_EQ(0, w->textLength());
    EXPECT_EQ(IME_KEY_CLEAR, w->focusedId()) << "clear keeps the focus";
    tap(*w, IME_KEY_DELETE);
    EXPECT_EQ(0, w->textLength()) << "delete on an empty text";
    EXPECT_FALSE(w->shifted());
    tap(*w, idOfLabel(*w, "m"));
    EXPECT_STREQ("m", w->text()) << "nothing of the cleared text comes back";
}

// The action's result of 7 cannot be confused with the 0 or -1 of other keys.
TEST_F(ImeWindowTest, TextStopsAt127BytesWhileDeleteAndSearchStillWork) {
    std::unique_ptr<ImeWindow> w(make(7));
    // Three of the 130 taps are past the limit. They are dropped but still return 0, as tap()
    // expects.
    for (int i = 0; i < 130; i++) tap(*w, idOfLabel(*w, "a"));
    EXPECT_EQ(127, w->textLength());
    tap(*w, IME_KEY_SPACE);
    EXPECT_EQ(127, w->textLength()) << "a space past the limit is dropped";
    EXPECT_EQ(std::string(127, 'a'), w->text());
    tap(*w, IME_KEY_DELETE);
    EXPECT_EQ(126, w->textLength());
    // Delete made room for one more byte, so this one fits and brings the text back to 127.
    tap(*w, idOfLabel(*w, "b"));
    ASSERT_TRUE(w->focusKey(IME_KEY_SEARCH));
    EXPECT_EQ(7, w->handleCode(key_a));
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(std::string(126, 'a') + "b", runs[0]);
}

TEST_F(ImeWindowTest, SearchKeyRunsTheActionWithTheTextAndBClosesWithIt) {
    {
        // The inner block ends the window's life before the deletion count is checked below it.
        std::unique_ptr<ImeWindow> w(make(-1));
        ASSERT_TRUE(w->focusKey(IME_KEY_SEARCH));
        EXPECT_EQ(-1, w->handleCode(key_a)) << "the action's result is the keyboard's";
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ("", runs[0]) << "an empty text still runs the action";
        tap(*w, idOfLabel(*w, "s"));
        tap(*w, idOfLabel(*w, "d"));
        ASSERT_TRUE(w->focusKey(IME_KEY_SEARCH));
        w->handleCode(key_a);
        EXPECT_EQ("sd", runs.back());
        EXPECT_EQ("sd", std::string(w->text())) << "the text stays for the way back";
        // Keys without a role here return -1, and the window stays usable.
        for (int code : {key_x, key_y, key_start, key_nenu_key, key_hotkey1, event_refresh})
            EXPECT_EQ(-1, w->handleCode(code)) << code;
        EXPECT_EQ(1, w->handleCode(key_b));
        // B only returns 1; the action is freed when the window itself is destroyed.
        EXPECT_EQ(0, deleted);
    }
    EXPECT_EQ(1, deleted) << "the keyboard deletes its action once";
    ImeWindow none(105, nullptr, 105);
    ASSERT_TRUE(none.focusKey(IME_KEY_SEARCH));
    EXPECT_EQ(0, none.handleCode(key_a)) << "without an action the search key does nothing";
}

// The same codes as in the other tests, but taken from simulated presses: right moves the focus
// from shift to key 1, whose unshifted character is "+".
TEST_F(ImeWindowTest, HandleInputReadsTheKeyReader) {
    std::unique_ptr<ImeWindow> w(make());
    press(key_right);
    EXPECT_EQ(-1, w->handleInput());
    EXPECT_EQ(1, w->focusedId());
    press(key_a);
    EXPECT_EQ(0, w->handleInput());
    EXPECT_STREQ("+", w->text());
    press(key_b);
    EXPECT_EQ(1, w->handleInput());
}

TEST_F(ImeWindowTest, DrawsKeysWithFocusAndShiftedLabels) {
    // Each picture has a colour of its own, so a single pixel tells which one was drawn. None of
    // them passes the yellow test used below to count label pixels.
    writeSkin("skin/bg-btn-n.png", 26, 26, 0, 0, 200);
    writeSkin("skin/bg-btn-f.png", 26, 26, 200, 0, 0);
    writeSkin("skin/bg-search-btn-n.png", 86, 26, 0, 90, 0);
    writeSkin("skin/bg-input.png", 206, 26, 250, 250, 250);
    writeSkin("skin/icon-shift-active-n.png", 10, 10, 0, 200, 200);
    colorList = {255, 255, 0, 0};
    std::unique_ptr<ImeWindow> w(make());
    w->draw(backSurface);
    Uint8 r, g, b;
    // One pixel inside the corner of the key at 12, 64, clear of the icon. The 10-pixel icon
    // centred in 26 pixels covers x 20-29 and y 72-81, where the next sample is taken.
    pixelAt(backSurface, 13, 65, &r, &g, &b);
    EXPECT_EQ(200, r) << "the focused shift key uses the focused background";
    pixelAt(backSurface, 25, 77, &r, &g, &b);
    EXPECT_EQ(200, g) << "its icon is centred in it";
    EXPECT_EQ(200, b);
    pixelAt(backSurface, 43, 65, &r, &g, &b);
    EXPECT_EQ(200, b) << "other keys use the normal background";
    EXPECT_EQ(0, r);
    pixelAt(backSurface, 223, 37, &r, &g, &b);
    EXPECT_EQ(90, g) << "the search key has its own background";
    pixelAt(backSurface, 14, 40, &r, &g, &b);
    EXPECT_EQ(250, r) << "the input field";

    // The "q" key shows a different glyph once shifted.
    auto labelPixels = [&](int x, int y) {
        int n = 0;
        for (int yy = y; yy < y + 26; yy++)
            for (int xx = x; xx < x + 26; xx++) {
                pixelAt(backSurface, xx, yy, &r, &g, &b);
                if (r > 150 && g > 150 && b < 100) n++;
            }
        return n;
    };
    int lower = labelPixels(12, 120);
    EXPECT_GT(lower, 0);
    w->handleCode(key_a);  // shift
    // The surface is wiped so that glyph pixels from the first drawing cannot be counted again.
    SDL_FillRect(backSurface, nullptr, 0);
    w->draw(backSurface);
    EXPECT_NE(lower, labelPixels(12, 120));

    // The typed text is drawn black inside the field.
    tap(*w, 20);
    tap(*w, 20);
    SDL_FillRect(backSurface, nullptr, 0);
    w->draw(backSurface);
    // The wiped surface is black as well, so these pixels stand for text only because the light
    // input field is painted over it first.
    int dark = 0;
    for (int y = 36; y < 62; y++)
        for (int x = 20; x < 60; x++) {
            pixelAt(backSurface, x, y, &r, &g, &b);
            if (r < 100 && g < 100 && b < 100) dark++;
        }
    EXPECT_GT(dark, 10);
}

}  // namespace
