/*
 * Checks a paged text menu in three parts: its rows and their actions, the cutting of UTF-8 names,
 * and its drawing. The row tests use TextMenu itself, with an action that records its calls and
 * its destruction. The drawing tests use a small list whose rows may be null, draw it on the
 * shared back surface and judge the pixels, either against text drawn separately or by where ink
 * of a given colour lies. Tests that draw several cases clear that surface before each one.
 */
#include "ui/text_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/skin_fixture.h"
#include "ui/action.h"
#include "ui/draw.h"
#include "ui/lang.h"

namespace {

// An action that records what it was asked and whether it still exists.
struct ProbeAction : Action {
    // The flag lives outside the action, so a test can read it after the action is gone. A null
    // pointer means that nobody wants to know.
    ProbeAction(int result, bool* alive) : Action(5), result(result), alive(alive) {
        if (alive) *alive = true;
    }
    ~ProbeAction() override {
        if (alive) *alive = false;
    }
    int dowork(const std::string& name) override {
        names.push_back(name);
        return result;
    }
    int result;
    bool* alive;
    std::vector<std::string> names;
};

// A bare row without an action. It belongs to the caller until a list accepts it.
ListItem* row(const char* name) {
    return new ListItem(name, nullptr, nullptr, false);
}

// Copies the names in list order, so order and content can be compared in one step.
std::vector<std::string> names(TextMenu& list) {
    std::vector<std::string> out;
    for (ListItem* item : *list.items()) out.push_back(item->name);
    return out;
}

// ---- rows and their actions

TEST(TextMenu, RowsOwnTheirActionOnlyWhenTheySaySo) {
    // The last argument of ListItem says whether the row owns its action. Both flags are read
    // after the list's scope ends: the owned action must be gone, while the borrowed one still
    // exists and is deleted by the test.
    bool owned = false, borrowed = false;
    ProbeAction* kept = new ProbeAction(1, &borrowed);
    {
        TextMenu list(true, 5);
        list.addItem(new ListItem("a", nullptr, new ProbeAction(1, &owned), true));
        list.addItem(new ListItem("b", nullptr, kept, false));
        EXPECT_TRUE(owned);
    }
    EXPECT_FALSE(owned);
    EXPECT_TRUE(borrowed);
    delete kept;
}

TEST(TextMenu, DoworkRunsTheSelectedRowsActionWithItsName) {
    // Results of 0 and above come through unchanged, a negative one such as -7 becomes -1, and a
    // row without an action gives -1 too.
    const struct {
        bool hasAction;
        int actionResult, expected;
    } cases[] = {{true, 3, 3}, {true, 0, 0}, {true, -7, -1}, {false, 0, -1}};
    for (const auto& c : cases) {
        TextMenu list(true, 5);
        ProbeAction* action = c.hasAction ? new ProbeAction(c.actionResult, nullptr) : nullptr;
        list.addItem(row("first"));
        list.addItem(new ListItem("Super Mario", nullptr, action, true));
        // Moves the selection from "first" to the second row, so running the wrong row's action
        // would show.
        list.next();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.expected, list.dowork());
        std::string out = testing::internal::GetCapturedStdout();
        // The list owns the action and still exists here, so its record can be read. A row without
        // an action must not print anything either.
        if (action) {
            EXPECT_EQ((std::vector<std::string>{"Super Mario"}), action->names);
            EXPECT_NE(std::string::npos, out.find("Super Mario dowork "));
        } else {
            EXPECT_EQ("", out);
        }
    }
}

TEST(TextMenu, AnEmptyListHasNoItemToRun) {
    TextMenu list(true, 5);
    // Stepping back in an empty list must not wrap to a made-up index; the selection becomes -1,
    // and getItem and dowork both cope with that.
    list.prev();
    EXPECT_EQ(-1, list.currentIndex());
    EXPECT_EQ(nullptr, list.getItem(-1));
    EXPECT_EQ(-1, list.dowork());
}

TEST(TextMenu, AddUniqueGetAndRemove) {
    TextMenu list(true, 5);
    EXPECT_EQ(1, list.addUniqueItem(row("Contra")));
    // A refused row is not taken over: addUniqueItem returns 0 and the caller still has to delete
    // it. Names are compared with their case, so "contra" is a new row.
    ListItem* twin = row("Contra");
    EXPECT_EQ(0, list.addUniqueItem(twin));
    delete twin;
    EXPECT_EQ(1, list.addUniqueItem(row("contra")));
    EXPECT_EQ((std::vector<std::string>{"Contra", "contra"}), names(list));
    EXPECT_EQ(nullptr, list.getItem(-1));
    EXPECT_EQ(nullptr, list.getItem(2));
    // An index of 2 in a list of two rows, or of -1, is out of range and leaves the list as it
    // was.
    list.removeItemAt(2);
    list.removeItemAt(-1);
    EXPECT_EQ(2, list.count());
    list.removeItemAt(0);
    EXPECT_EQ((std::vector<std::string>{"contra"}), names(list));
}

