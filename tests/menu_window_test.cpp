#include "screens/menu_window.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/catalogue.h"
#include "screens/actions.h"
#include "screens/hardware_test.h"
#include "screens/icon_menu.h"
#include "tests/nav_fixture.h"
#include "ui/action.h"
#include "ui/float_window.h"
#include "ui/text_menu.h"

// SDL 1.2 starts its timer thread before it creates the timer mutex, so the first timer callback
// locks a mutex that the thread never saw made. That race lies inside SDL; races on the data our
// code shares are still reported.
extern "C" const char* __tsan_default_suppressions() {
    // ThreadSanitizer looks this function up by its exact C name. The rule drops race reports
    // whose stack contains SDL_mutexP and leaves the others in force.
    return "race:SDL_mutexP\n";
}

namespace {

// A row action that records what the window asks of it.
class ProbeAction : public Action {
  public:
    // The flag behind deleted is optional and is written in the destructor, so it must outlive the
    // action.
    ProbeAction(bool favourite, bool* deleted = nullptr) : fav(favourite), gone(deleted) {}
    ~ProbeAction() override {
        if (gone) *gone = true;
    }
    // Runs the hook if a test has set one. This lets a test open or queue a window from within the
    // choice of a row.
    int dowork(const std::string&) override {
        if (onWork) onWork();
        return -1;
    }
    int showDetail(ListItem*, int index) override {
        detailIndex = index;
        return 0;
    }
    bool canFavourite() override { return fav; }
    bool fav;
    bool* gone;
    // Stays -1 until a detail page is asked for, and then holds the index of the row concerned.
    int detailIndex = -1;
    std::function<void()> onWork;
};

// A text list whose rows all show one picture.
class PictureList : public TextMenu {
  public:
    PictureList(int rows, std::string picture, std::string searchText = "")
        : TextMenu(false, 5), picture(std::move(picture)) {
        // Sets the search text directly, so the list looks like search results although no search
        // has run.
        mSearch = std::move(searchText);
        for (int i = 0; i < rows; i++) {
            ProbeAction* a = new ProbeAction(true);
            // The rows own these actions, as the last argument of ListItem says. The vector only
            // borrows them and must not be used once the list is gone.
            actions.push_back(a);
            addItem(new ListItem(("game " + std::to_string(i)).c_str(), nullptr, a, true));
        }
    }
    // An empty picture means no path at all, which turns the thumbnail off for tests that do not
    // need it.
    const char* getImagePath(int) override { return picture.empty() ? nullptr : picture.c_str(); }
    std::string picture;
    std::vector<ProbeAction*> actions;
};

class MenuWindowTest : public NavFixture {
  protected:
    void SetUp() override {
        NavFixture::SetUp();
        picture = root.at("/mnt/SDCARD/Imgs/FC/game.png");
        // A plain red picture of 80 by 75 pixels, so that finding red on the screen means the
        // preview was drawn there.
        writeImage(picture, 80, 75, 255, 0, 0);
    }

    // A window hosting list, on top of the stack.
    MenuWindow* host(int type, ListMenu* list, int titleId = 5) {
        // The window gets a ready list instead of building one from its type, so any type can be
        // paired with any list. It is shown before it goes on the stack.
        MenuWindow* w = new MenuWindow(titleId, type, list);
        w->onShow();
        stack.emplace_back(w);
        return w;
    }

    // Ticks until the thumbnail timer fires, then hands its event to the window.
    void loadThumbnailOf(MenuWindow* w) {
        // The first tick only starts the wait. The event comes from the timer's own thread, so the
        // helper waits up to two seconds for it before letting the window read it.
        w->tick();
        ASSERT_TRUE(w->thumbTimerRunning());
        ASSERT_TRUE(userEventQueued(event_loadthumb, 2000));
        w->handleInput();
    }

    static bool isRed(SDL_Surface* s, int x, int y) {
        Uint8 r, g, b;
        pixelAt(s, x, y, &r, &g, &b);
        // The limits are loose, so small colour changes from scaling or pixel formats do not
        // matter.
        return r > 200 && g < 50 && b < 50;
    }

