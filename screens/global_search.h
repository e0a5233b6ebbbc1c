// The global search list: the games matching one search text in every system's database, laid
// end to end, paged in by background jobs like a single system's list.
#pragma once
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/job_queue.h"
#include "runtime/lru_cache.h"
#include "ui/text_menu.h"

struct EmuInfo;
class DBCacheWorker;

// One system with matches, in list order.
struct RomDbSegment {
    sqlite3* db;            // owned by the list
    std::string name;       // the folder name; the table is this name followed by "_roms"
    int count;              // matching games in this system
    EmuInfo* emu;           // borrowed
    std::string keyPrefix;  // "global_search", the segment's number and its name
};

class MultiDBCachedTextMenu : public TextMenuDrawer {
  public:
    static constexpr int kQueueLimit = 10;
    static constexpr int kCacheCapacity = 1000;
    static constexpr int kRowsPerPage = 4;
    static constexpr int kRowHeight = 41;

    explicit MultiDBCachedTextMenu(const std::string& search);
    // Stops the job thread first, then closes every segment's connection and frees the rows.
    ~MultiDBCachedTextMenu() override;

    // Counts the matches of every built-in system, then every custom emulator; the number of
    // segments with matches.
    int openSegments();
    // The match count of one system; keeps its connection as a segment when it has matches.
    // Databases are opened read-only: a system without one is left out and gets no empty file.
    int openSegment(EmuInfo* emu);

    void restorePos(int cur, int start, int end) override;
    void* getItem(int index) override;
    const char* getImagePath(int index) override;
    int count() override { return mTotal; }
    int next() override;
    int prev() override;
    int pageUp() override;
    int pageDown() override;
    void reloadTheme() override;

    // Queues page jobs for n rows from the global row index, one job per segment touched.
    void prepareBGWorkers(int index, int n);
    // The segment and its local row of a global row; false outside the list.
    bool locate(int row, int* segment, int* local) const;
    // The cache key of a global row, "" outside the list.
    std::string keyOf(int row) const;
    const std::vector<RomDbSegment>& segments() const { return mSegments; }

  protected:
    // Hands a page job to the queue; tests watch the jobs here.
    virtual void pushJob(DBCacheWorker* job);
    void fetchForward();
    void fetchBackward();

    std::unique_ptr<JobQueue> mQueue;
    LruCache mItemCache;
    LruCache mImageCache;
    int mTotal = 0;
    std::string mKeyPrefix = "global_search";
    std::string mPpath = ".";
    std::vector<RomDbSegment> mSegments;
};