TEST(TextMenu, InsertSortedGoesBeforeTheFirstRowItDoesNotFollow) {
    TextMenu list(true, 5);
    auto byName = [](ListItem* a, ListItem* b) { return a->name.compare(b->name); };
    // The list grows as m; c m; c m x; c c m x; a c c m x. Equal names are both kept, unlike with
    // addUniqueItem.
    for (const char* n : {"m", "c", "x", "c", "a"}) list.insertItemSorted(row(n), byName);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "c", "m", "x"}), names(list));
}

TEST(TextMenu, ClearRunsTheSubclassesFreeListItem) {
    struct OwnRows : TextMenu {
        OwnRows() : TextMenu(true, 5) {}
        // By the time the base destructor runs, a virtual call no longer reaches this override, so
        // the subclass frees its rows in its own destructor. The test has already cleared the list
        // then, so freeing has to work on an empty one.
        ~OwnRows() override { OwnRows::freeListItem(); }
        void freeListItem() override {
            freed++;
            TextMenu::freeListItem();
        }
        int freed = 0;
    } list;
    list.addItem(row("a"));
    list.clear();
    // Shows that clear goes through the virtual function: a direct call of the base version would
    // leave the counter at 0.
    EXPECT_EQ(1, list.freed);
    EXPECT_EQ(0, list.count());
}

// ---- cutting names

TEST(TruncateUtf8, CutsAfterTheCharacterThatReachesTheWidth) {
    const std::string han = "\xe4\xb8\xad";        // a three-byte character
    const std::string emoji = "\xf0\x9f\x98\x80";  // a four-byte one
    std::string fourteenHan, fifteenHan, manyEmoji;
    for (int i = 0; i < 14; i++) fourteenHan += han;
    fifteenHan = fourteenHan + han;
    for (int i = 0; i < 20; i++) manyEmoji += emoji;
    std::string fourteenEmoji;
    for (int i = 0; i < 14; i++) fourteenEmoji += emoji;
    // The results fit a weight of 1 for an ASCII character and 1.5 for a multi-byte one, against a
    // width of 21. Fourteen such characters give 14 x 1.5 = 21 and reach it. After "ab", twelve
    // give 2 + 18 = 20, which is not enough, and the thirteenth gives 21.5. Twenty ASCII letters
    // stay below the width and are left alone.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {std::string(25, 'a'), std::string(21, 'a') + "..."},
        {std::string(20, 'a'), std::string(20, 'a')},
        {fifteenHan, fourteenHan + "..."},
        {"ab" + fifteenHan, "ab" + fourteenHan.substr(0, 13 * 3) + "..."},
        {manyEmoji, fourteenEmoji + "..."},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buf[64] = {};
        // Copies at most 63 bytes into a zeroed buffer, so it stays terminated. The 80 bytes of
        // twenty emoji are cut inside the sixteenth, after 15 x 4 = 60 bytes, which is still
        // beyond the fourteen that are kept.
        strncpy(buf, c.name.c_str(), sizeof buf - 1);
        EXPECT_EQ(0, truncateUtf8(buf, sizeof buf, 21));
        EXPECT_EQ(c.expected, std::string(buf)) << c.name;
    }
}

TEST(TruncateUtf8, AlwaysEndsTerminatedOnACharacterBoundary) {
    // Each buffer holds 8 bytes without a terminator. Eight letters lose the last one to it, and
    // the two bytes left of a third character are dropped whole. At width 5 the result would need
    // 5 + 3 + 1 = 9 bytes, so one letter goes; at width 4 it needs exactly 8.
    const struct {
        const char* what;
        std::string bytes;  // the whole buffer, not terminated
        int maxWidth;
        std::string expected;
    } cases[] = {
        {"ASCII filling the buffer", std::string(8, 'a'), 21, std::string(7, 'a')},
        {"a character split by the end", "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8", 21,
         "\xe4\xb8\xad\xe4\xb8\xad"},
        {"dots that would not fit step back a character", std::string(8, 'a'), 5, "aaaa..."},
        {"dots that fit exactly", std::string(8, 'a'), 4, "aaaa..."},
        {"a short width", std::string(8, 'a'), 2, "aa..."},
    };
    for (const auto& c : cases) {
        char buf[9];
        memcpy(buf, c.bytes.data(), 8);
        buf[8] = '#';  // a guard byte beyond the buffer
        truncateUtf8(buf, 8, c.maxWidth);
        // strnlen stops at the buffer's end, so the check itself does not run past it if the
        // terminator is missing. A length below 8 then proves that there is one.
        EXPECT_EQ(c.expected, std::string(buf, strnlen(buf, 8))) << c.what;
        EXPECT_LT(strnlen(buf, 8), 8u) << c.what;
        EXPECT_EQ('#', buf[8]) << c.what;
    }
}

