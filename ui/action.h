// The job behind a list row, a popup row, a dialog button or the keyboard's search key.
#pragma once
#include <functional>
#include <string>

class ListItem;

class Action {
  public:
    // winType: the window or system type of the list the action belongs to; -1 for popups.
    explicit Action(int winType = -1) : mWinType(winType) {}
    virtual ~Action() {}
    // Runs the job for the chosen row's name; returns a window result code (-1 nothing more to
    // do, 0 a window was pushed, 1 close, 3 run the command file, 4 a popup was queued).
    virtual int dowork(const std::string& name) = 0;
    // Opens the detail page of a row; -1 when there is none.
    virtual int showDetail(ListItem* item, int index) { return -1; }
    virtual bool canFavourite() { return false; }

    int winType() const { return mWinType; }

  protected:
    int mWinType;
};

// A job with its user data: the work of a confirmation or progress dialog, knowing nothing of
// the window that runs it.
class GeneralAction : public Action {
  public:
    using Job = std::function<int(const char* userData)>;
    GeneralAction(int winType, Job job, const char* userData)
        : Action(winType), mJob(std::move(job)), mUserData(userData) {}
    int dowork(const std::string&) override { return mJob ? mJob(mUserData) : -1; }

  private:
    Job mJob;
    const char* mUserData;
};

// A job that does nothing and closes the window that ran it.
int donoting_action(const char* userData);
