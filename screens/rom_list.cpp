/*
 * Shows the rows of a ROM database as a list without loading a whole folder at once. Each move of
 * the cursor queues a job that reads one page of rows into an item cache and an image path cache,
 * and the list serves whatever those caches hold at the moment. Job and list agree on a row only
 * through its key, made of a prefix and the row number. When a job is done, a refresh event is
 * pushed so that the new rows can be picked up. prepareDB has to open the database before jobs can
 * read anything.
 */
#include "screens/rom_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/favourites.h"
#include "library/romdb.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "library/titles.h"
#include "runtime/settings.h"
#include "screens/actions.h"
#include "ui/keys.h"
#include "ui/skin.h"

namespace {

// The columns of "SELECT *" on a ROM table.
enum Column {
    // Each value is the zero-based place of a column in the result, so the order must match the
    // order of the table's columns.
    COL_ID,
    COL_DISP,
    COL_PATH,
    COL_IMGPATH,
    COL_TYPE,
    COL_PPATH,
    COL_PINYIN,
    COL_CPINYIN,
    COL_OPINYIN
};

// The text is copied because SQLite's pointer does not survive the next step. A NULL column
// becomes an empty string, so callers that care about the difference check the column type.
std::string textColumn(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string((const char*)t, (size_t)sqlite3_column_bytes(st, col)) : std::string();
}

// Prefix "A#2" and row 7 give "A#2_7". The worker and the list both build their keys here, which
// is what makes them match.
std::string rowKey(const std::string& prefix, int row) {
    return prefix + "_" + std::to_string(row);
}

}  // namespace

void freeCachedItem(void* item) {
    delete static_cast<ListItem*>(item);
}

// Paths are made with strdup and need free, while items are made with new and need delete; hence
// one function for each cache.
void freeCachedPath(void* path) {
    free(path);
}

// The database, both caches and the emulator are held as plain pointers and must outlive the job.
DBCacheWorker::DBCacheWorker(sqlite3* db, const std::string& table, const std::string& keyPrefix,
                             int first, int count, int winType, LruCache* itemCache,
                             LruCache* imageCache, EmuInfo* emu, const std::string& ppath,
                             const std::string& search, bool global)
    : mDb(db),
      mTable(table),
      mKeyPrefix(keyPrefix),
      mPpath(ppath),
      mSearch(search),
      mGlobal(global),
      mFirst(first),
      mCount(count),
      mWinType(winType),
      mItemCache(itemCache),
      mImageCache(imageCache),
      mEmu(emu) {
    mDBStrBuf[0] = 0;
}