    std::string picture;
};

TEST_F(MenuWindowTest, ThumbnailTimerThreadLoadsThePictureAfterTheCursorRests) {
    MenuWindow* w = host(7, new PictureList(3, picture));
    EXPECT_TRUE(w->previewEnabled());
    loadThumbnailOf(w);
    ASSERT_NE(nullptr, w->thumb());
    // The 80 by 75 picture is doubled in both directions, to 160 by 150.
    EXPECT_EQ(160, w->thumb()->w);
    EXPECT_EQ(150, w->thumb()->h);
    EXPECT_EQ(picture, w->thumbPath());
    EXPECT_FALSE(w->thumbTimerRunning());
    w->tick();
    // The path loaded last equals the current row's path, so another tick must not start a new
    // wait.
    EXPECT_FALSE(w->thumbTimerRunning()) << "the loaded picture is not asked for again";

    SDL_FillRect(backSurface, nullptr, 0);
    w->draw(backSurface);
    // The strip covers x from 300 and y from 45 to 194, which is the full 150 pixel height of the
    // picture. The points just outside, x 299 and y 44, must stay black.
    EXPECT_TRUE(isRed(backSurface, 310, 45)) << "the collapsed preview: a strip at the right edge";
    EXPECT_TRUE(isRed(backSurface, 300, 194));
    EXPECT_FALSE(isRed(backSurface, 299, 100));
    EXPECT_FALSE(isRed(backSurface, 310, 44));
}

TEST_F(MenuWindowTest, ThumbnailTimerThreadStopsWhileAnotherWindowCoversIt) {
    // Choosing the row opens a window over this one at once, as a folder row does, or queues
    // one, as the power-off countdown is.
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "pushed");
        PictureList* list = new PictureList(3, picture);
        MenuWindow* w = host(7, list);
        list->actions[0]->onWork = [this, queued] {
            // The cast is needed because a plain null would fit both the list and the emulator
            // constructors.
            MenuWindow* cover = new MenuWindow(-1, 7, (EmuInfo*)nullptr);
            if (queued)
                queueWindow(cover);
            else
                stack.emplace_back(cover);
        };
        w->tick();
        ASSERT_TRUE(w->thumbTimerRunning());
        press(key_a);
        w->handleInput();
        EXPECT_FALSE(w->thumbTimerRunning());
        // Removes an event that may already have been queued before the timer stopped, so that the
        // check below sees only later ones.
        drainEvents();
        EXPECT_FALSE(userEventQueued(event_loadthumb, 800)) << "no thumbnail events while covered";

        if (queued) {
            // A queued window is not on the stack yet, so it is thrown away here. A pushed one is
            // hidden and popped like any closing window.
            discardPendingWindows();
        } else {
            ASSERT_EQ(2u, stack.size());
            stack.back()->onHide();
            stack.pop_back();
        }
        // The wait does not resume by itself: the timer starts again only when the uncovered
        // window is ticked.
        w->tick();
        EXPECT_TRUE(w->thumbTimerRunning()) << "back on top, the wait starts again";
        freeAllWindows(stack);
    }
}

// Covers the list once queued, records the codes it reads and ends the loop on B.
class CoverWindow : public QuorixWindow {
  public:
    // The vector is borrowed, so it has to outlive the window.
    explicit CoverWindow(std::vector<int>* codes) : QuorixWindow(-1, -1), mCodes(codes) {}
    int handleInput() override {
        int code = waitKeyEvent();
        mCodes->push_back(code);
        // The code is recorded before the result is chosen, so the B that ends the loop is also in
        // the list.
        return code == key_b ? RESULT_QUIT : -1;
    }
    void draw(SDL_Surface*) override {}
    void onHide() override {}
    void onShow() override {}
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}

  private:
    std::vector<int>* mCodes;
};

