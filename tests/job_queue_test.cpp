/*
 * Checks how a job queue that runs jobs on its own thread orders, drops and deletes what is pushed
 * to it. Jobs write their ids into a journal that the test thread and the queue thread share under
 * one mutex. A gate job blocks inside its run, which holds the queue thread still while the test
 * pushes more jobs behind it. The load test uses atomic counters instead and leaves the timing to
 * chance.
 */
#include "runtime/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the jobs of one test did, in order.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;       // ids, in the order run was called
    std::vector<int> deleted;   // ids of jobs deleted without running
    std::vector<int> finished;  // ids whose done followed their run on the queue thread
    bool gateOpen = false;
    bool gateReached = false;

    // The condition is called with the mutex held, so it must not lock it again. A condition that
    // never turns true hangs the test.
    void waitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, condition);
    }
    void openGate() {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

class RecordingJob : public BGWorker {
  public:
    RecordingJob(Journal& journal, int id, bool gate = false)
        : mJournal(journal), mId(id), mGate(gate), mCaller(std::this_thread::get_id()) {}
    ~RecordingJob() override {
        std::lock_guard<std::mutex> lock(mJournal.mutex);
        if (!mRan) mJournal.deleted.push_back(mId);
        mJournal.changed.notify_all();
    }
    void run() override {
        std::unique_lock<std::mutex> lock(mJournal.mutex);
        mRan = true;
        mJournal.ran.push_back(mId);
        if (mGate) {
            mJournal.gateReached = true;
            mJournal.changed.notify_all();
            // Waiting releases the mutex, so the test can meanwhile lock the journal and dropped
            // jobs can record their deletion.
            mJournal.changed.wait(lock, [this] { return mJournal.gateOpen; });
        }
    }
    void done() override {
        std::lock_guard<std::mutex> lock(mJournal.mutex);
        // An id is left out if run did not come first or if the thread that built the job calls
        // this, so either mistake shows as a missing id.
        if (mRan && std::this_thread::get_id() != mCaller) mJournal.finished.push_back(mId);
    }

  private:
    Journal& mJournal;
    int mId;
    bool mGate;
    bool mRan = false;
    std::thread::id mCaller;
};

TEST(JobQueueThreads, LimitBelowOneBecomesFive) {
    const struct { int given, expected; } cases[] = {{0, 5}, {-4, 5}, {1, 1}, {10, 10}};
    for (const auto& c : cases) {
        JobQueue queue(c.given);
        EXPECT_EQ(c.expected, queue.limit()) << c.given;
    }
}

TEST(JobQueueThreads, RunsNewestFirstAndDropsTheOldestBeyondTheLimit) {
    Journal journal;
    {
        JobQueue queue(10);
        queue.push(new RecordingJob(journal, 0, true));
        journal.waitFor([&] { return journal.gateReached; });
        // Job 0 is already running and takes no waiting place. Ids 1 to 10 fill the limit, then
        // pushing 11 drops 1 and pushing 12 drops 2.
        for (int id = 1; id <= 12; id++) queue.push(new RecordingJob(journal, id));
        {
            std::lock_guard<std::mutex> lock(journal.mutex);
            EXPECT_EQ((std::vector<int>{1, 2}), journal.deleted);
        }
        EXPECT_EQ(10, queue.waiting());
        journal.openGate();
        // The eleventh id is noted inside run, before that job's done. Leaving the scope destroys
        // the queue and lets the job finish, so the lists below are complete and need no lock.
        journal.waitFor([&] { return journal.ran.size() == 11; });
    }
    EXPECT_EQ((std::vector<int>{0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}), journal.ran);
    EXPECT_EQ(journal.ran, journal.finished);
    EXPECT_EQ((std::vector<int>{1, 2}), journal.deleted);
}

TEST(JobQueueThreads, DestructionFinishesTheRunningJobAndDeletesTheWaitingOnes) {
    Journal journal;
    JobQueue* queue = new JobQueue(10);
    queue->push(new RecordingJob(journal, 0, true));
    journal.waitFor([&] { return journal.gateReached; });
    for (int id = 1; id <= 3; id++) queue->push(new RecordingJob(journal, id));
    // The deletion blocks until job 0 returns, which needs openGate, so it gets its own thread.
    // The closed gate also keeps the queue alive while the loop below polls it.
    std::thread destroyer([&] { delete queue; });
    // The destructor waits for the running job; let it go once the queue has been told to stop.
    while (!queue->stopping()) std::this_thread::yield();
    journal.openGate();
    destroyer.join();
    EXPECT_EQ((std::vector<int>{0}), journal.ran);
    EXPECT_EQ((std::vector<int>{0}), journal.finished);
    // Newest first, as they waited.
    EXPECT_EQ((std::vector<int>{3, 2, 1}), journal.deleted);
}

TEST(JobQueueThreads, EveryJobRunsOrIsDeletedExactlyOnceUnderLoad) {
    std::atomic<int> ran{0}, deleted{0};
    struct CountingJob : BGWorker {
        std::atomic<int>& ranCount;
        std::atomic<int>& deletedCount;
        bool didRun = false;
        CountingJob(std::atomic<int>& r, std::atomic<int>& d) : ranCount(r), deletedCount(d) {}
        ~CountingJob() override {
            if (!didRun) deletedCount++;
        }
        void run() override {
            didRun = true;
            ranCount++;
        }
        void done() override {}
    };
    const int pushed = 5000;
    {
        JobQueue queue(10);
        for (int i = 0; i < pushed; i++) queue.push(new CountingJob(ran, deleted));
        while (ran.load() == 0) std::this_thread::yield();
    }
    // The queue is gone by now: a lost job makes the sum less than 5000, one counted twice makes
    // it more.
    EXPECT_EQ(pushed, ran + deleted);
}

}  // namespace
