/*
 * Drives runMainLoop with scripted windows and compares what happened, as an ordered list of
 * strings, with the expected list. The windows append to a shared journal when they are drawn,
 * shown, hidden, asked for input, animated out or deleted, and their scripts supply the result
 * codes that steer the loop. The fixture's run() puts the windows on a stack, runs the loop to its
 * end and returns the journal, while a stack saver notes which windows were on the stack at the
 * save. Journal and saved names are globals that outlive the windows, so they are reset before a
 * test starts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace {

std::vector<std::string> journal;
// Window names from the last save, bottom of the stack first. SetUp fills in a marker, so a loop
// that never saved differs from one that saved an empty stack.
std::vector<std::string> savedStack;

// A window that answers its input calls from a script; a step may also open windows.
class ScriptWindow : public QuorixWindow {
  public:
    // One answer to handleInput: act runs first, if there is one, and then code goes back to the
    // loop.
    struct Step {
        int code;
        std::function<void()> act;
    };
    ScriptWindow(std::string name, int type, std::vector<Step> script)
        : QuorixWindow(-1, type), mName(std::move(name)), mScript(std::move(script)) {}
    ~ScriptWindow() override { journal.push_back(mName + " deleted"); }
    // Takes at most one event and does not wait for one. The "+event" suffix shows which window
    // consumed a queued event, which the burst tests below rely on.
    int handleInput() override {
        SDL_Event ev;
        bool hadEvent = SDL_PollEvent(&ev) == 1;
        journal.push_back(mName + " input" + (hadEvent ? "+event" : ""));
        // A script that has run out answers with a closing code, so an unexpected extra call shows
        // up in the journal instead of reading past the vector.
        if (mNext >= mScript.size()) return RESULT_CLOSE_ANY;
        Step& s = mScript[mNext++];
        // The step may append to windowStack while this call is still running. The stack holds
        // pointers, so growing it moves neither this window nor s.
        if (s.act) s.act();
        return s.code;
    }
    void draw(SDL_Surface*) override { journal.push_back(mName + " draw"); }
    void onHide() override { journal.push_back(mName + " hide"); }
    void onShow() override { journal.push_back(mName + " show"); }
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}
    void leaveAnimation(SDL_Surface*, void (*)()) override { journal.push_back(mName + " leave"); }
    std::string focusText() const override { return mFocus; }
    std::string mName;
    // Public, so that a step can change the focus between two frames. The focus tests treat an
    // empty text as no focus.
    std::string mFocus;

  private:
    std::vector<Step> mScript;
    size_t mNext = 0;
};

// The cast holds because the tests of this fixture put nothing but ScriptWindow and its subclasses
// on the stack.
void recordStack(WindowStack& stack) {
    savedStack.clear();
    for (auto& w : stack) savedStack.push_back(static_cast<ScriptWindow*>(w.get())->mName);
}

class MainLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        SDL_Event ev;
        // The loop discards events queued before it starts but still obeys an SDL_QUIT among them,
        // so one left by an earlier test would end the next loop early.
        while (SDL_PollEvent(&ev)) {
        }
        journal.clear();
        savedStack = {"(not saved)"};
        setStackSaver(recordStack);
    }
    // Takes the recorder out again, since its cast would be wrong for the windows of tests outside
    // this fixture.
    void TearDown() override { setStackSaver(nullptr); }

    // Takes ownership of the windows; the first is the bottom of the stack and the last is on top.
    // They are all deleted by the time this returns, so the caller's pointers must not be used
    // afterwards. The journal is returned as a copy and is not cleared here: a test that calls
    // run() repeatedly clears it itself.
    std::vector<std::string> run(std::vector<ScriptWindow*> windows) {
        WindowStack stack;
        for (ScriptWindow* w : windows) stack.emplace_back(w);
        runMainLoop(stack);
        EXPECT_TRUE(stack.empty());
        return journal;
    }
};

using Steps = std::vector<ScriptWindow::Step>;

TEST_F(MainLoop, ResultCodes) {
    struct Case {
        const char* what;
        // May be empty where the top window ends the loop with 2 or 3, because the root is then
        // never asked for input.
        Steps rootScript;
        int topType;
        Steps topScript;  // empty: only the root is on the stack
        // What the saver must have seen. For "1 closes the top window", top answers 1 and goes,
        // then root answers 2 and ends the loop, which leaves {"root"}. In the first case 4
        // removes the only window, so the saver sees an empty stack.
        std::vector<std::string> saved;
    } cases[] = {
        {"1 on the last window stays, 4 closes it", {{1, nullptr}, {4, nullptr}}, 0, {}, {}},
        {"1 closes the top window", {{2, nullptr}}, 5, {{1, nullptr}}, {"root"}},
        {"2 ends the loop", {}, 5, {{2, nullptr}}, {"root", "top"}},
        {"3 from a popup drops the popup", {}, -1, {{3, nullptr}}, {"root"}},
        {"3 from a full window keeps it", {}, 5, {{3, nullptr}}, {"root", "top"}},
        {"stay codes change nothing",
         {},
         5,
         {{-1, nullptr},
          {0, nullptr},
          {5, nullptr},
          {6, nullptr},
          {11, nullptr},
          {26, nullptr},
          {2, nullptr}},
         {"root", "top"}},
    };
    for (Case& c : cases) {
        journal.clear();
        std::vector<ScriptWindow*> ws = {new ScriptWindow("root", 0, c.rootScript)};
        if (!c.topScript.empty()) ws.push_back(new ScriptWindow("top", c.topType, c.topScript));
        run(ws);
        EXPECT_EQ(c.saved, savedStack) << c.what;
    }
}

// Lines of text that begin with prefix.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts; at then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        at = end + 1;
    }
    return found;
}

TEST_F(MainLoop, FocusIsLoggedOncePerChangeAndAgainWhenItsWindowIsBackOnTop) {
    // Declared before the window is made because the steps capture it by reference; they run only
    // inside the loop, when it is already set.
    ScriptWindow* root = nullptr;
    root = new ScriptWindow("root", 0,
                            {{0, [&] { root->mFocus = "RETROGAME"; }},
                             {0, nullptr},  // the same focus on the next frame is not logged again
                             {0,
                              [] {
                                  // A window without a focus logs nothing; closing it shows the
                                  // root's focus again.
                                  auto* page = new ScriptWindow("page", 17, {{1, nullptr}});
                                  // A window put on the stack directly has to be shown by hand.
                                  // For one passed to queueWindow the loop calls onShow itself.
                                  page->onShow();
                                  windowStack->emplace_back(page);
                              }},
                             {0, [&] { root->mFocus = ""; }},
                             {2, nullptr}});
    root->mFocus = "SEARCH";
    std::string out = captured([&] { run({root}); });
    // The second RETROGAME line comes from the page closing. Emptying the focus one step later
    // adds no line.
    std::vector<std::string> expect = {"focus on SEARCH, window type 0",
                                       "focus on RETROGAME, window type 0",
                                       "focus on RETROGAME, window type 0"};
    EXPECT_EQ(expect, linesStartingWith(out, "focus on "));
}

TEST_F(MainLoop, AWindowOnTopWithTheSameFocusTextIsLoggedWithItsOwnType) {
    // A detail page names the row it was opened from: the script must still see it come and go.
    ScriptWindow* root =
        new ScriptWindow("list", 7,
                         {{0,
                           [] {
                               auto* page = new ScriptWindow("page", 17, {{1, nullptr}});
                               page->mFocus = "Contra";
                               page->onShow();
                               windowStack->emplace_back(page);
                           }},
                          {2, nullptr}});
    root->mFocus = "Contra";
    std::string out = captured([&] { run({root}); });
    // The text is the same throughout, so a check that compared only the text would log one line
    // instead of three.
    std::vector<std::string> expect = {"focus on Contra, window type 7",
                                       "focus on Contra, window type 17",
                                       "focus on Contra, window type 7"};
    EXPECT_EQ(expect, linesStartingWith(out, "focus on "));
}

TEST_F(MainLoop, TheFocusLineIsWrittenOutBeforeTheNextKeyIsRead) {
    // The launcher's output goes to a file in blocks; a process that ends without flushing
    // keeps only what was written out already.
    std::string out = combinedLog([&] {
        // _exit skips the flushing of stdio buffers, and it runs in the first input call. The line
        // must therefore have left the process between the first draw and that call.
        auto* root = new ScriptWindow("root", 0, {{0, [] { _exit(0); }}});
        root->mFocus = "SEARCH";
        run({root});
    });
    EXPECT_NE(std::string::npos, out.find("focus on SEARCH, window type 0\n")) << out;
}

TEST_F(MainLoop, ClosingRunsLeaveAnimationThenHideThenDelete) {
    auto j = run(
        {new ScriptWindow("root", 0, {{2, nullptr}}), new ScriptWindow("top", 5, {{1, nullptr}})});
    // Only the window closed by code 1 gets a leave animation. The root is still on the stack when
    // 2 ends the loop, so it is just hidden and deleted.
    std::vector<std::string> expect = {"top draw",   "top input",   "top leave",
                                       "top hide",   "top deleted", "root draw",
                                       "root input", "root hide",   "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, PopupCodeThreeIsRemovedWithoutAnimation) {
    auto j = run({new ScriptWindow("list", 5, {}), new ScriptWindow("popup", -1, {{3, nullptr}})});
    // Code 3 also ends the loop: the list below is hidden and deleted without having been drawn or
    // asked for input.
    std::vector<std::string> expect = {"popup draw",    "popup input", "popup hide",
                                       "popup deleted", "list hide",   "list deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, CodeTwoEndsTheLoopOnlyAsTheLastCodeOfABurst) {
    // The first 2 has an event queued behind it, so the burst goes on and its last code is 0.
    auto j = run({new ScriptWindow(
        "root", 0, {{2, [] { pushUserEvent(event_battery); }}, {0, nullptr}, {2, nullptr}})});
    // The first two inputs have no draw between them because they belong to one burst. The third
    // comes in a new frame with nothing queued behind it, so its 2 counts.
    std::vector<std::string> expect = {"root draw",  "root input", "root input+event", "root draw",
                                       "root input", "root hide",  "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, EventsQueuedBeforeTheLoopAreDiscarded) {
    for (int i = 0; i < 5; i++) pushUserEvent(event_battery);
    auto j = run({new ScriptWindow("root", 0, {{2, nullptr}})});
    // Guards the index below. The first entry is the draw, the second the first input, which must
    // lack "+event" although five events were queued.
    ASSERT_GE(j.size(), 2u);
    EXPECT_EQ("root input", j[1]);
}

TEST_F(MainLoop, QueuedWindowReplacesAnEarlierPendingOneAndIsShownNextFrame) {
    auto j =
        run({new ScriptWindow("root", 0,
                              {{0,
                                [] {
                                    queueWindow(new ScriptWindow("first", -1, {}));
                                    // Drops "first" at once, while the root's handler is still
                                    // running, which is why its hide and delete come before the
                                    // next draw.
                                    queueWindow(new ScriptWindow("second", -1, {{1, nullptr}}));
                                }},
                               {2, nullptr}})});
    std::vector<std::string> expect = {
        "root draw", "root input", "first hide", "first deleted",
        // The frame that moves the pending window onto the stack handles no input.
        "root draw", "second show", "second draw", "second input", "second leave", "second hide",
        "second deleted", "root draw", "root input", "root hide", "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, BurstEndsWhenAHandlerPushedAWindow) {
    // A double press: the second event must reach the new window, after it is drawn.
    auto j = run({new ScriptWindow("root", 0,
                                   {{0,
                                     [] {
                                         pushUserEvent(event_battery);
                                         auto* child = new ScriptWindow("child", 5, {{4, nullptr}});
                                         child->onShow();
                                         windowStack->emplace_back(child);
                                     }},
                                    {2, nullptr}})});
    // If the burst went on after the push, input would be asked for again before "child draw".
    std::vector<std::string> expect = {"root draw",  "root input",        "child show",
                                       "child draw", "child input+event", "child leave",
                                       "child hide", "child deleted",     "root draw",
                                       "root input", "root hide",         "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, TaskFromAnotherThreadRunsOnTheMainThreadBeforeTheNextFrame) {
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    auto j = run({new ScriptWindow("root", 0,
                                   {{0,
                                     [&] {
                                         std::thread worker([&] {
                                             // Must return without waiting for the task: the main
                                             // thread is blocked in the join below and could not
                                             // run it. The task runs after the worker has ended,
                                             // so it may refer only to things that live longer,
                                             // such as ranOn.
                                             runOnMainThread([&] {
                                                 ranOn = std::this_thread::get_id();
                                                 journal.push_back("task");
                                             });
                                         });
                                         // Waiting here makes sure the task is queued before the
                                         // handler returns, which keeps the journal order the same
                                         // on every run.
                                         worker.join();
                                     }},
                                    {-1, nullptr},
                                    {2, nullptr}})});
    EXPECT_EQ(mainThread, ranOn);
    // The wake-up event continues the burst; the next frame starts with the task.
    std::vector<std::string> expect = {"root draw", "root input",  "root input+event",
                                       "task",      "root draw",   "root input",
                                       "root hide", "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, EventWaitingWhenAWindowIsQueuedGoesToTheQueuedWindow) {
    auto j = run({new ScriptWindow("root", 0,
                                   {{0,
                                     [] {
                                         pushUserEvent(event_battery);
                                         queueWindow(new ScriptWindow("pop", -1, {{1, nullptr}}));
                                     }},
                                    {2, nullptr}})});
    // The root is drawn once more but gets no input until the popup is gone, and its later input
    // has no "+event" because the popup took it.
    std::vector<std::string> expect = {"root draw",   "root input",      "root draw",  "pop show",
                                       "pop draw",    "pop input+event", "pop leave",  "pop hide",
                                       "pop deleted", "root draw",       "root input", "root hide",
                                       "root deleted"};
    EXPECT_EQ(expect, j);
}

TEST_F(MainLoop, WindowQueuedByTheLastHandlerGoesBeforeShutdown) {
    // An action on the last window queues its popup and returns 4: the stack empties, the loop
    // ends, and the popup was never shown.
    auto j = run({new ScriptWindow("root", 0,
                                   {{4, [] { queueWindow(new ScriptWindow("popup", -1, {})); }}})});
    std::vector<std::string> expect = {"root draw",    "root input", "root leave",   "root hide",
                                       "root deleted", "popup hide", "popup deleted"};
    EXPECT_EQ(expect, j);
    // A window still pending here would be carried over into the next test.
    EXPECT_TRUE(pendingWindows.empty());
}

// A window that reads its input through the key reader, as every real window does.
class ReaderWindow : public ScriptWindow {
  public:
    ReaderWindow() : ScriptWindow("reader", 5, {}) {}
    // Replaces the script altogether. It never asks to close, so in the test below only the quit
    // request can end the loop.
    int handleInput() override {
        journal.push_back("reader got " + std::to_string(waitKeyEvent()));
        return -1;
    }
};

void pushKeyEvent(Uint8 type, SDLKey sym) {
    SDL_Event ev = {};
    ev.type = type;
    ev.key.type = type;
    ev.key.keysym.sym = sym;
    // SDL copies the event into its queue, so a local variable is enough.
    SDL_PushEvent(&ev);
}

// Reads keys until A; the first call lets go of B and presses A, as a player after start-up.
class KeyWindow : public ScriptWindow {
  public:
    KeyWindow() : ScriptWindow("keys", 0, {}) {}
    // The release of B is queued ahead of the press of A, so a reader that reported it would add a
    // "keys got" line before the one for A.
    int handleInput() override {
        if (mFirst) {
            mFirst = false;
            pushKeyEvent(SDL_KEYUP, SDLK_LCTRL);
            pushKeyEvent(SDL_KEYDOWN, SDLK_SPACE);
            pushKeyEvent(SDL_KEYUP, SDLK_SPACE);
        }
        int code = waitKeyEvent();
        journal.push_back("keys got " + std::string(keyName(code)));
        return code == key_a ? RESULT_QUIT : -1;
    }

  private:
    bool mFirst = true;
};

TEST_F(MainLoop, BPressedBeforeTheLoopDoesNotActWhenLetGoInIt) {
    forgetDroppedPresses();
    // The loop throws this press away at its start, while the matching release arrives only inside
    // the first handleInput.
    pushKeyEvent(SDL_KEYDOWN, SDLK_LCTRL);
    auto j = run({new KeyWindow()});
    std::vector<std::string> got;
    for (const std::string& line : j)
        if (line.rfind("keys got ", 0) == 0) got.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"keys got key_a"}), got);
}

TEST_F(MainLoop, SdlQuitEndsTheLoopWithTheUsualSaves) {
    for (bool beforeTheLoop : {true, false}) {
        SCOPED_TRACE(beforeTheLoop ? "queued before the loop" : "while waiting for a key");
        journal.clear();
        savedStack = {"(not saved)"};
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        std::thread signal;
        if (beforeTheLoop) {
            SDL_PushEvent(&quit);
        } else {
            // The event is captured by value, and the lambda is mutable because SDL_PushEvent
            // takes a non-const pointer. The delay gives the loop time to reach waitKeyEvent
            // first.
            signal = std::thread([quit]() mutable {
                SDL_Delay(50);
                SDL_PushEvent(&quit);
            });
        }
        auto j = run({new ScriptWindow("root", 0, {}), new ReaderWindow()});
        // Joined before the checks: ASSERT_GE can leave the function, and destroying a thread that
        // is still joinable terminates the program.
        if (signal.joinable()) signal.join();
        EXPECT_EQ((std::vector<std::string>{"root", "reader"}), savedStack);
        std::vector<std::string> tail = {"reader hide", "reader deleted", "root hide",
                                         "root deleted"};
        ASSERT_GE(j.size(), tail.size());
        // Only the end is compared, because what comes before it depends on when the quit arrives.
        // The size check above keeps the iterator arithmetic within the vector.
        EXPECT_EQ(tail, std::vector<std::string>(j.end() - tail.size(), j.end()));
        EXPECT_FALSE(quitRequested()) << "the request is served with the loop";
    }
}

TEST_F(MainLoop, QueueingFromOutsideTheLoopHidesAndDeletesWithoutShowing) {
    queueWindow(new ScriptWindow("a", -1, {}));
    queueWindow(new ScriptWindow("b", -1, {}));
    discardPendingWindows();
    // Neither window was ever shown, yet both get onHide before they are deleted, so onHide must
    // cope with a window that had no onShow.
    std::vector<std::string> expect = {"a hide", "a deleted", "b hide", "b deleted"};
    EXPECT_EQ(expect, journal);
    EXPECT_TRUE(pendingWindows.empty());
}

}  // namespace
