// Dialogs between a choice and a lengthy or destructive job: a confirmation with Cancel and OK,
// and a progress box that runs its job on a worker thread and closes when the job has ended.
#pragma once
#include <SDL/SDL.h>

#include <atomic>
#include <memory>

#include "ui/action.h"
#include "ui/float_window.h"

class DialogWindow : public FloatWindow {
  public:
    // Takes ownership of action (may be null), which runs when OK is chosen.
    DialogWindow(int titleTextId, int messageTextId, Action* action);
    ~DialogWindow() override;
    int handleInput() override;
    void draw(SDL_Surface* target) override;
    void onShow() override;
    // The chosen button's text.
    std::string focusText() const override;

    int selected() const { return mSelected; }
    bool drawnBox() const { return mDrawnBox; }

  private:
    void drawDrawnLayout(SDL_Surface* target);

    int mTitleTextId;
    int mMessageTextId;
    int mSelected = 1;  // 0 Cancel, 1 OK
    SDL_Surface* mPopBg = nullptr;
    SDL_Surface* mSelectionBg = nullptr;
    SDL_Surface* mOkFocused = nullptr;
    SDL_Surface* mCancelFocused = nullptr;
    SDL_Surface* mOkNormal = nullptr;
    SDL_Surface* mCancelNormal = nullptr;
    std::unique_ptr<Action> mAction;
    bool mDrawnBox = false;
};

class ProgressDialog : public FloatWindow {
  public:
    // Takes ownership of job.
    ProgressDialog(int textId, GeneralAction* job);
    ~ProgressDialog() override;
    // Starts the worker; a second call starts nothing, so the job runs once.
    void onShow() override;
    // Waits for the worker.
    void onHide() override;
    int handleInput() override { return 1; }
    // Animates on the back and screen surfaces until the job has ended, then returns.
    void draw(SDL_Surface* target) override;
    int runAction();

    bool running() const { return mRunning.load() != 0; }

  private:
    static int progressWorkerThread(void* dialog);

    int mTextId;
    SDL_Surface* mPopBg = nullptr;
    std::unique_ptr<GeneralAction> mJob;
    SDL_Thread* mThread = nullptr;
    std::atomic<int> mRunning{0};
};
