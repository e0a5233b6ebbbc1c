/*
 * Runs jobs on one thread, with a single mutex guarding both the list and the running flag. push
 * adds at the front and cuts from the back, while threadMain sleeps until there is work or a stop,
 * then takes from the front through pop. Jobs run and are deleted outside the lock, so a slow one
 * doesn't block push. The destructor clears the flag, wakes and joins the thread, and only then
 * deletes the leftovers.
 */
#include "runtime/job_queue.h"

#include <cstdio>
#include <system_error>

#include "platform/log.h"

JobQueue::JobQueue(int limit) : mLimit(limit < 1 ? kDefaultLimit : limit) {
    try {
        mThread = std::thread(&JobQueue::threadMain, this);
    } catch (const std::system_error& e) {
        // Without a thread the jobs only wait, and are deleted with the queue.
        logError("job queue thread failed: %s\n", e.what());
    }
}

JobQueue::~JobQueue() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
    }
    mCondition.notify_all();
    if (mThread.joinable()) mThread.join();
    for (BGWorker* job : mJobs) delete job;
    mJobs.clear();
}

int JobQueue::push(BGWorker* job) {
    if (!job) return 0;
    BGWorker* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // With limit 5 and five jobs waiting, the back one goes and the count stays 5.
        if ((int)mJobs.size() >= mLimit) {
            dropped = mJobs.back();
            mJobs.pop_back();
        }
        mJobs.push_front(job);
    }
    mCondition.notify_one();
    // A job's destructor may be heavy; the queue thread need not wait for it.
    delete dropped;
    return 0;
}

BGWorker* JobQueue::pop() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobs.empty()) return nullptr;
    BGWorker* job = mJobs.front();
    mJobs.pop_front();
    return job;
}

int JobQueue::waiting() {
    std::lock_guard<std::mutex> lock(mMutex);
    return (int)mJobs.size();
}

bool JobQueue::stopping() {
    std::lock_guard<std::mutex> lock(mMutex);
    return !mRunning;
}

void JobQueue::threadMain() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mCondition.wait(lock, [this] { return !mRunning || !mJobs.empty(); });
            if (!mRunning) return;
        }
        // pop locks mMutex itself, so the wait's lock must be released first; another pop caller
        // may have emptied the list in between, hence the null check.
        if (BGWorker* job = pop()) {
            job->run();
            job->done();
            delete job;
        }
    }
}
