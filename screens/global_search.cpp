/*
 * Presents the search hits of many ROM databases as one continuous list. Opening counts the hits
 * of each system and keeps a connection to every database that has some, as a segment. A row
 * number of the whole list is turned into a segment and a row inside it by walking the counts.
 * getItem and getImagePath look only in two caches, which queued jobs fill after the cursor moves
 * or a position is restored. Both sides must build the same keys for a row.
 */
#include "screens/global_search.h"

#include <algorithm>
#include <cstdio>

#include "library/catalogue.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "runtime/clock.h"
#include "screens/menu_factory.h"
#include "screens/rom_list.h"
#include "ui/skin.h"

namespace {

const char* const kTwoLineSelection = "skin/bg-list-2line-f.png";
constexpr int kFetchRows = 5;

}  // namespace

MultiDBCachedTextMenu::MultiDBCachedTextMenu(const std::string& search)
    : TextMenuDrawer(true, kRowsPerPage),
      mQueue(new JobQueue(kQueueLimit)),
      mItemCache(freeCachedItem, kCacheCapacity),
      mImageCache(freeCachedPath, kCacheCapacity) {
    // Must be set before openSegments, which opens nothing for an empty search. That call only
    // counts; no row is fetched yet.
    mSearch = search;
    openSegments();
    selectionBg = loadThemeImage(kTwoLineSelection);
    rowHeight = kRowHeight;
    showRowNumbers = false;
}

MultiDBCachedTextMenu::~MultiDBCachedTextMenu() {
    // The job thread reads the connections: it stops before they close.
    mQueue.reset();
    for (RomDbSegment& s : mSegments) sqlite3_close(s.db);
    mSegments.clear();
}

// The order of opening fixes the order of the rows: built-in systems first, then custom emulators.
int MultiDBCachedTextMenu::openSegments() {
    mTotal = 0;
    if (mSearch.empty()) return 0;
    int began = getTickMs();
    auto open = [this](EmuInfo& emu) {
        int n = openSegment(&emu);
        if (n > 0) printf("%s have %d items\n", emu.rompath.c_str(), n);
    };
    for (EmuInfo& emu : builtinSystems) open(emu);
    for (EmuInfo& emu : customEmulators) open(emu);
    // The unsigned subtraction stays right when the tick counter wraps between the two readings.
    printf("prepare cost %dms\n", (int)((unsigned)getTickMs() - (unsigned)began));
    for (const RomDbSegment& s : mSegments) mTotal += s.count;
    return (int)mSegments.size();
}

// Returns the number of hits, or 0 if the system adds no segment. With hits the connection passes
// to the segment and is closed by the destructor; on the other paths it is closed here.
int MultiDBCachedTextMenu::openSegment(EmuInfo* emu) {
    if (!emu || emu->rompath.empty()) return 0;
    std::string path = romDbPath(*emu);
    std::string folder = romDbFolder(*emu);
    sqlite3* db = nullptr;
    // Read-only: counting must not leave an empty file that would pass for a built database.
    if (openRomDb(path, &db, true) != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails, and closing a null one does
        // nothing.
        sqlite3_close(db);
        return 0;
    }
    // A table of other columns would give rows that never load.
    int rc = checkRomTable(db, folder);
    int n = rc == SQLITE_OK ? countSearchRows(db, folder, *emu, mSearch, &rc) : 0;
    if (rc != SQLITE_OK) printf("db exec at %d fail: %s\n", 91, dbErrorText(db, rc));
    if (n > 0) {
        RomDbSegment s;
        s.db = db;
        s.name = folder;
        s.count = n;
        // This is the address of the catalogue's own entry, so the system lists must stay in place
        // while this menu lives.
        s.emu = emu;
        // The segment's number keeps apart two systems whose folders share a name.
        s.keyPrefix = mKeyPrefix + "_" + std::to_string(mSegments.size()) + "_" + folder;
        mSegments.push_back(s);
        printf("%s %d items\n", folder.c_str(), n);
        return n;
    }
    sqlite3_close(db);
    return 0;
}

// With segments of 3 and 5 rows, row 4 is row 1 of segment 1. On false the two outputs are left
// unset.
bool MultiDBCachedTextMenu::locate(int row, int* segment, int* local) const {
    if (row < 0 || row >= mTotal) return false;
    int first = 0;
    for (size_t i = 0; i < mSegments.size(); i++) {
        if (row < first + mSegments[i].count) {
            *segment = (int)i;
            *local = row - first;
            return true;
        }
        first += mSegments[i].count;
    }
    return false;
}