// ---- drawing

// A list whose rows may be missing, as a database-backed list's are before they are loaded.
class SparseList : public TextMenuDrawer {
  public:
    // Pages hold five rows. The argument says that the list has no selection bar, which most
    // drawing tests want, so that a row shows its text alone.
    SparseList(bool noSelectionBg = true) : TextMenuDrawer(noSelectionBg, 5) {}
    ~SparseList() override {
        for (ListItem* item : rows) delete item;
    }
    // Null means either an index out of range or a row that has not been loaded; count includes
    // the latter.
    void* getItem(int index) override {
        return index >= 0 && index < (int)rows.size() ? rows[index] : nullptr;
    }
    int count() override { return (int)rows.size(); }
    // Sets the selection without touching the page; the next draw has to bring the page along.
    void select(int index) { cur = index; }
    void setSearch(const char* text) { mSearch = text; }
    // Returns the new row so that a test can fill in its other fields, or null for a row that is
    // not loaded, which must not be dereferenced.
    ListItem* add(const char* name) {
        rows.push_back(name ? row(name) : nullptr);
        return rows.back();
    }
    std::vector<ListItem*> rows;
};

class TextMenuDrawing : public SkinFixture {
  protected:
    // Where a one-line row's text starts without row numbers, and its top.
    static constexpr int kTextX = 10;
    // Centres one line of text in the row: the space left over by the font height is split evenly
    // above and below.
    int textY(int row) const {
        return kListY + row * kRowH + (kRowH - TTF_FontHeight(fontRegular)) / 2;
    }
    SDL_Rect textBox(int row) const {
        return {(Sint16)kTextX, (Sint16)textY(row), 300, (Uint16)kRowH};
    }
    SDL_Rect rowArea(int row) const {
        return {0, (Sint16)(kListY + row * kRowH), (Uint16)kScreenW, (Uint16)kRowH};
    }
    // Measures with the same font the list uses, so expected positions follow whatever font is
    // installed. An empty string counts as width 0 without asking SDL_ttf.
    int textWidth(const std::string& s) const {
        int w = 0, h = 0;
        if (!s.empty()) TTF_SizeUTF8(fontRegular, s.c_str(), &w, &h);
        return w;
    }
    // The row drawn as text alone, the way the list should have drawn it.
    bool rowShowsText(int row, const std::string& text, SDL_Color color) {
        // Draws the text on a blank surface and compares the whole row strip pixel by pixel, so
        // stray ink anywhere in the row fails as well as wrong text. It suits rows without a
        // number, bar or icon.
        SDL_Surface* expected = blankSurface32();
        drawText(expected, fontRegular, textBox(row), text.c_str(), color, ALIGN_TOP_LEFT, false);
        bool same = sameArea(backSurface, expected, rowArea(row));
        SDL_FreeSurface(expected);
        return same;
    }
};

TEST_F(TextMenuDrawing, ThePageFollowsTheSelection) {
    // With five rows to a page, five steps down select row 5 and move the page by just one, to
    // 1..5. One step up from row 0 wraps to row 19 and shows 15..19, and a step down from there
    // returns to 0..4. Three rows give a short page, 0..2.
    const struct {
        int count;
        std::vector<int> moves;  // +1 next, -1 prev, each followed by a draw
        int start, end;
    } cases[] = {
        {20, {}, 0, 4}, {20, {1, 1, 1, 1, 1}, 1, 5}, {20, {-1}, 15, 19},
        {3, {}, 0, 2},  {20, {-1, 1}, 0, 4},
    };
    for (const auto& c : cases) {
        SparseList list;
        for (int i = 0; i < c.count; i++) list.add("row");
        list.draw(backSurface);
        for (int m : c.moves) {
            m > 0 ? list.next() : list.prev();
            list.draw(backSurface);
        }
        EXPECT_EQ(c.start, list.pageStart()) << c.count << " rows, " << c.moves.size() << " moves";
        EXPECT_EQ(c.end, list.pageEnd()) << c.count << " rows, " << c.moves.size() << " moves";
    }
}

