/*
 * Drives the OK/Cancel dialog and the progress dialog with simulated keys and checks their
 * results, their drawn pixels and the thread their job runs on. A key is queued with press and
 * consumed by the next handleInput, whose result is -1 to stay open or another code to close. The
 * jobs report through global counters, which the fixture resets before each test. Pixel checks
 * read backSurface after draw, with skin pictures written before the dialog is built.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/nav_fixture.h"
#include "ui/busy_screen.h"

namespace {

// Atomic because a job adds to them on a worker thread while the test reads them on the main one.
std::atomic<int> jobRuns{0};
std::atomic<int> jobThreadIsMain{0};
// A plain variable is enough: SetUp stores it before a test starts any worker, and jobs just read
// it.
Uint32 mainThread;

int slowJob(const char*) {
    if (SDL_ThreadID() == mainThread) jobThreadIsMain++;
    // The delay keeps the job busy long enough for a test to see running() true. The count goes up
    // after it, so a count of 1 means the job has finished, not merely begun.
    SDL_Delay(300);
    jobRuns++;
    return 1;
}
int quickJob(const char*) {
    jobRuns++;
    return 1;
}

// An action that counts its runs and returns a set result.
class CountingAction : public Action {
  public:
    // Results go through a pointer to the test's own counter, so the count can be read without
    // touching the action once the dialog has it. The counter has to outlive the dialog.
    CountingAction(int result, int* runs) : mResult(result), mRuns(runs) {}
    int dowork(const std::string& name) override {
        EXPECT_EQ("", name);
        (*mRuns)++;
        return mResult;
    }

  private:
    int mResult;
    int* mRuns;
};

class DialogTest : public NavFixture {
  protected:
    void SetUp() override {
        // The base class goes first. The counters are globals, so without the reset a test would
        // start with the runs of the one before.
        NavFixture::SetUp();
        jobRuns = 0;
        jobThreadIsMain = 0;
        mainThread = SDL_ThreadID();
    }
    // Packs the pixel as 0xRRGGBB, so that blue 80 reads as 0x000050.
    static int rgbAt(SDL_Surface* s, int x, int y) {
        Uint8 r, g, b;
        pixelAt(s, x, y, &r, &g, &b);
        return (r << 16) | (g << 8) | b;
    }
};

// Choice 1 is OK, where a dialog starts, and 0 is Cancel. Left and right stop at the ends: left
// twice stays at 0, and right twice from there stays at 1. OK passes on the action's result, so an
// action returning -1 keeps the dialog open; Cancel and B give 1 without running it.
TEST_F(DialogTest, KeysMoveTheChoiceAndOnlyOkRunsTheAction) {
    struct Case {
        const char* name;
        int actionResult;
        std::vector<int> keys;
        int selectedBeforeLast;
        int result;  // of the last key
        int runs;
    };
    const Case cases[] = {
        {"OK first", 4, {key_a}, 1, 4, 1},
        {"stay code keeps it open", -1, {key_a}, 1, -1, 1},
        {"left left stays on Cancel", 3, {key_left, key_left, key_a}, 0, 1, 0},
        {"right returns to OK", 3, {key_left, key_right, key_right, key_a}, 1, 3, 1},
        {"B never runs it", 3, {key_b}, 1, 1, 0},
        {"up changes nothing", 3, {key_up}, 1, -1, 0},
    };
    for (const Case& c : cases) {
        // Declared before the dialog, so it is destroyed after it and the action's pointer stays
        // valid.
        int runs = 0;
        DialogWindow dialog(53, 54, new CountingAction(c.actionResult, &runs));
        EXPECT_EQ(1, dialog.selected()) << c.name;
        dialog.onShow();
        int result = 0;
        for (size_t i = 0; i < c.keys.size(); i++) {
            if (i + 1 == c.keys.size()) {
                // Checked before the last key is sent, as that key may already close the dialog.
                EXPECT_EQ(c.selectedBeforeLast, dialog.selected()) << c.name;
            }
            press(c.keys[i]);
            result = dialog.handleInput();
        }
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.runs, runs) << c.name;
    }
    DialogWindow empty(53, 54, nullptr);
    press(key_a);
    EXPECT_EQ(1, empty.handleInput()) << "OK without an action closes";
}

TEST_F(DialogTest, FocusTextIsTheChosenButton) {
    DialogWindow d(81, 82, nullptr);
    EXPECT_EQ("OK", d.focusText());
    press(key_left);
    d.handleInput();
    EXPECT_EQ("Cancel", d.focusText());
}

TEST_F(DialogTest, DrawnLayoutFramesTheBoxAndSplitsTheButtonStrip) {
    // No skin pictures are written here, so the dialog draws its own box. At 240 by 120 it is
    // centred on the 320 by 240 screen: (320-240)/2 = 40 and (240-120)/2 = 60, with its last pixel
    // at (279, 179).
    skinBackground = solid(320, 240, 0, 0, 80);
    DialogWindow dialog(53, 54, nullptr);
    ASSERT_TRUE(dialog.drawnBox());
    dialog.onShow();
    dialog.draw(backSurface);
    // The box is drawn at (40, 60): frame, the line above the buttons and the split between them.
    for (auto [x, y] : {std::pair{40, 60}, {279, 179}, {100, 150}, {160, 165}, {160, 179}})
        EXPECT_EQ(0xFFFFFF, rgbAt(backSurface, x, y)) << x << "," << y;
    // This point has the x of the split but lies above the line at y 150, so it must still show
    // the background's blue.
    EXPECT_EQ(0x000050, rgbAt(backSurface, 160, 140)) << "no split above the strip";
}

TEST_F(DialogTest, SkinnedButtonsShowTheFocusedPictureOfTheChoice) {
    // The four buttons get four different colours, so a single pixel tells which picture was
    // drawn. The 200 by 140 box is centred at (60, 50).
    writeSkin("skin/pop-bg.png", 200, 140, 0, 0, 0);
    writeSkin("skin/ok-btn-n.png", 40, 20, 0, 0, 255);
    writeSkin("skin/ok-btn-f.png", 40, 20, 0, 255, 0);
    writeSkin("skin/cancel-btn-n.png", 40, 20, 255, 0, 0);
    writeSkin("skin/cancel-btn-f.png", 40, 20, 255, 255, 0);
    DialogWindow dialog(53, 54, nullptr);
    ASSERT_FALSE(dialog.drawnBox());
    dialog.onShow();
    dialog.draw(backSurface);
    // Box at (60, 50): buttons at y 50 + 15 + 90, Cancel from x 114, OK from x 166.
    EXPECT_EQ(0xFF0000, rgbAt(backSurface, 114, 155));
    // Bottom left corner of OK: the 20 pixel high buttons cover y 155 to 174.
    EXPECT_EQ(0x00FF00, rgbAt(backSurface, 166, 174));
    press(key_left);
    dialog.handleInput();
    dialog.draw(backSurface);
    // Right edge of Cancel, 114 + 40 - 1 = 153, as 205 is that of OK. The focus has moved, so
    // Cancel is now yellow and OK is back to its normal blue.
    EXPECT_EQ(0xFFFF00, rgbAt(backSurface, 153, 160));
    EXPECT_EQ(0x0000FF, rgbAt(backSurface, 205, 160));
}

TEST_F(DialogTest, ProgressRunsItsJobOnceOnAWorkerAndDrawWaitsForIt) {
    writeSkin("skin/progress-dot.png", 8, 8, 255, 255, 255);
    ProgressDialog dialog(85, new GeneralAction(-1, slowJob, nullptr));
    dialog.onShow();
    // A second onShow must not start the job again, which the count of 1 below confirms.
    dialog.onShow();
    EXPECT_TRUE(dialog.running());
    // Draw comes back after the job has ended, so from here on the counters are final and can be
    // checked without waiting.
    dialog.draw(backSurface);
    EXPECT_FALSE(dialog.running());
    EXPECT_EQ(1, jobRuns.load());
    EXPECT_EQ(0, jobThreadIsMain.load());
    EXPECT_EQ(0, scanProgress.busy.load());
    EXPECT_EQ(1, dialog.handleInput());
    dialog.onHide();
    EXPECT_EQ(1, jobRuns.load());
}

// A window that queues a progress dialog on its first input and quits on its second.
class Opener : public FloatWindow {
  public:
    explicit Opener(GeneralAction::Job job) : FloatWindow(-1), mJob(job) {}
    int handleInput() override {
        // The counter is compared before it goes up, so the first input queues the dialog and the
        // second one, once the dialog is gone, ends the loop.
        if (mInputs++ == 0) {
            queueWindow(new ProgressDialog(85, new GeneralAction(-1, mJob, nullptr)));
            return -1;
        }
        return RESULT_CLOSE_ANY;
    }
    int mInputs = 0;
    GeneralAction::Job mJob;
};

TEST_F(DialogTest, AQueuedProgressDialogRunsItsJobOnceThroughTheLoop) {
    // One job outlasts the start of the dialog and the other may be over almost at once; both have
    // to run exactly once.
    for (GeneralAction::Job job : {GeneralAction::Job(slowJob), GeneralAction::Job(quickJob)}) {
        jobRuns = 0;
        auto* opener = new Opener(job);
        stack.emplace_back(opener);
        runMainLoop(stack);
        EXPECT_EQ(1, jobRuns.load());
        EXPECT_TRUE(stack.empty());
    }
}

TEST_F(DialogTest, GeneralActionRunsItsJobWithItsData) {
    // Static, so that the lambda can set it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static const char* seen = nullptr;
    GeneralAction withJob(
        -1,
        [](const char* data) {
            seen = data;
            return 7;
        },
        "data");
    // The job receives the data given at construction, not the name passed to dowork.
    EXPECT_EQ(7, withJob.dowork("ignored"));
    EXPECT_STREQ("data", seen);
    GeneralAction without(-1, nullptr, nullptr);
    // With no job to run, the result is the code given to the constructor.
    EXPECT_EQ(-1, without.dowork(""));
    EXPECT_EQ(1, donoting_action(nullptr));
}

}  // namespace
