#include "ui/list_menu.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "runtime/clock.h"
#include "tests/test_support.h"
#include "ui/keys.h"

namespace {

// A list of n anonymous items whose activation returns a chosen code.
class PlainList : public ListMenu {
  public:
    PlainList(int n, int mode = LIST_MODE) : ListMenu(mode), mCount(n) {}
    int dowork() override {
        activations++;
        return doworkResult;
    }
    void* getItem(int index) override { return nullptr; }
    void draw(SDL_Surface*) override {}
    int count() override { return mCount; }
    void select(int index) { cur = index; }

    int doworkResult = -1;
    int activations = 0;

  private:
    int mCount;
};

// A clock the test moves by hand; unsigned, so that moving it past INT_MAX wraps as the real one.
struct FakeClock {
    uint32_t now = 100000;
    std::function<int()> source() {
        return [this] { return (int)now; };
    }
};

TEST(ListMenu, MovesWrapAroundAndPagesStopAtTheEnds) {
    using Op = int (ListMenu::*)();
    const Op next = &ListMenu::next, prev = &ListMenu::prev, pageUp = &ListMenu::pageUp,
             pageDown = &ListMenu::pageDown;
    const struct {
        int count, from;
        Op op;
        int expected;
    } cases[] = {
        {20, 19, next, 0},    {20, 0, prev, 19},   {20, 17, pageDown, 19}, {20, 3, pageUp, 0},
        {20, 2, pageDown, 7}, {20, 12, pageUp, 7}, {20, 5, next, 6},       {20, 5, prev, 4},
        {0, 0, next, 0},      {0, 0, prev, -1},    {0, 0, pageDown, -1},   {0, 0, pageUp, 0},
    };
    for (const auto& c : cases) {
        PlainList list(c.count);
        list.select(c.from);
        EXPECT_EQ(0, (list.*c.op)());
        EXPECT_EQ(c.expected, list.currentIndex()) << "count " << c.count << " from " << c.from;
        EXPECT_EQ(0, list.pageStart());
        EXPECT_EQ(0, list.pageEnd());
    }
}

TEST(ListMenu, RestorePosTakesOnlyValuesInsideTheList) {
    const struct {
        int count, cur, start, end;
        int expectCur, expectStart, expectEnd;
    } cases[] = {
        {8, 7, 5, 9, 7, 0, 0},   // end out of range: the page stays
        {8, 7, 5, 8, 7, 0, 0},   // end one past the last row
        {8, 3, 1, 4, 3, 1, 4},   // all in range
        {8, -1, 2, 3, 0, 2, 3},  // cur out of range
        {8, 8, -1, 3, 0, 0, 0},  // neither
        {0, 0, 0, 0, 0, 0, 0},   // empty list
    };
    for (const auto& c : cases) {
        PlainList list(c.count);
        list.restorePos(c.cur, c.start, c.end);
        EXPECT_EQ(c.expectCur, list.currentIndex()) << c.cur;
        EXPECT_EQ(c.expectStart, list.pageStart()) << c.start;
        EXPECT_EQ(c.expectEnd, list.pageEnd()) << c.end;
    }
}

TEST(ListMenu, KeyCodesByMode) {
    const struct {
        int mode, code, result, curAfter;  // from item 10 of 20
    } cases[] = {
        {LIST_MODE, key_a, 3, 10},
        {LIST_MODE, key_b, 1, 10},
        {LIST_MODE, key_up, -1, 9},
        {LIST_MODE, key_down, -1, 11},
        {LIST_MODE, key_left, 5, 10},
        {LIST_MODE, key_right, 6, 10},
        {LIST_MODE, key_nenu_key, 11, 10},
        {LIST_MODE, key_hotkey1, -1, 5},
        {LIST_MODE, key_hotkey2, -1, 15},
        {LIST_MODE, event_loadthumb, 26, 10},
        {LIST_MODE, key_start, -1, 10},
        {LIST_MODE, key_x, -1, 10},
        {LIST_MODE, event_refresh, -1, 10},
        {LIST_MODE, key_max_key, -1, 10},
        {CAROUSEL_MODE, key_a, 3, 10},
        {CAROUSEL_MODE, key_b, 1, 10},
        {CAROUSEL_MODE, key_left, -1, 9},
        {CAROUSEL_MODE, key_right, -1, 11},
        {CAROUSEL_MODE, key_up, -1, 10},
        {CAROUSEL_MODE, key_down, -1, 10},
        {CAROUSEL_MODE, key_hotkey1, -1, 10},
        {CAROUSEL_MODE, key_hotkey2, -1, 10},
        {CAROUSEL_MODE, key_nenu_key, 11, 10},
        {CAROUSEL_MODE, event_loadthumb, 26, 10},
    };
    for (const auto& c : cases) {
        PlainList list(20, c.mode);
        FakeClock clock;
        list.setClock(clock.source());
        list.doworkResult = 3;
        list.select(10);
        EXPECT_EQ(c.result, list.handleKeyCode(c.code)) << "mode " << c.mode << " code " << c.code;
        EXPECT_EQ(c.curAfter, list.currentIndex()) << "mode " << c.mode << " code " << c.code;
        EXPECT_EQ(c.code == key_a ? 1 : 0, list.activations);
    }
}

TEST(ListMenu, CarouselWrapsAndEmptyListsStillAnswerMenuAndBack) {
    PlainList carousel(4, CAROUSEL_MODE);
    carousel.handleKeyCode(key_left);
    EXPECT_EQ(3, carousel.currentIndex());
    carousel.handleKeyCode(key_right);
    EXPECT_EQ(0, carousel.currentIndex());
    PlainList empty(0);
    EXPECT_EQ(11, empty.handleKeyCode(key_nenu_key));
    EXPECT_EQ(1, empty.handleKeyCode(key_b));
}

// Steps of the cursor for a held key as SDL repeats it: the press, the first repeat 500 ms later,
// then one every 100 ms.
std::vector<int> heldKeySteps(ListMenu& list, FakeClock& clock, int code, int events) {
    std::vector<int> steps;
    for (int i = 0; i < events; i++) {
        clock.now += i == 0 ? 0 : i == 1 ? 500 : 100;
        int before = list.currentIndex();
        list.handleKeyCode(code);
        steps.push_back(list.currentIndex() - before);
    }
    return steps;
}

TEST(ListMenu, HeldKeySwitchesToPagesAfterTheTwentySixthRecordedRepeat) {
    PlainList list(1000);
    FakeClock clock;
    list.setClock(clock.source());
    std::vector<int> steps = heldKeySteps(list, clock, key_down, 30);
    // The press and the first repeat each start a new run; repeats 1 to 25 are recorded slowly.
    std::vector<int> expected(27, 1);
    expected.insert(expected.end(), 3, 5);
    EXPECT_EQ(expected, steps);
    EXPECT_TRUE(list.isFastRepeat());

    // Released for 200 ms: the next press moves one row again.
    clock.now += 200;
    int before = list.currentIndex();
    list.handleKeyCode(key_down);
    EXPECT_EQ(1, list.currentIndex() - before);
    EXPECT_FALSE(list.isFastRepeat());
}

TEST(ListMenu, HeldUpPagesBackAndCarouselNeverPages) {
    PlainList list(1000);
    FakeClock clock;
    list.setClock(clock.source());
    list.select(500);
    std::vector<int> steps = heldKeySteps(list, clock, key_up, 28);
    EXPECT_EQ(-1, steps[26]);
    EXPECT_EQ(-5, steps[27]);

    PlainList carousel(1000, CAROUSEL_MODE);
    FakeClock carouselClock;
    carousel.setClock(carouselClock.source());
    carousel.select(500);
    for (int step : heldKeySteps(carousel, carouselClock, key_right, 40)) EXPECT_EQ(1, step);
}

// A run of 26 recorded repeats, ready to page.
void startFastRun(PlainList& list, FakeClock& clock) {
    heldKeySteps(list, clock, key_down, 28);
    ASSERT_TRUE(list.isFastRepeat());
}

TEST(ListMenu, GapsOtherCodesAndClocksThatGoBack) {
    const struct {
        const char* what;
        int advance;    // ms from the last key to the event
        int code;       // the event
        bool stayFast;  // whether the run is still fast afterwards
    } cases[] = {
        {"199 ms gap extends the run", 199, key_down, true},
        {"200 ms gap ends it", 200, key_down, false},
        {"a user event within 199 ms changes nothing", 50, event_refresh, true},
        {"a user event after 200 ms ends the run", 250, event_refresh, false},
        {"another key within 199 ms changes nothing", 50, key_up, true},
        {"a clock that went back ends the run", -10, key_down, false},
    };
    for (const auto& c : cases) {
        PlainList list(1000);
        FakeClock clock;
        list.setClock(clock.source());
        startFastRun(list, clock);
        clock.now += c.advance;
        list.handleKeyCode(c.code);
        EXPECT_EQ(c.stayFast, list.isFastRepeat()) << c.what;
    }
}

TEST(ListMenu, AnotherKeyWithinTheGapNeitherExtendsNorRestartsTheRun) {
    // One short of fast (25 recorded): a different key must not make it the 26th.
    {
        PlainList list(1000);
        FakeClock clock;
        list.setClock(clock.source());
        heldKeySteps(list, clock, key_down, 27);
        ASSERT_FALSE(list.isFastRepeat());
        clock.now += 50;
        list.handleKeyCode(key_up);
        EXPECT_FALSE(list.isFastRepeat()) << "the other key extended the run";
    }
    // A fast run, another key 50 ms after its last repeat, the held key 160 ms after that: 210 ms
    // since the run's last key, so the run is over.
    {
        PlainList list(1000);
        FakeClock clock;
        list.setClock(clock.source());
        startFastRun(list, clock);
        clock.now += 50;
        list.handleKeyCode(key_up);
        clock.now += 160;
        int before = list.currentIndex();
        list.handleKeyCode(key_down);
        EXPECT_FALSE(list.isFastRepeat()) << "the other key restarted the gap";
        EXPECT_EQ(1, list.currentIndex() - before);
    }
}

TEST(ListMenu, TheRunSurvivesTheClockWrappingAround) {
    PlainList list(1000);
    FakeClock clock;
    clock.now = (uint32_t)INT_MAX - 1000;
    list.setClock(clock.source());
    // 28 events take 3.1 s, so the clock passes INT_MAX into negative values during the run.
    std::vector<int> steps = heldKeySteps(list, clock, key_down, 28);
    EXPECT_LT((int)clock.now, 0);
    EXPECT_EQ(5, steps.back());
}

TEST(ListMenu, TheTickClockIsWallClockMillisecondsIn32Bits) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t expected = (uint32_t)tv.tv_sec * 1000u + (uint32_t)(tv.tv_usec / 1000);
    uint32_t got = (uint32_t)getTickMs();
    EXPECT_LT(got - expected, 1000u);
}

TEST(ListMenu, HandleKeyReadsTheNextEvent) {
    ensureSdl();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    PlainList list(10);
    ASSERT_TRUE(pushUserEvent(event_loadthumb));
    EXPECT_EQ(26, list.handleKey());
    SDL_Event down = {};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_DOWN;
    ASSERT_EQ(0, SDL_PushEvent(&down));
    EXPECT_EQ(-1, list.handleKey());
    EXPECT_EQ(1, list.currentIndex());
}

}  // namespace