TEST_F(TextMenuDrawing, ARestoredPageLongerThanAPageIsCutToOne) {
    SparseList list;
    for (int i = 0; i < 20; i++) list.add("row");
    // Selection 7 with a page of 0..9, which is ten rows. The draw cuts it to five and keeps the
    // selection in view as the last row, so the page becomes 3..7.
    list.restorePos(7, 0, 9);
    list.draw(backSurface);
    EXPECT_EQ(3, list.pageStart());
    EXPECT_EQ(7, list.pageEnd());
    // Nothing below the list area.
    EXPECT_TRUE(inkSpan(backSurface, Ink::Text, 0, kHintBarY, kScreenW, kScreenH).empty());
}

TEST_F(TextMenuDrawing, AnEmptyListDrawsNothing) {
    SparseList list;
    list.draw(backSurface);
    SDL_Surface* blank = blankSurface32();
    // Compares the complete screen, so a stray bar, number or message for an empty list would be
    // noticed.
    EXPECT_TRUE(sameArea(backSurface, blank, {0, 0, kScreenW, kScreenH}));
    SDL_FreeSurface(blank);
}

TEST_F(TextMenuDrawing, RowsNotLoadedYetSayLoading) {
    SparseList list;
    list.setShowRowNumbers(false);
    list.add("Contra");
    // Counts as a row but getItem returns null for it, so the list must print language string 76
    // instead of reading a name.
    list.add(nullptr);
    list.draw(backSurface);
    EXPECT_TRUE(rowShowsText(1, getLangString(76), kText));
    EXPECT_STREQ("Loading", getLangString(76));
}

TEST_F(TextMenuDrawing, LongNamesAreCutAtACharacterAndTerminated) {
    std::string han = "\xe9\xad\x82";  // one three-byte character
    std::string longHan;
    for (int i = 0; i < 30; i++) longHan += han;  // 90 bytes: beyond the 64-byte buffer
    std::string fourteen;
    for (int i = 0; i < 14; i++) fourteen += han;
    // A name of 24 letters stays whole, as its cut form would be just as long: 21 letters and
    // three dots. From 25 on it is cut. The 30 three-byte characters end as 14 x 3 + 3 = 45 bytes,
    // well inside the buffer.
    const struct {
        std::string name, shown;
    } cases[] = {
        {std::string(24, 'b'), std::string(24, 'b')},
        {std::string(25, 'b'), std::string(21, 'b') + "..."},
        {std::string(100, 'c'), std::string(21, 'c') + "..."},
        {longHan, fourteen + "..."},
    };
    for (const auto& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        SparseList list;
        list.setShowRowNumbers(false);
        list.add(c.name.c_str());
        list.add("other");
        // Selects the second row, so the row under test is drawn as an unselected one.
        list.select(1);
        list.draw(backSurface);
        EXPECT_TRUE(rowShowsText(0, c.shown, kText)) << c.name;
    }
}