void DBCacheWorker::run() {
    if (!mDb || !mEmu) return;
    // Only the leading run of cached rows is skipped. For first 20 and count 10 with rows 20 to 23
    // cached, i becomes 4 and the query asks for 6 rows from row 24; a cached row behind a gap is
    // read again.
    int i = 0;
    while (i < mCount && mItemCache->get(rowKey(mKeyPrefix, mFirst + i))) i++;
    if (i >= mCount) return;
    int rc = SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    if (!mSearch.empty()) {
        st = prepareSearchPage(mDb, mTable, *mEmu, mSearch, mFirst + i, mCount - i, &rc);
        snprintf(mDBStrBuf, sizeof mDBStrBuf, "%s", st ? sqlite3_sql(st) : "");
        printf("mDBStrBuf = %s\n", mDBStrBuf);
    } else {
        st = prepareFolderPage(mDb, mTable, mPpath, mFirst + i, mCount - i, &rc);
    }
    if (!st) {
        printf("get item %d, exec fail : %s\n", mFirst + i, sqlite3_errmsg(mDb));
        return;
    }
    // The favourites file is looked at once per page, not once per row.
    auto favourites = favouriteMarks(favouritesPath());
    const char* lang = get_language_file();
    const char* keyColumn = titleKeyColumn(*mEmu);
    // Columns are read by place, so the column name chosen for the emulator is turned into one;
    // any name other than cpinyin selects COL_PINYIN.
    int keyCol = strcmp(keyColumn, "cpinyin") == 0 ? COL_CPINYIN : COL_PINYIN;
    while (i < mCount) {
        int r = sqlite3_step(st);
        if (r != SQLITE_ROW) {
            // The end of the data arrives here as SQLITE_DONE, just as an error does. Rows cached
            // before it stay.
            printf("get item %d, db step return %d\n", mFirst + i, r);
            break;
        }
        std::string key = rowKey(mKeyPrefix, mFirst + i);
        std::string disp = textColumn(st, COL_DISP);
        // SQLite lets a column hold a value of another type, so the types are checked for each
        // row; a row that does not match gets no item.
        bool typed = sqlite3_column_type(st, COL_DISP) == SQLITE_TEXT &&
                     sqlite3_column_type(st, COL_PATH) == SQLITE_TEXT &&
                     sqlite3_column_type(st, COL_PPATH) == SQLITE_TEXT &&
                     sqlite3_column_type(st, COL_TYPE) == SQLITE_INTEGER;
        std::string imgpath = textColumn(st, COL_IMGPATH);
        if (typed) {
            std::string path = textColumn(st, COL_PATH);
            int type = sqlite3_column_int(st, COL_TYPE);
            const char* title = mEmu->shortname ? GetGameName(lang, disp.c_str()) : nullptr;
            std::string name = title ? title : disp;
            bool folder = type == 1;
            EmuAction* action =
                new EmuAction(mEmu, name, path, imgpath, mWinType, !folder, folder ? 1 : 0);
            // The name shown may be a looked-up title, so the folder's stored name is kept
            // separately.
            if (folder) action->dirName = disp;
            SDL_Surface* icon = folder ? skinFolderIcon : nullptr;
            ListItem* item = new ListItem(name.c_str(), icon, action, true);
            item->twoLine = !folder && !mSearch.empty() && mGlobal;
            if (!folder) {
                item->icon = item->twoLine ? nullptr : skinFileIcon;
                item->subText = mEmu->label;
            }
            item->searchKey = textColumn(st, keyCol);
            item->rawName = disp;
            item->fileKey = textColumn(st, COL_OPINYIN);
            item->favourite = !folder && favourites->hasRom(path);
            // Put in only after its fields are set, because the list can fetch the item from the
            // cache from here on.
            mItemCache->put(key, item);
            printf("put %s to cache , type=%d, path =%s, py=%s\n", key.c_str(), type, path.c_str(),
                   item->searchKey.c_str());
        }
        // A row without an image path gets no entry, and getImagePath then returns null for it.
        if (sqlite3_column_type(st, COL_IMGPATH) == SQLITE_TEXT && !imgpath.empty())
            mImageCache->put(key, strdup(imgpath.c_str()));
        // Counts rows that gave no item too, so the row number in the key stays in step with the
        // query's position.
        i++;
    }
    sqlite3_finalize(st);
}

void DBCacheWorker::done() {
    pushUserEvent(event_refresh);
}

DBCachedTextMenu::DBCachedTextMenu(const std::string& label, EmuInfo* emu, int winType,
                                   const std::string& search)
    : TextMenuDrawer(false, kPageRows),
      mQueue(new JobQueue(kQueueLimit)),
      mItemCache(freeCachedItem, kCacheCapacity),
      mImageCache(freeCachedPath, kCacheCapacity),
      mWinType(winType),
      mKeyPrefix(label),
      mEmu(emu) {
    mSearch = search;
    mKeyBuf[0] = 0;
}

DBCachedTextMenu::~DBCachedTextMenu() {
    // The queue goes first: its jobs use the database handle and both caches, which are released
    // below.
    mQueue.reset();
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
    mItemCache.clear();
    mImageCache.clear();
}

// Generation 0 uses the plain label, and the second successful search adds "#2". A job queued
// earlier still writes under its old prefix, so its rows cannot show up among the new results even
// if it finishes after the caches were cleared.
std::string DBCachedTextMenu::currentKeyPrefix() const {
    return mGeneration ? mKeyPrefix + "#" + std::to_string(mGeneration) : mKeyPrefix;
}

std::string DBCachedTextMenu::keyOf(int index) const {
    return rowKey(currentKeyPrefix(), index);
}

int DBCachedTextMenu::prepareDB(const std::string& dbPath, const std::string& table,
                                const std::string& ppath) {
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
    int rc = openRomDb(dbPath, &mDb);
    mDbPath = dbPath;
    mTable = table;
    mPpath = ppath.empty() ? "." : ppath;
    printf("prepareDB db %s, table %s, ppath %s\n", dbPath.c_str(), table.c_str(), mPpath.c_str());
    if (rc != SQLITE_OK) {
        printf("open db %s fail, db is %p\n", dbPath.c_str(), (void*)mDb);
        // SQLite can hand back a handle even when opening fails, and that handle has to be closed
        // as well.
        if (mDb) sqlite3_close(mDb);
        mDb = nullptr;
        return rc;
    }
    queueRows(0, kPageRows);
    return 0;
}

void DBCachedTextMenu::pushJob(DBCacheWorker* job) {
    mQueue->push(job);
}