TEST_F(MenuWindowTest, QueuedCoverGetsNoThumbnailEventsInTheRealLoop) {
    PictureList* list = new PictureList(3, picture);
    host(7, list);
    std::vector<int> coverCodes;
    // The cover is queued, not pushed, so it is the main loop that has to put it on top.
    list->actions[0]->onWork = [&coverCodes] { queueWindow(new CoverWindow(&coverCodes)); };
    // A is chosen while the list's thumbnail wait runs; B comes well after that wait would end.
    std::thread keys([] {
        SDL_Delay(100);
        press(key_a);
        // Leaves the cover open well past the thumbnail wait. If the list's timer were still
        // running, its event would arrive here and be recorded before B.
        SDL_Delay(1200);
        press(key_b);
    });
    runMainLoop(stack);
    // Joined before the test ends, because a std::thread that is destroyed while still joinable
    // ends the program.
    keys.join();
    EXPECT_EQ(std::vector<int>{key_b}, coverCodes) << "the cover read a thumbnail event";
}

TEST_F(MenuWindowTest, LateThumbnailEventWithoutATimerLoadsNothing) {
    MenuWindow* w = host(7, new PictureList(3, picture));
    pushUserEvent(event_loadthumb);
    // The event is read and its code passed on as usual, but with no timer running it must not
    // lead to a load.
    EXPECT_EQ(26, w->handleInput());
    EXPECT_EQ(nullptr, w->thumb());
    EXPECT_EQ("", w->thumbPath());
}

TEST_F(MenuWindowTest, LeftOpensThePreviewRightClosesItThenOpensTheDetailPage) {
    PictureList* list = new PictureList(3, picture);
    MenuWindow* w = host(7, list);
    loadThumbnailOf(w);
    // Puts the cursor on row 2 with rows 0 to 2 on the page, so that the detail page's index can
    // be told from the default first row.
    list->restorePos(2, 0, 2);

    press(key_left);
    EXPECT_EQ(5, w->handleInput());
    EXPECT_FALSE(w->previewCollapsed());
    SDL_FillRect(backSurface, nullptr, 0);
    w->draw(backSurface);
    // The open preview is 160 wide and ends at the right edge of a 320 pixel screen, so it starts
    // at x 160.
    EXPECT_TRUE(isRed(backSurface, 160, 100)) << "the open preview shows the whole picture";
    EXPECT_FALSE(isRed(backSurface, 159, 100));

    press(key_right);
    EXPECT_EQ(6, w->handleInput());
    EXPECT_TRUE(w->previewCollapsed());
    // The first press right is used up by closing the preview and must not reach the row's action.
    EXPECT_EQ(-1, list->actions[2]->detailIndex);

    press(key_right);
    // The 0 is what the action's showDetail returned, where the earlier presses gave the codes 5
    // and 6.
    EXPECT_EQ(0, w->handleInput()) << "the row's detail page";
    EXPECT_EQ(2, list->actions[2]->detailIndex);
}

TEST_F(MenuWindowTest, RowsOfOtherKindsAreNeverTakenForTextRows) {
    // The carousel holds icons and the settings pages rows of their own: neither opens a
    // detail page nor a row popup.
    IconMenu* icons = new IconMenu();
    icons->addItem(new IconItem(1, "", "", "", "", 2, nullptr, 0));
    // Type 7 is normally a list of text rows. Pairing it with icons shows that the window looks at
    // the kind of list, not only at its type.
    MenuWindow* carousel = host(7, icons);
    carousel->tick();
    EXPECT_FALSE(carousel->thumbTimerRunning());
    press(key_nenu_key);
    carousel->handleInput();
    EXPECT_EQ(1u, stack.size()) << "no popup for an icon taken as a row";

    // The settings, device-information and hardware-test pages.
    for (int type : {16, 18, 20}) {
        // The reverse case: these are real text rows that could give a detail page, so here the
        // window type has to hold it back.
        PictureList* page = new PictureList(2, picture);
        MenuWindow* w = host(type, page);
        press(key_right);
        EXPECT_EQ(6, w->handleInput()) << type;
        EXPECT_EQ(-1, page->actions[0]->detailIndex) << type;
    }
}