TEST_F(TextMenuDrawing, SearchMatchesAreHighlightedByTheirInitials) {
    // A match in the initials is carried over to the name one character per letter. "gz" in "sgz"
    // skips one character of 3 bytes and covers two, or 6 bytes. "l 2" in "hdl 2" skips 6 bytes
    // and covers 3 + 1 + 1 = 5. "SH" also finds "sh", so case does not matter. "ef" sits at
    // letters 4 and 5 of its initials, past the two-letter name, so nothing is lit.
    const struct {
        const char* name;
        const char* initials;
        const char* search;
        size_t before, match;  // bytes of the name before and inside the highlight
    } cases[] = {
        {"\xe6\xb0\xb4\xe6\xb5\x92\xe4\xbc\xa0", "shz", "SH", 0, 6},
        {"\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97", "sgz", "gz", 3, 6},
        {"Contra", "", "ntr", 2, 3},
        {"\xe9\xad\x82\xe6\x96\x97\xe7\xbd\x97 2", "hdl 2", "l 2", 6, 5},
        {"Contra", "", "xyz", 0, 0},
        // Long names are cut; a match in the part still shown is highlighted there.
        {"xyaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "xy", 0, 2},
        {"\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97"
         "\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97"
         "\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97\xe4\xb8\x89\xe5\x9b\xbd\xe5\xbf\x97",
         "sgzsgzsgzsgzsgzsgz", "ZS", 6, 6},
        // Initials longer than the name must not carry the highlight past its end.
        {"ab", "abcdef", "ef", 0, 0},
    };
    for (const auto& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        SparseList list;
        list.setShowRowNumbers(false);
        list.setSearch(c.search);
        list.add(c.name)->searchKey = c.initials;
        list.add("zzz");
        list.select(1);
        list.draw(backSurface);
        std::string name = c.name;
        // The highlight's expected left and right ends, measured from the parts of the name before
        // and inside the match.
        int from = kTextX + textWidth(name.substr(0, c.before));
        int to = from + textWidth(name.substr(c.before, c.match));
        InkSpan lit = inkSpan(backSurface, Ink::Highlight, 0, kListY, kScreenW, kListY + kRowH);
        InkSpan plain = inkSpan(backSurface, Ink::Text, 0, kListY, kScreenW, kListY + kRowH);
        // Without a match the row must equal the plainly drawn name, pixel for pixel.
        if (c.match == 0) {
            EXPECT_TRUE(lit.empty()) << c.search;
            EXPECT_TRUE(rowShowsText(0, name, kText)) << c.search;
            continue;
        }
        ASSERT_FALSE(lit.empty()) << c.search;
        // The ink may stick out of the measured span by one pixel and fall short of it by up to
        // three, because glyphs do not fill their full advance width.
        EXPECT_GE(lit.left, from - 1) << c.search;
        EXPECT_LE(lit.right, to + 1) << c.search;
        EXPECT_LE(lit.left, from + 3) << c.search;
        EXPECT_GE(lit.right, to - 3) << c.search;
        // Plain ink must be there exactly when part of the name lies outside the match; for a
        // match in the middle or at the end, it has to begin left of the highlight.
        bool textAround = c.before > 0 || c.before + c.match < name.size();
        EXPECT_EQ(textAround, !plain.empty()) << c.search;
        if (c.before > 0) {
            EXPECT_LT(plain.left, from) << c.search;
        }
    }
}

TEST_F(TextMenuDrawing, HighlightedNamesKeepTheirAlignment) {
    // A highlighted name is drawn in parts, so aligning each part by itself would tear it apart.
    // The name drawn in one piece gives the position that the parts have to keep together.
    const SDL_Rect box = {20, 100, 280, 40};
    const std::string text = "abcdef";
    for (int align :
         {ALIGN_TOP_LEFT, ALIGN_CENTER, ALIGN_TOP_RIGHT, ALIGN_LEFT_MIDDLE, ALIGN_RIGHT_MIDDLE}) {
        // Where the whole name lies when drawn plainly with this alignment.
        SDL_Surface* plain = blankSurface32();
        drawText(plain, fontRegular, box, text.c_str(), kText, align, false);
        InkSpan whole = inkSpan(plain, Ink::Text, 0, 0, kScreenW, kScreenH);
        SDL_FreeSurface(plain);
        ASSERT_FALSE(whole.empty()) << align;

        SDL_FillRect(backSurface, nullptr, 0);
        SparseList list;
        list.drawHighlightedName(backSurface, fontRegular, box, text.c_str(), kText, align, false,
                                 "cd", text.c_str(), "", "");
        // "cd" is lit and "ab" and "ef" stay plain. The plain ink therefore reaches from the left
        // end of the whole name to its right end.
        InkSpan lit = inkSpan(backSurface, Ink::Highlight, 0, 0, kScreenW, kScreenH);
        InkSpan rest = inkSpan(backSurface, Ink::Text, 0, 0, kScreenW, kScreenH);
        ASSERT_FALSE(lit.empty()) << align;
        ASSERT_FALSE(rest.empty()) << align;
        EXPECT_NEAR(whole.left, rest.left, 3) << align;
        EXPECT_NEAR(whole.right, rest.right, 3) << align;
        EXPECT_NEAR(whole.top, lit.top, 1) << align;
        // The pen position is taken as one pixel left of the first ink; the lit part must then lie
        // between the widths of "ab" and "abcd" from there.
        const int origin = whole.left - 1;
        EXPECT_NEAR(origin + textWidth("ab"), lit.left, 3) << align;
        EXPECT_NEAR(origin + textWidth("abcd"), lit.right, 3) << align;
    }
}

TEST_F(TextMenuDrawing, AMatchInTheRawNameIsShownBesideTheTitle) {
    SparseList list;
    list.setShowRowNumbers(false);
    list.setSearch("ym");
    ListItem* item = list.add("Title");
    // The search text is absent from the title and its key and is found in fileKey, the initials
    // of the raw name. This alone makes the row show the raw name after "Title(".
    item->searchKey = "Title";
    item->rawName = "\xe5\x8e\x9f\xe5\x90\x8d";  // two characters, initials "ym"
    item->fileKey = "ym";
    list.add("zzz");
    list.select(1);
    list.draw(backSurface);
    InkSpan lit = inkSpan(backSurface, Ink::Highlight, 0, kListY, kScreenW, kListY + kRowH);
    ASSERT_FALSE(lit.empty());
    // The highlight has to start behind the bracket and end with the raw name, so neither the
    // title nor the brackets are lit.
    EXPECT_GE(lit.left, kTextX + textWidth("Title(") - 1);
    EXPECT_LE(lit.right, kTextX + textWidth("Title(" + item->rawName) + 1);
}

TEST_F(TextMenuDrawing, AMatchInTheCutOffPartIsNotHighlighted) {
    SparseList list;
    list.setShowRowNumbers(false);
    list.setSearch("xy");
    // The match begins at letter 26, but the row shows 21 letters and the dots. The highlight must
    // not slip onto the dots or beyond them, so the row has to look like a plain cut name.
    std::string name = std::string(26, 'a') + "xy";
    list.add(name.c_str());
    list.add("zzz");
    list.select(1);
    list.draw(backSurface);
    EXPECT_TRUE(rowShowsText(0, std::string(21, 'a') + "...", kText));
}

TEST_F(TextMenuDrawing, TwoLineRowsShowTheSecondLineInTheSubtextColour) {
    SparseList list;
    list.setShowRowNumbers(false);
    // Thirty letters are more than a one-line row would show, so the last check below can tell
    // whether the name was cut.
    std::string longName = std::string(30, 'w');
    ListItem* item = list.add(longName.c_str());
    item->twoLine = true;
    item->subText = "GBA";
    list.add("zzz");
    list.select(1);
    list.draw(backSurface);
    const int fh = TTF_FontHeight(fontRegular);
    const int top = kListY;
    InkSpan name = inkSpan(backSurface, Ink::Text, 0, top, kScreenW, top + kRowH);
    // Searches 20 pixels beyond the row's lower edge, so a second line that reaches past it is
    // still found.
    InkSpan sub = inkSpan(backSurface, Ink::Subtext, 0, top, kScreenW, top + kRowH + 20);
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(sub.empty());
    // The name begins within the first line's height, and the second line's ink at most 10 pixels
    // above that line's end.
    EXPECT_LT(name.top, top + fh);
    EXPECT_GE(sub.top, top + fh - 10);
    // Two-line names are not cut.
    EXPECT_GT(name.right, kTextX + textWidth(std::string(21, 'w') + "...") + 2);
}

TEST_F(TextMenuDrawing, SelectionBarFavouriteMarkAndIcons) {
    writeSkinImage("skin/list-selected-bg.png", 320, 28, 255, 0, 0);
    writeSkinImage("skin/start-icon.png", 12, 12, 0, 0, 255);
    // Zero masks let SDL choose the pixel format, so the fill colour has to go through SDL_MapRGB.
    // Yellow stands apart from the red bar and the blue mark.
    SDL_Surface* gameIcon = SDL_CreateRGBSurface(0, 16, 16, 32, 0, 0, 0, 0);
    SDL_FillRect(gameIcon, nullptr, SDL_MapRGB(gameIcon->format, 255, 255, 0));
    SparseList list(false);
    list.setShowRowNumbers(false);
    list.add("one")->favourite = true;
    list.add("two")->icon = gameIcon;
    list.add("three");
    list.select(2);
    list.draw(backSurface);
    Uint8 r, g, b;
    // The bar (28 high in a 32-pixel row) is centred on the selected row only.
    const int barRowTop = kListY + 2 * kRowH;
    pixelAt(backSurface, 300, barRowTop + 2, &r, &g, &b);
    EXPECT_EQ(255, r);
    pixelAt(backSurface, 300, barRowTop + 1, &r, &g, &b);
    EXPECT_EQ(0, r);
    pixelAt(backSurface, 300, kListY + 16, &r, &g, &b);
    EXPECT_EQ(0, r);
    // The favourite mark sits at the right end of its row.
    pixelAt(backSurface, kScreenW - 10 - 6, kListY + 16, &r, &g, &b);
    EXPECT_EQ(255, b);
    // The same spot one row lower stays empty, since that row is not a favourite.
    pixelAt(backSurface, kScreenW - 10 - 6, kListY + kRowH + 16, &r, &g, &b);
    EXPECT_EQ(0, b);
    // The row's icon sits where the text would start; the text moves right of it.
    pixelAt(backSurface, kTextX + 8, kListY + kRowH + 16, &r, &g, &b);
    EXPECT_EQ(255, r);
    EXPECT_EQ(255, g);
    InkSpan text = inkSpan(backSurface, Ink::Text, 0, kListY + kRowH, kScreenW, kListY + 2 * kRowH);
    // The icon is 16 wide and followed by a gap of 5, so the text starts at about 10 + 16 + 5 =
    // 31, with one pixel of tolerance.
    EXPECT_GE(text.left, kTextX + 16 + 5 - 1);
    // The row only points at its icon; the surface remains the test's to free.
    SDL_FreeSurface(gameIcon);
}

TEST_F(TextMenuDrawing, TheRowIconMarksTheSelectedRowAndMovesEveryRowsText) {
    writeSkinImage("skin/arrow.png", 10, 10, 255, 255, 255);
    SparseList list;
    list.setShowRowNumbers(false);
    list.setRowIcon("skin/arrow.png");
    list.add("one");
    list.add("two");
    list.select(1);
    list.draw(backSurface);
    Uint8 r, g, b;
    // The 10-pixel arrow starts at x = 8, so this is its middle. The same place in the unselected
    // row has to be black.
    pixelAt(backSurface, 8 + 5, kListY + kRowH + 16, &r, &g, &b);
    EXPECT_EQ(255, r);
    EXPECT_EQ(255, b);
    pixelAt(backSurface, 8 + 5, kListY + 16, &r, &g, &b);
    EXPECT_EQ(0, r + g + b);
    // Both rows keep room for the arrow, though one shows it, so names do not jump as the
    // selection moves: 10 + 10 + 2 = 22, less one pixel of tolerance.
    for (int row = 0; row < 2; row++) {
        InkSpan text = inkSpan(backSurface, Ink::Text, 0, kListY + row * kRowH, kScreenW,
                               kListY + (row + 1) * kRowH);
        EXPECT_GE(text.left, kTextX + 10 + 2 - 1) << row;
    }
}

TEST_F(TextMenuDrawing, AThemeChangeReloadsTheImagesTheListHas) {
    writeSkinImage("skin/start-icon.png", 12, 12, 0, 0, 255);
    writeSkinImage("skin/list-selected-bg.png", 320, 32, 0, 0, 200);
    // One list has a selection bar and the other does not. Reloading must renew the first one's
    // bar without giving the second a bar it was made without.
    SparseList withBar(false), withoutBar(true);
    for (SparseList* list : {&withBar, &withoutBar}) {
        list->setShowRowNumbers(false);
        list->add("one")->favourite = true;
    }
    // The theme folder is a heap string, so the old one is freed and the new one allocated with
    // strdup.
    free(currentThemeDir);
    currentThemeDir = strdup("/mnt/SDCARD/Themes/other/");
    // The same file names in other colours: the mark turns from blue to red and the bar from blue
    // to green, so an image kept from the old theme shows at once.
    writeSkinImage("skin/start-icon.png", 12, 12, 255, 0, 0);
    writeSkinImage("skin/list-selected-bg.png", 320, 32, 0, 200, 0);
    const struct {
        SparseList* list;
        Uint8 barGreen;  // the selection bar of the new theme, or none
    } cases[] = {{&withBar, 200}, {&withoutBar, 0}};
    for (const auto& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        c.list->reloadTheme();
        c.list->draw(backSurface);
        Uint8 r, g, b;
        pixelAt(backSurface, kScreenW - 10 - 6, kListY + 16, &r, &g, &b);
        EXPECT_EQ(255, r);
        EXPECT_EQ(0, b);
        pixelAt(backSurface, 200, kListY + 2, &r, &g, &b);
        EXPECT_EQ(c.barGreen, g);
    }
}

// The plate is grey; digit v of the strip is the 9-pixel column block of red 20 + 20v.
class RowNumberDrawing : public TextMenuDrawing {
  protected:
    static constexpr int kPlateW = 44;

    void SetUp() override {
        TextMenuDrawing::SetUp();
        writeSkinImage("skin/num-bg.png", kPlateW, 20, 90, 90, 90);
        // Builds a strip of ten blocks, 90 x 14 pixels in RGB, whose red value tells the digit: 20
        // for 0, 160 for 7, 200 for 9. Both files have to exist before loadSkin reads them into
        // the global skin surfaces.
        std::vector<unsigned char> strip;
        for (int y = 0; y < 14; y++)
            for (int x = 0; x < 90; x++)
                strip.insert(strip.end(), {(Uint8)(20 + 20 * (x / 9)), 0, 0});
        ASSERT_TRUE(writePng(skinFile("skin/list-num.png"), 90, 14, 3, strip.data()));
        skinNumBg = loadSkin("skin/num-bg.png");
        skinListNum = loadSkin("skin/list-num.png");
        ASSERT_NE(nullptr, skinListNum);
    }

    // The four digits drawn in a 54 x 32 number box at (x, y), read back from their red; '?' for
    // a pixel that is no digit of the strip. Digits start (54 - 44) / 2 + (44 - 40) / 2 = 7
    // pixels into the box, 10 apart.
    static std::string digitsAt(int x, int y) {
        std::string digits;
        for (int p = 0; p < 4; p++) {
            Uint8 r, g, b;
            // Samples each digit at its middle column, 4 of 9, and at half the box height.
            pixelAt(backSurface, x + 7 + 10 * p + 4, y + 16, &r, &g, &b);
            const int v = (r - 20) / 20;
            // A red of 160 gives (160 - 20) / 20 = 7. The plate's grey of 90 is no multiple of 20
            // above 20 and has green in it, so a missing digit reads as "?".
            digits += r >= 20 && (r - 20) % 20 == 0 && v <= 9 && g == 0 ? (char)('0' + v) : '?';
        }
        return digits;
    }
};

TEST_F(RowNumberDrawing, NumbersFromTheDigitStrip) {
    // Four places are shown in every case: small numbers are filled up with zeros, 12345 is held
    // at 9999 and -3 at 0000.
    const struct {
        int number;
        const char* digits;
    } cases[] = {{7, "0007"}, {1, "0001"}, {9999, "9999"}, {12345, "9999"}, {-3, "0000"}};
    SparseList list;
    for (const auto& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        SDL_Rect box = {8, 100, 54, 32};
        // The return value is the width of the plate, 44, not that of the 54-pixel box.
        EXPECT_EQ(kPlateW, list.drawRowNumber(c.number, box, backSurface, fontRegular));
        EXPECT_EQ(c.digits, digitsAt(box.x, box.y)) << c.number;
    }
}

TEST_F(RowNumberDrawing, RowsAreNumberedFromOneWhereverThePageStarts) {
    writeSkinImage("skin/arrow.png", 10, 10, 255, 255, 255);
    // Numbers follow the row's index in the list, not its place on the page. Selecting row 10 of
    // 12 puts rows 6..10 on the page, which read 0007 to 0011.
    const struct {
        bool rowIcon;
        int selected;
        int numberX;  // left of the number box
        std::vector<std::string> shown;
    } cases[] = {
        {false, 0, 8, {"0001", "0002", "0003", "0004", "0005"}},
        {false, 10, 8, {"0007", "0008", "0009", "0010", "0011"}},
        // The row icon moves every row's number right by its width and 2.
        {true, 10, 8 + 10 + 2, {"0007", "0008", "0009", "0010", "0011"}},
    };
    for (const auto& c : cases) {
        SDL_FillRect(backSurface, nullptr, 0);
        SparseList list;
        // Without the arrow the number box starts at 8; with it, at 8 + 10 + 2 = 20.
        if (c.rowIcon) list.setRowIcon("skin/arrow.png");
        for (int i = 0; i < 12; i++) list.add("row");
        list.select(c.selected);
        list.draw(backSurface);
        std::vector<std::string> shown;
        for (int row = 0; row < 5; row++)
            shown.push_back(digitsAt(c.numberX, kListY + row * kRowH));
        EXPECT_EQ(c.shown, shown) << "selected " << c.selected << (c.rowIcon ? ", row icon" : "");
    }
}

TEST_F(TextMenuDrawing, RowNumbersAsTextWithoutTheStripMoveTheName) {
    SparseList list;
    list.add("name");
    list.draw(backSurface);
    // This fixture loads no digit strip, so the number is drawn as text. Its yellow belongs to
    // none of the named ink colours and is therefore found as Other.
    Ink numberInk = Ink::Other;  // yellow
    InkSpan number = inkSpan(backSurface, numberInk, 8, kListY, 62, kListY + kRowH);
    EXPECT_FALSE(number.empty());
    InkSpan name = inkSpan(backSurface, Ink::Text, 0, kListY, kScreenW, kListY + kRowH);
    // The number box runs from 8 to 8 + 54 = 62, and the name must start at least 2 pixels after
    // it.
    EXPECT_GE(name.left, 64);
}

}  // namespace