// The job takes the prefix and search text as they are now, so change those first. A negative
// first is raised to 0 but count is not shortened, which callers near the top do themselves.
void DBCachedTextMenu::queueRows(int first, int count) {
    if (first < 0) first = 0;
    pushJob(new DBCacheWorker(mDb, mTable, currentKeyPrefix(), first, count, mWinType, &mItemCache,
                              &mImageCache, mEmu, mPpath, mSearch, false));
}

void DBCachedTextMenu::fetchForward() {
    if (!mDb) return;
    int n = kPageRows;
    // With pages of 10, cur 95 and 98 rows in total, 3 rows are asked for. An empty list gives 0,
    // and the job then returns before any query.
    if (cur + n > mTotal) n = mTotal - cur;
    queueRows(cur, n);
}

void DBCachedTextMenu::fetchBackward() {
    if (!mDb) return;
    // The page ends at the cursor. With pages of 10 and cur 4, first would be -5, so rows 0 to 4
    // are fetched instead, which makes n 5.
    int first = cur - (kPageRows - 1);
    int n = kPageRows;
    if (first < 0) {
        first = 0;
        n = cur + 1;
    }
    queueRows(first, n);
}

void DBCachedTextMenu::restorePos(int newCur, int newStart, int newEnd) {
    ListMenu::restorePos(newCur, newStart, newEnd);
    // The page as the list took it, never the stored numbers: a hostile file could ask for a
    // whole folder in one job, or for rows past any count.
    int first, n;
    restoredRows(kPageRows, &first, &n);
    // mDb is not tested here because run returns at once when the job has no database.
    queueRows(first, n);
}

// Null means that the row is not in the cache, for instance because its job has not run yet. The
// cache keeps ownership, so the pointer holds only as long as the entry does. Meeting a folder row
// turns row numbers off for the list.
void* DBCachedTextMenu::getItem(int index) {
    ListItem* item = static_cast<ListItem*>(mItemCache.get(keyOf(index)));
    if (item) {
        EmuAction* action = dynamic_cast<EmuAction*>(item->theaction);
        if (action && action->isDir) setShowRowNumbers(false);
    }
    return item;
}

const char* DBCachedTextMenu::getImagePath(int index) {
    return static_cast<const char*>(mImageCache.get(keyOf(index)));
}

int DBCachedTextMenu::next() {
    // The cursor moves first, since the fetch is worked out from the new cur; the other three
    // moves keep the same order.
    int r = ListMenu::next();
    fetchForward();
    return r;
}

int DBCachedTextMenu::pageDown() {
    int r = ListMenu::pageDown();
    fetchForward();
    return r;
}

int DBCachedTextMenu::prev() {
    int r = ListMenu::prev();
    fetchBackward();
    return r;
}

int DBCachedTextMenu::pageUp() {
    int r = ListMenu::pageUp();
    fetchBackward();
    return r;
}

// Returns the length of the text in bytes, not the number of hits: "mario" gives 5 even when
// nothing matches. Empty or null text gives 0.
int DBCachedTextMenu::search(const char* text) {
    std::string t = text ? text : "";
    printf("search %s\n", t.c_str());
    if (t.empty()) return 0;
    int found = 0;
    if (mDb && mEmu) {
        int rc = SQLITE_OK;
        found = countSearchRows(mDb, mTable, *mEmu, t, &rc);
        if (rc != SQLITE_OK) printf("db exec at %d fail: %s\n", 4152, sqlite3_errmsg(mDb));
    }
    // Without a hit the list, its position and its caches stay as they were.
    if (found > 0) {
        printf("search %s found %d items\n", t.c_str(), found);
        // Saved before cur, start and end are reset below, so that the folder's position is not
        // lost to the search.
        setFolderPosition(folderPositions, folderPositionKey(mEmu->rompath, mPpath), cur, start,
                          end);
        mSearch = t;
        mTotal = found;
        mGeneration++;
        mItemCache.clear();
        mImageCache.clear();
        cur = start = end = 0;
        // Comes after the new search text and generation are set, because the job is built from
        // both.
        queueRows(0, kPageRows);
    }
    return (int)t.size();
}

DBCachedTextMenu* create_rom_browser_menu(EmuInfo* emu, int winType, const std::string& ppath,
                                          const std::string& search) {
    if (!emu) return nullptr;
    DBCachedTextMenu* list = new DBCachedTextMenu(emu->label, emu, winType, search);
    printf("create_rom_browser_menu %p, search %s\n", (void*)list, search.c_str());
    // The count and the first page have to describe the same rows, so both get the same folder and
    // search text. If opening the database then fails, the list is still returned, and its cursor
    // moves queue nothing.
    list->setCount(prepareRomDb(*emu, ppath, search));
    list->prepareDB(romDbPath(*emu), romDbFolder(*emu), ppath.empty() ? "." : ppath);
    return list;
}
