#include "ui/window.h"

#include <cstdio>
#include <mutex>

#include "runtime/events.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/status_bar.h"

// Borrowed: runMainLoop points it at its argument and resets it to null at the end.
WindowStack* windowStack = nullptr;
std::vector<std::unique_ptr<QuorixWindow>> pendingWindows;
SDL_Surface* screenSurface = nullptr;
SDL_Surface* backSurface = nullptr;

namespace {
std::mutex mainThreadTasksLock;
std::vector<std::function<void()>> mainThreadTasks;

RootWindowMaker rootWindowMaker = nullptr;
StackSaver stackSaver = nullptr;
int requestedExitStatus = 0;

// The window is still on the stack during its animation and onHide; pop_back then deletes it, so
// callers must drop their pointers to it.
void closeTopWindow(WindowStack& stack) {
    QuorixWindow* top = stack.back().get();
    top->leaveAnimation(backSurface, presentScreen);
    top->onHide();
    printf("hide window:");
    top->dump();
    stack.pop_back();
    printf("top windows is delete\n");
}

// The window and focus the last frame logged: each change is logged once.
const QuorixWindow* focusWindow = nullptr;
std::string focusLogged;

void logFocus(const QuorixWindow* top) {
    std::string text = top->focusText();
    if (top == focusWindow && text == focusLogged) return;
    focusWindow = top;
    focusLogged = text;
    if (text.empty()) return;
    printf("focus on %s, window type %d\n", text.c_str(), top->type());
    // A script that drives the program reads this line: it goes out now, whatever the buffering.
    fflush(stdout);
}

// Peeking leaves the event in the queue for the handler. The pump comes first because
// SDL_PeepEvents does not collect new input itself.
bool eventQueued() {
    SDL_PumpEvents();
    SDL_Event ev;
    return SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}
}  // namespace

const char* QuorixWindow::title() const {
    return mTitleId < 0 ? "" : getLangString(mTitleId);
}

void QuorixWindow::dump() const {
    printf("title %s, type %d\n", title(), mType);
}

void setRootWindowMaker(RootWindowMaker maker) {
    rootWindowMaker = maker;
}
void setStackSaver(StackSaver saver) {
    stackSaver = saver;
}

void showAndPushWindow(QuorixWindow* window) {
    if (!window) return;
    if (!windowStack) {
        printf("no window stack, window not shown\n");
        delete window;
        return;
    }
    // onShow runs before the push, so the previous top is still on top of the stack while it runs.
    window->onShow();
    windowStack->emplace_back(window);
}

void setExitStatus(int status) {
    requestedExitStatus = status;
}
int exitStatus() {
    return requestedExitStatus;
}

void presentScreen() {
    if (!screenSurface || !backSurface) return;
    SDL_BlitSurface(backSurface, nullptr, screenSurface, nullptr);
    flipScreen();
}

// These windows get onHide although onShow has not run, so onHide must cope with that.
void discardPendingWindows() {
    for (auto& w : pendingWindows) w->onHide();
    pendingWindows.clear();
}

// A newer window replaces one still waiting, and null just empties the queue.
void queueWindow(QuorixWindow* window) {
    discardPendingWindows();
    if (window) pendingWindows.emplace_back(window);
}

// Goes from the top down. Each window is already off the stack when its onHide runs, but is
// deleted only afterwards.
void freeAllWindows(WindowStack& stack) {
    printf("%ld window to free\n", (long)stack.size());
    while (!stack.empty()) {
        std::unique_ptr<QuorixWindow> top = std::move(stack.back());
        stack.pop_back();
        top->onHide();
    }
}

// Without a maker or a root the stack stays as it was; if it is empty, runMainLoop then goes
// straight to its closing steps.
void createRootWindow(WindowStack& stack) {
    if (!rootWindowMaker) return;
    QuorixWindow* root = rootWindowMaker();
    if (!root) {
        printf("no root window\n");
        return;
    }
    root->onShow();
    stack.emplace_back(root);
}

void runOnMainThread(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> hold(mainThreadTasksLock);
        mainThreadTasks.push_back(std::move(task));
    }
    // Wakes a main loop that waits for a key.
    pushUserEvent(event_refresh);
}

void runMainThreadTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> hold(mainThreadTasksLock);
        // The swap keeps the lock short and lets a task call runOnMainThread without deadlock;
        // what it adds waits for the next call.
        tasks.swap(mainThreadTasks);
    }
    for (auto& task : tasks) task();
}

void runMainLoop(WindowStack& stack) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // A shutdown signal during start-up still ends the run the orderly way.
        if (ev.type == SDL_QUIT) noteQuitRequest();
        noteDroppedEvent(ev);
    }
    windowStack = &stack;
    focusWindow = nullptr;
    focusLogged.clear();
    while (!stack.empty() && !quitRequested()) {
        runMainThreadTasks();
        QuorixWindow* t = stack.back().get();
        // A window about to be covered is not ticked again: its tick could start timers whose
        // events would reach the cover.
        if (pendingWindows.empty()) t->tick();
        t->enterAnimation(backSurface, presentScreen);
        t->draw(backSurface);
        if (t->type() != 28) {
            drawSoundCardIcon(backSurface, true);
            drawBatteryIcon(backSurface, true);
        }
        presentScreen();
        logFocus(t);

        if (!pendingWindows.empty()) {
            std::unique_ptr<QuorixWindow> w = std::move(pendingWindows.back());
            pendingWindows.pop_back();
            w->onShow();
            stack.push_back(std::move(w));
            discardPendingWindows();
            continue;
        }

        int code = 0;
        for (;;) {
            code = t->handleInput();
            if (quitRequested()) break;
            if ((code == RESULT_CLOSE && stack.size() > 1) || code == RESULT_CLOSE_ANY) {
                closeTopWindow(stack);
                break;
            }
            if (code == RESULT_RUN_COMMAND) {
                if (!stack.empty() && stack.back()->type() < 0) {
                    stack.back()->onHide();
                    stack.pop_back();
                }
                break;
            }
            // A window opened by this handler takes the next input, after it has been drawn.
            if (stack.empty() || stack.back().get() != t || !pendingWindows.empty()) break;
            if (!eventQueued()) break;
        }
        if (code == RESULT_QUIT || code == RESULT_RUN_COMMAND) break;
    }
    runMainThreadTasks();
    if (stackSaver) stackSaver(stack);
    freeAllWindows(stack);
    // A window queued by the last handler (a popup after code 4 on the last window) is never
    // shown; it goes now, while SDL and the fonts are still up.
    discardPendingWindows();
    windowStack = nullptr;
    clearQuitRequest();
}
