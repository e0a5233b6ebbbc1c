// The window base class, the window stack with its one-place pending queue, and the main loop.
#pragma once
#include <SDL/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct cJSON;

// Results of a window's input handler, shared by every window and action.
enum WindowResult {
    RESULT_CLOSE = 1,        // close the top window (never the last one)
    RESULT_QUIT = 2,         // end the loop when it is the last code of a burst
    RESULT_RUN_COMMAND = 3,  // end the loop at once so that the command file runs
    RESULT_CLOSE_ANY = 4,    // close the top window, even the last one
};

class QuorixWindow {
  public:
    QuorixWindow(int titleId, int type) : mTitleId(titleId), mType(type) {}
    virtual ~QuorixWindow() {}
    virtual int handleInput() = 0;
    virtual void draw(SDL_Surface* target) = 0;
    virtual void onHide() = 0;
    virtual void onShow() = 0;
    virtual void saveState(cJSON* state) = 0;
    virtual int restoreState(cJSON* state) = 0;
    virtual void tick() = 0;
    virtual void enterAnimation(SDL_Surface* target, void (*present)()) {}
    virtual void leaveAnimation(SDL_Surface* target, void (*present)()) {}
    // The name of what has the focus (a carousel icon, a list row, a key), "" when nothing has;
    // the main loop logs it when it changes, so that a script driving the program knows where
    // it is.
    virtual std::string focusText() const { return ""; }

    int type() const { return mType; }
    int titleId() const { return mTitleId; }
    const char* title() const;
    void dump() const;

  protected:
    int mTitleId;
    int mType;
};

using WindowStack = std::vector<std::unique_ptr<QuorixWindow>>;

extern WindowStack* windowStack;
extern std::vector<std::unique_ptr<QuorixWindow>> pendingWindows;
extern SDL_Surface* screenSurface;
extern SDL_Surface* backSurface;

void runMainLoop(WindowStack& stack);
void queueWindow(QuorixWindow* window);
// Shows a window and pushes it over the top window at once; without a stack it is deleted unshown.
void showAndPushWindow(QuorixWindow* window);
// Hands work from another thread to the main thread, which runs it before it draws the next
// frame; any thread.
void runOnMainThread(std::function<void()> task);
// Runs the work handed over so far, in order; main thread.
void runMainThreadTasks();
void discardPendingWindows();
void presentScreen();
void freeAllWindows(WindowStack& stack);
void createRootWindow(WindowStack& stack);

// The layers above the toolkit install what the loop calls but does not know: the root window's
// maker, and the saving of the window stack and list positions when the loop ends.
using RootWindowMaker = QuorixWindow* (*)();
using StackSaver = void (*)(WindowStack& stack);
void setRootWindowMaker(RootWindowMaker maker);
void setStackSaver(StackSaver saver);

// The status the process ends with once the loop is over: 0 unless a window asked for another
// (an accepted update package asks for 3, so that the process that started the launcher knows).
void setExitStatus(int status);
int exitStatus();