TEST_F(MenuWindowTest, FocusTextNamesTheCurrentIconOrRowOfEachKindOfList) {
    // Makes a new carousel for each case, since each one goes to a window of its own.
    auto carousel = [] {
        IconMenu* icons = new IconMenu();
        for (const char* label : {"one", "two", "three"})
            icons->addItem(new IconItem(std::string(label), "", "", "", "", 2, nullptr, 0));
        return icons;
    };
    struct Case {
        const char* what;
        int type;
        ListMenu* list;
        std::string before, after;  // the focus when drawn, and after one step on
        int step;
    } cases[] = {
        // A new carousel opens on its second icon.
        {"main carousel", 0, carousel(), "two", "three", key_right},
        {"systems carousel", 1, carousel(), "two", "one", key_left},
        {"text rows", 7, new PictureList(3, ""), "game 0", "game 1", key_down},
        {"hardware test rows", 20, new HardwareTestMenu(), "Key Test", "LCD Test", key_down},
        {"empty list", 7, new PictureList(0, ""), "", "", key_down},
        {"no list", 26, nullptr, "", "", key_left},
    };
    for (Case& c : cases) {
        MenuWindow* w = host(c.type, c.list);
        // Drawn before the focus is read, as the expected text is the focus of a window that has
        // been on screen.
        w->draw(backSurface);
        EXPECT_EQ(c.before, w->focusText()) << c.what;
        // The windows of earlier cases stay on the stack below, but the key is read by calling
        // this window directly, so they do not get it.
        press(c.step);
        w->handleInput();
        EXPECT_EQ(c.after, w->focusText()) << c.what;
    }
}

TEST_F(MenuWindowTest, APopupsFocusIsItsRow) {
    host(7, new PictureList(2, ""));
    press(key_nenu_key);
    // The popup is pushed during this call, so stack.back() names the list window here and the
    // popup from the next line on.
    stack.back()->handleInput();
    ASSERT_EQ(2u, stack.size());
    EXPECT_EQ("Open", stack.back()->focusText());
    press(key_down);
    stack.back()->handleInput();
    EXPECT_EQ("Add Favourite", stack.back()->focusText());
}

TEST_F(MenuWindowTest, EmptyListKeepsThePreviewShut) {
    // The list has a picture path but no rows, so it is the missing rows that must keep the timer
    // from starting.
    MenuWindow* w = host(7, new PictureList(0, picture));
    w->tick();
    EXPECT_FALSE(w->thumbTimerRunning());
    for (int k : {key_left, key_right, key_nenu_key}) {
        press(k);
        w->handleInput();
        EXPECT_TRUE(w->previewCollapsed());
        EXPECT_EQ(1u, stack.size());
    }
}

