// The game list of one ROM folder (its top level or a sub-folder) or of a search in one system:
// rows are paged in from the folder's database by background jobs into two caches.
#pragma once
#include <sqlite3.h>

#include <memory>
#include <string>

#include "runtime/job_queue.h"
#include "runtime/lru_cache.h"
#include "ui/text_menu.h"

struct EmuInfo;

// One page request: rows first .. first + count - 1 of a folder or a search, turned into list
// items on the list's job thread.
class DBCacheWorker : public BGWorker {
  public:
    DBCacheWorker(sqlite3* db, const std::string& table, const std::string& keyPrefix, int first,
                  int count, int winType, LruCache* itemCache, LruCache* imageCache, EmuInfo* emu,
                  const std::string& ppath, const std::string& search, bool global);
    void run() override;
    // Posts the redraw event, whatever run achieved.
    void done() override;

    int first() const { return mFirst; }
    int count() const { return mCount; }
    const std::string& keyPrefix() const { return mKeyPrefix; }

  private:
    char mDBStrBuf[512];
    sqlite3* mDb;        // the list's connection (borrowed)
    std::string mTable;  // the folder name
    std::string mKeyPrefix;
    std::string mPpath;
    std::string mSearch;
    bool mGlobal;
    int mFirst;
    int mCount;
    int mWinType;
    LruCache* mItemCache;
    LruCache* mImageCache;
    EmuInfo* mEmu;
};

// Frees the values of the two caches.
void freeCachedItem(void* item);
void freeCachedPath(void* path);

class DBCachedTextMenu : public TextMenuDrawer {
  public:
    static constexpr int kQueueLimit = 10;
    static constexpr int kCacheCapacity = 1000;
    static constexpr int kPageRows = 5;

    DBCachedTextMenu(const std::string& label, EmuInfo* emu, int winType,
                     const std::string& search);
    // Stops the job thread (the running job finishes, waiting ones are dropped), then closes the
    // connection and frees the cached rows.
    ~DBCachedTextMenu() override;

    // Opens the database and asks for the first page; 0 or SQLite's error.
    int prepareDB(const std::string& dbPath, const std::string& table, const std::string& ppath);

    void restorePos(int cur, int start, int end) override;
    void* getItem(int index) override;
    const char* getImagePath(int index) override;
    int count() override { return mTotal; }
    void setCount(int n) { mTotal = n; }
    int next() override;
    int prev() override;
    int pageUp() override;
    int pageDown() override;
    // The in-place search; returns the length of text, 0 for an empty one. A search without hits
    // leaves the list as it was.
    int search(const char* text) override;

    // The cache key of row i in the current generation of rows.
    std::string keyOf(int index) const;
    // The label, and after a search the generation of rows: "FC", then "FC#1", ...
    std::string currentKeyPrefix() const;
    sqlite3* connection() const { return mDb; }
    EmuInfo* emu() const { return mEmu; }
    const std::string& ppath() const { return mPpath; }
    const std::string& table() const { return mTable; }
    int winType() const { return mWinType; }

  protected:
    // Hands a page request to the job queue; tests watch the requests here.
    virtual void pushJob(DBCacheWorker* job);
    void queueRows(int first, int count);
    void fetchForward();
    void fetchBackward();

    std::unique_ptr<JobQueue> mQueue;
    LruCache mItemCache;
    LruCache mImageCache;
    sqlite3* mDb = nullptr;
    std::string mDbPath;
    std::string mTable;
    int mWinType;
    int mTotal = 0;
    std::string mKeyPrefix;
    char mKeyBuf[640];
    EmuInfo* mEmu;
    std::string mPpath = ".";
    // Bumped by every search that replaces the rows, so that rows a job was still loading for
    // the old query never answer for the new one.
    int mGeneration = 0;
};

// The game list of an emulator's folder ppath, or of a search in it; builds the folder's
// database first when it has no rows. The caller shows a busy screen meanwhile.
DBCachedTextMenu* create_rom_browser_menu(EmuInfo* emu, int winType, const std::string& ppath,
                                          const std::string& search);