// The jobs get the same prefix and count rows from the segment's start too, so the local number
// belongs here, not the global one. An empty key means there is no such row.
std::string MultiDBCachedTextMenu::keyOf(int row) const {
    int segment, local;
    if (!locate(row, &segment, &local)) return "";
    return mSegments[segment].keyPrefix + "_" + std::to_string(local);
}

void* MultiDBCachedTextMenu::getItem(int index) {
    std::string key = keyOf(index);
    return key.empty() ? nullptr : mItemCache.get(key);
}

const char* MultiDBCachedTextMenu::getImagePath(int index) {
    std::string key = keyOf(index);
    return key.empty() ? nullptr : static_cast<const char*>(mImageCache.get(key));
}

void MultiDBCachedTextMenu::pushJob(DBCacheWorker* job) {
    mQueue->push(job);
}

// Splits a range into one job per segment it touches. With segments of 3 and 5 rows, index 2 and n
// 4 give a job for the last row of the first and one for rows 0 to 2 of the second. Rows past the
// end are dropped.
void MultiDBCachedTextMenu::prepareBGWorkers(int index, int n) {
    int segStart = 0;
    for (RomDbSegment& s : mSegments) {
        if (n <= 0) break;
        int segEnd = segStart + s.count;
        if (index < segEnd && index >= segStart) {
            int take = std::min(n, segEnd - index);
            pushJob(new DBCacheWorker(s.db, s.name, s.keyPrefix, index - segStart, take,
                                      WT_GLOBAL_SEARCH, &mItemCache, &mImageCache, s.emu, mPpath,
                                      mSearch, true));
            index += take;
            n -= take;
        }
        segStart = segEnd;
    }
}

// Asks for the cursor row and those after it, cut at the end: with 12 rows and the cursor on 10, n
// is 2.
void MultiDBCachedTextMenu::fetchForward() {
    int n = cur + kFetchRows > mTotal ? mTotal - cur : kFetchRows;
    printf("fetchForward prepareBGWorkers index=%d, lenreq=%d\n", cur, n);
    prepareBGWorkers(cur, n);
}

// Asks for the five rows above the cursor and the cursor row itself: 8 gives rows 3 to 8, while 2
// gives rows 0 to 2.
void MultiDBCachedTextMenu::fetchBackward() {
    int index = cur - kFetchRows, n = kFetchRows + 1;
    if (index < 0) {
        index = 0;
        n = cur + 1;
    }
    printf("fetchBackward prepareBGWorkers index=%d, lenreq=%d\n", index, n);
    prepareBGWorkers(index, n);
}

void MultiDBCachedTextMenu::restorePos(int c, int s, int e) {
    ListMenu::restorePos(c, s, e);
    // The page as the list took it, never the stored numbers, which a hostile file may hold.
    int index, n;
    restoredRows(kFetchRows, &index, &n);
    printf("restorePos prepareBGWorkers index=%d, lenreq=%d\n", index, n);
    prepareBGWorkers(index, n);
}

// As in the three methods below, the base moves first, because the fetch reads the new cur.
int MultiDBCachedTextMenu::next() {
    int r = ListMenu::next();
    fetchForward();
    return r;
}

int MultiDBCachedTextMenu::prev() {
    int r = ListMenu::prev();
    fetchBackward();
    return r;
}

int MultiDBCachedTextMenu::pageDown() {
    int r = ListMenu::pageDown();
    fetchForward();
    return r;
}

int MultiDBCachedTextMenu::pageUp() {
    int r = ListMenu::pageUp();
    fetchBackward();
    return r;
}

void MultiDBCachedTextMenu::reloadTheme() {
    // A std::string must not be compared with a null pointer, so no theme counts as an empty name.
    const char* now = currentThemeDir ? currentThemeDir : "";
    if (themeDir == now) return;
    TextMenuDrawer::reloadTheme();
    // The base reloads the one-line selection bar; this list keeps the two-line one.
    if (selectionBg) SDL_FreeSurface(selectionBg);
    selectionBg = loadThemeImage(kTwoLineSelection);
}