TEST_F(MenuWindowTest, WindowWithoutAListClosesOnBAndDrawsOnScreenOnly) {
    // A green 100 by 60 picture for the empty list, a colour that the fill and the skin can be
    // told from.
    skinTipsEmpty = solid(100, 60, 0, 255, 0);
    MenuWindow w(5, 15, (EmuInfo*)nullptr);
    w.onShow();
    EXPECT_EQ(nullptr, w.menu());
    struct Case {
        int key, result;
    };
    // B comes last because its result 1 asks for the window to be closed. Every other code must
    // give -1 and open nothing.
    for (Case c : {Case{key_a, -1}, Case{key_up, -1}, Case{key_left, -1}, Case{key_right, -1},
                   Case{key_nenu_key, -1}, Case{event_loadthumb, -1}, Case{key_b, 1}}) {
        press(c.key);
        EXPECT_EQ(c.result, w.handleInput()) << c.key;
    }
    EXPECT_TRUE(stack.empty()) << "no popup";
    const Uint32 fill = 0x345678;
    // Larger than the 320 by 240 screen, so that drawing beyond the screen's edge lands on pixels
    // that can be checked against the fill.
    SDL_Surface* big = SDL_CreateRGBSurface(0, 400, 300, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(big, nullptr, fill);
    w.tick();
    w.draw(big);
    EXPECT_FALSE(touchedOutsideScreen(big, fill));
    Uint8 r, g, b;
    // The centred picture starts at (320 - 100) / 2 = 110 and (240 - 60) / 2 = 90, so x 109 is
    // just outside it.
    pixelAt(big, 110, 90, &r, &g, &b);
    EXPECT_EQ(255, g) << "the empty-list picture, centred on the screen";
    pixelAt(big, 109, 90, &r, &g, &b);
    EXPECT_NE(255, g);
    SDL_FreeSurface(big);
    w.onHide();
}

TEST_F(MenuWindowTest, PageCounterOnlyInListWindowsWithItems) {
    // Counts the nearly white pixels in the part of the title bar where the page counter is drawn.
    auto inkInCounter = [](SDL_Surface* s) {
        int lit = 0;
        for (int y = 6; y < 38; y++)
            for (int x = 100; x < 220; x++) {
                Uint8 r, g, b;
                pixelAt(s, x, y, &r, &g, &b);
                lit += r > 200 && g > 200 && b > 200;
            }
        return lit;
    };
    struct Case {
        int type, rows;
        bool counter;
    };
    for (Case c : {Case{7, 3, true}, Case{19, 1, true}, Case{7, 0, false}, Case{16, 3, false}}) {
        MenuWindow* w = host(c.type, new PictureList(c.rows, ""));
        SDL_FillRect(backSurface, nullptr, 0);
        w->draw(backSurface);
        // A few bright pixels are tolerated, so the test depends on whether a counter is there and
        // not on its exact digits.
        EXPECT_EQ(c.counter, inkInCounter(backSurface) > 10) << c.type << "/" << c.rows;
        freeAllWindows(stack);
    }
}

TEST_F(MenuWindowTest, TitleTexts) {
    MenuWindow plain(5, 7, (EmuInfo*)nullptr);
    EXPECT_EQ("FC", plain.titleText());
    MenuWindow search(105, 7, (EmuInfo*)nullptr);
    search.setSearchString("sm");
    // A window with search text shows that text after the title, so the results can be told from
    // the full list.
    EXPECT_EQ("Search:sm", search.titleText());
    MenuWindow logo(107, 0, (EmuInfo*)nullptr);
    EXPECT_EQ("QUORIN", logo.titleText());
    MenuWindow folder(24, (EmuInfo*)nullptr);
    EXPECT_EQ("QUORIN", folder.titleText());
    cJSON* state = cJSON_Parse(R"({"ppath": "Hacks"})");
    folder.restoreState(state);
    // The JSON is deleted before the title is read, so the window has to keep its own copy of the
    // folder name.
    cJSON_Delete(state);
    EXPECT_EQ("Hacks", folder.titleText());
}

// Whether a popup row's action is the kind its label promises.
bool actsAs(const std::string& label, Action* a) {
    if (label == "Refresh Roms") return dynamic_cast<PopupProgressAction*>(a) != nullptr;
    if (label == "Remove" || label == "Clear")
        return dynamic_cast<PopupDialogAction*>(a) != nullptr;
    if (label == "Add Favourite") return dynamic_cast<AddFavoriteAction*>(a) != nullptr;
    if (label == "Search") return dynamic_cast<PopupSearchIME*>(a) != nullptr;
    return false;
}

struct PopupCase {
    int type;
    int rows;        // rows of the list; -1 a carousel
    bool favourite;  // the row's action can be a favourite
    const char* search;
    const char* title;  // null: no popup
    std::vector<std::string> choices;
};

TEST_F(MenuWindowTest, MenuOpensThePopupOfTheWindowType) {
    // The choices add up from separate conditions. For type 7, a row that can be a favourite gives
    // Open and Add Favourite, and a list without search text gives Search. With neither, as in the
    // case with "mario" and no favourite, there is no popup at all.
    const PopupCase cases[] = {
        {0, -1, false, "", "Refresh", {"Refresh Roms"}},
        {1, -1, false, "", "Refresh", {"Refresh Roms"}},
        {2, 2, true, "", "FAVORITE", {"Open", "Remove", "Clear"}},
        {19, 2, true, "", "PLayList", {"Open", "Clear"}},
        {7, 2, true, "", "FAVORITE", {"Open", "Add Favourite", "Search"}},
        {24, 2, true, "", "FAVORITE", {"Open", "Add Favourite", "Search"}},
        {7, 2, true, "mario", "FAVORITE", {"Open", "Add Favourite"}},
        {3, 2, true, "", "FAVORITE", {"Open", "Add Favourite"}},
        {15, 2, true, "", "FAVORITE", {"Open", "Add Favourite"}},
        {7, 2, false, "", "FAVORITE", {"Search"}},
        {15, 2, false, "", "FAVORITE", {"Search"}},
        {7, 2, false, "mario", nullptr, {}},
        {3, 2, false, "", nullptr, {}},
        {7, 0, true, "", nullptr, {}},
        {2, 0, true, "", nullptr, {}},
        {4, 2, true, "", nullptr, {}},
        {16, 2, true, "", nullptr, {}},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " search '" + c.search + "'");
        ListMenu* list;
        PictureList* rows = nullptr;
        if (c.rows < 0) {
            // An empty carousel is enough: the refresh popup depends on the window type and not on
            // an icon.
            list = new IconMenu();
        } else {
            rows = new PictureList(c.rows, "", c.search);
            for (ProbeAction* a : rows->actions) a->fav = c.favourite;
            list = rows;
        }
        host(c.type, list);
        press(key_nenu_key);
        // The result is 11 whether or not a popup opens, so only the stack tells the two apart.
        EXPECT_EQ(11, stack.back()->handleInput());
        if (!c.title) {
            EXPECT_EQ(1u, stack.size());
            freeAllWindows(stack);
            continue;
        }
        ASSERT_EQ(2u, stack.size());
        PopUpWindow* popup = dynamic_cast<PopUpWindow*>(stack.back().get());
        ASSERT_NE(nullptr, popup);
        EXPECT_STREQ(c.title, popup->title());
        EXPECT_EQ(-1, popup->type());
        // Checked before the loop, which indexes choices by the popup's row count.
        ASSERT_EQ((int)c.choices.size(), popup->menu()->count());
        for (int i = 0; i < popup->menu()->count(); i++) {
            ListItem* row = static_cast<ListItem*>(popup->menu()->getItem(i));
            EXPECT_EQ(c.choices[i], row->name);
            if (row->name == "Open") {
                // The row's own action, which stays the row's.
                EXPECT_EQ(rows->actions[0], row->theaction);
                // If the popup's row owned this action too, closing the popup would delete it
                // while the list still points at it.
                EXPECT_FALSE(row->ownsAction);
            } else {
                EXPECT_TRUE(row->ownsAction) << row->name;
                EXPECT_TRUE(actsAs(row->name, row->theaction)) << row->name;
            }
        }
        press(key_b);
        EXPECT_EQ(1, popup->handleInput()) << "B closes the popup";
        freeAllWindows(stack);
    }
}

