// Background jobs and the queue thread that runs them, newest first.
#pragma once
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

// A job for a JobQueue. The queue calls run, then done, both on its own thread, and then deletes
// the job; a job dropped or left waiting is deleted without either call.
class BGWorker {
  public:
    virtual ~BGWorker() {}
    virtual void run() = 0;
    virtual void done() = 0;
};

// One thread that runs pushed jobs one at a time, always the newest waiting job first. When
// `limit` jobs already wait, a push first deletes the oldest one: a list scrolled quickly asks for
// many pages and only the last one matters.
class JobQueue {
  public:
    static constexpr int kDefaultLimit = 5;

    // A limit below 1 becomes kDefaultLimit.
    explicit JobQueue(int limit);
    // Lets the running job finish, joins the thread and deletes the jobs still waiting unrun.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Takes ownership of job; returns 0.
    int push(BGWorker* job);
    // The newest waiting job, taken out of the queue, or null.
    BGWorker* pop();

    int limit() const { return mLimit; }
    // Jobs waiting, not counting the one running.
    int waiting();
    // True once destruction has begun: no further job will start.
    bool stopping();

  private:
    void threadMain();

    int mLimit;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::list<BGWorker*> mJobs;  // newest first
    bool mRunning = true;
    std::thread mThread;
};
