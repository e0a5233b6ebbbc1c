/*
 * Runs the launcher's start and shutdown in-process on a temporary root and compares the order of
 * the steps with a fixed list, then tests the shared key memory within one process and across a
 * fork. The startup hooks, the trace callback and the root window append to one vector, so a
 * single comparison also covers their order among each other. The root window quits from its input
 * handler, which is what lets runLauncher return to the test. Threads, theme, font and key memory
 * are then checked to be gone.
 */
#include "app/startup.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keybox.h"
#include "tests/test_support.h"
#include "ui/keys.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

std::vector<std::string> steps;
// When shutdown began stopping the monitors and when it went on to the skin.
Uint32 stopMonitorsAt = 0, freeSkinAt = 0;

class QuitWindow : public QuorixWindow {
  public:
    QuitWindow() : QuorixWindow(107, 0) {}
    ~QuitWindow() override { steps.push_back("window deleted"); }
    int handleInput() override {
        steps.push_back("input");
        // The key memory is attached while the loop runs.
        attachedVolume = GetKeyShm(&keyShm, KEYSHM_VOLUME);
        return RESULT_QUIT;
    }
    void draw(SDL_Surface*) override {}
    void onHide() override {}
    void onShow() override { steps.push_back("root shown"); }
    void saveState(cJSON*) override {}
    int restoreState(cJSON*) override { return 0; }
    void tick() override {}
    static int attachedVolume;
};
// Stays -1 if the loop never asks for input. It is static because the window is already deleted
// when the test reads it.
int QuitWindow::attachedVolume = -1;

// Linux keeps one entry per thread of the process in this folder; "." and ".." are skipped. The
// result is 0 if the folder can't be opened.
int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

TEST(Startup, RunsEveryStepInOrderAndLeavesNothingRunning) {
    TempRoot root;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 0, 0, 90);
    installFonts(root.at("/usr/quorin/res"));
    // 6 is none of the slot defaults tested below, so reading it back inside the main loop shows
    // that the saved volume reached the key memory.
    root.write("/mnt/system.json", "{\"vol\": 6}");
    // A sanitizer starts a helper thread of its own with the first thread: count after one.
    SDL_WaitThread(SDL_CreateThread([](void*) { return 0; }, nullptr), nullptr);
    int threadsBefore = threadCount();

    steps.clear();
    StartupSteps s;
    s.trace = [](const char* step) {
        steps.push_back(step);
        // The ticks are unsigned: had "free skin" never been traced, 0 minus the stop time would
        // wrap to a huge number and fail the limit of 1000 ms.
        if (steps.back() == "stop monitors") stopMonitorsAt = SDL_GetTicks();
        if (steps.back() == "free skin") freeSkinAt = SDL_GetTicks();
    };
    s.loadThemes = [] { steps.push_back("(load themes)"); };
    s.setupSortFolder = [] { steps.push_back("(sort folder)"); };
    s.restoreWindows = [](WindowStack&) {
        steps.push_back("(restore)");
        return 0;
    };
    s.saveRecentList = [] { steps.push_back("(save recent)"); };
    setRootWindowMaker([]() -> QuorixWindow* { return new QuitWindow(); });
    char arg0[] = "launcher";
    char* argv[] = {arg0, nullptr};
    testing::internal::CaptureStdout();
    int status = runLauncher(1, argv, s);
    std::string log = testing::internal::GetCapturedStdout();
    setRootWindowMaker(nullptr);

    EXPECT_EQ(0, status);
    // Names in parentheses come from the hooks, "root shown", "input" and "window deleted" from
    // QuitWindow, and the rest from the trace callback.
    std::vector<std::string> expect = {
        "key memory", "themes",           "(load themes)", "settings",           "skin",
        "sd card",    "(sort folder)",    "languages",     "monitors",           "pinyin",
        "lists",      "saved settings",   "restore",       "(restore)",          "root shown",
        "swap check", "main loop",        "input",         "window deleted",     "stop monitors",
        "free skin",  "save recent list", "(save recent)", "release key memory", "quit"};
    EXPECT_EQ(expect, steps);
    // The battery monitor sleeps 5 s between checks: stopping must wake it, not wait it out.
    EXPECT_LT(freeSkinAt - stopMonitorsAt, 1000u);
    EXPECT_EQ(6, QuitWindow::attachedVolume);
    EXPECT_EQ(nullptr, keyShm.block) << "key memory still attached";
    EXPECT_EQ(nullptr, currentThemeDir);
    EXPECT_EQ(nullptr, fontRegular);
    EXPECT_STREQ("no", getenv("quorin_show"));
    for (const char* line : {"quorin_show=yes AUDIODEV=/dev/dsp\n", "nothing to restore\n",
                             "1 window to free\n", "what happen\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    // Threads that were only told to stop must be gone shortly after.
    for (int i = 0; i < 50 && threadCount() > threadsBefore; i++) SDL_Delay(20);
    EXPECT_EQ(threadsBefore, threadCount());
}

TEST(KeyMemory, DefaultsOnFirstAttachAndSharedBetweenProcesses) {
    TempRoot root;
    KeyShm a;
    ASSERT_EQ(0, InitKeyShm(&a));
    const int defaults[] = {20, 10, 0, 0, 0, 8};
    for (int slot = 0; slot < KEYSHM_SLOT_COUNT; slot++)
        EXPECT_EQ(defaults[slot], GetKeyShm(&a, slot));
    SetKeyShm(&a, KEYSHM_VOLUME, 3);
    pid_t child = fork();
    if (child == 0) {
        // The child attaches through a handle of its own instead of the inherited one, so seeing 3
        // proves that the memory is shared and that a second attach doesn't put the defaults back.
        KeyShm b;
        InitKeyShm(&b);
        int seen = GetKeyShm(&b, KEYSHM_VOLUME);
        SetKeyShm(&b, KEYSHM_BGM_VOLUME, 15);
        UninitKeyShm(&b);
        // The exit status carries the child's finding. _exit also keeps the child from returning
        // into gtest and running the remaining tests a second time.
        _exit(seen == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the other process did not see the volume";
    // waitpid has returned, so the child's write is complete before this read.
    EXPECT_EQ(15, GetKeyShm(&a, KEYSHM_BGM_VOLUME));
    EXPECT_EQ(0, GetKeyShm(&a, 99)) << "a slot out of range reads 0";
    EXPECT_EQ(-1, SetKeyShm(&a, -1, 1));
    UninitKeyShm(&a);
    EXPECT_EQ(0, GetKeyShm(&a, KEYSHM_VOLUME)) << "a released handle reads nothing";
}

}  // namespace