TEST_F(MenuWindowTest, ClosingThePopupLeavesTheRowsActionAlive) {
    // Starts without rows, so that the one added next, whose action reports its deletion, is the
    // row under the cursor.
    PictureList* list = new PictureList(0, "");
    bool gone = false;
    list->addItem(new ListItem("game", nullptr, new ProbeAction(true, &gone), true));
    host(7, list);
    press(key_nenu_key);
    stack.back()->handleInput();
    ASSERT_EQ(2u, stack.size());
    stack.back()->onHide();
    stack.pop_back();
    // The popup is gone by now, and only the list's row may end the action's life.
    EXPECT_FALSE(gone);
    freeAllWindows(stack);
    EXPECT_TRUE(gone) << "the row deletes its own action";
}

TEST_F(MenuWindowTest, SavedStateKeys) {
    PictureList* list = new PictureList(8, "", "mk");
    EmuInfo emu;
    emu.label = "Pico";
    // Has an emulator but is never shown, so it has no list. It serves the last check, that such a
    // window saves nothing.
    MenuWindow w(24, &emu);
    ASSERT_NE(nullptr, list);
    MenuWindow* hosted = host(24, list, -1);
    list->restorePos(6, 2, 6);
    struct Case {
        const char* path;
        bool saved;
    };
    // Both an empty path and "." stand for the top level and are not saved. The one and two letter
    // names show that a short folder name is not mistaken for it.
    for (Case c : {Case{"", false}, Case{".", false}, Case{"a", true}, Case{"ab", true}}) {
        hosted->setPath(c.path);
        cJSON* state = cJSON_CreateObject();
        hosted->saveState(state);
        EXPECT_EQ(6, cJSON_GetObjectItem(state, "currpos")->valueint);
        EXPECT_EQ(2, cJSON_GetObjectItem(state, "pagestart")->valueint);
        EXPECT_EQ(6, cJSON_GetObjectItem(state, "pageend")->valueint);
        EXPECT_STREQ("mk", cJSON_GetObjectItem(state, "searchstr")->valuestring);
        EXPECT_EQ(nullptr, cJSON_GetObjectItem(state, "emuname")) << "no emulator set";
        EXPECT_EQ(c.saved, cJSON_GetObjectItem(state, "ppath") != nullptr) << c.path;
        cJSON_Delete(state);
    }
    // Without a list nothing is written.
    cJSON* state = cJSON_CreateObject();
    w.saveState(state);
    // A cJSON object without a child has no keys at all, which covers every key at once.
    EXPECT_EQ(nullptr, state->child);
    cJSON_Delete(state);
}

TEST_F(MenuWindowTest, RestoredStateReachesTheListWhenItIsBuilt) {
    std::vector<EmuInfo> saved;
    // Empties the global table, so that the emulator added below is entry 0, the one the cases
    // point at.
    saved.swap(customEmulators);
    EmuInfo pico;
    pico.label = "Pico";
    customEmulators.push_back(pico);
    struct Case {
        const char* json;
        int cur;  // after onShow and the first draw
        EmuInfo* emu;
    };
    // The position counts only if all three numbers are there and are numbers. A missing or quoted
    // pageend, or three zeros, leaves the carousel on its usual second icon, index 1. An emulator
    // is found by part of its label, as "Pi" finds "Pico", while an unknown name leaves none set.
    const Case cases[] = {
        {R"({"currpos": 4, "pagestart": 3, "pageend": 5})", 4, nullptr},
        {R"({"currpos": 4, "pagestart": 3})", 1, nullptr},
        {R"({"currpos": 4, "pagestart": 3, "pageend": "5"})", 1, nullptr},
        {R"({"currpos": 0, "pagestart": 0, "pageend": 0})", 1, nullptr},
        {R"({"emuname": "Pi"})", 1, &customEmulators[0]},
        {R"({"emuname": "Gone"})", 1, nullptr},
    };
    for (const Case& c : cases) {
        MenuWindow w(107, 0, (EmuInfo*)nullptr);
        cJSON* state = cJSON_Parse(c.json);
        EXPECT_EQ(0, w.restoreState(state));
        // Deleted before the menu exists, so the window must hold the values itself until onShow
        // builds the list.
        cJSON_Delete(state);
        w.onShow();
        ASSERT_NE(nullptr, w.menu());
        // The row is compared only after a draw, because a new carousel takes its starting icon by
        // then.
        w.draw(backSurface);
        EXPECT_EQ(c.cur, w.menu()->currentIndex()) << c.json;
        EXPECT_EQ(c.emu, w.emu()) << c.json;
        w.onHide();
    }
    saved.swap(customEmulators);
}

}  // namespace
