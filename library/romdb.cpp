#include "library/romdb.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/catalogue.h"
#include "library/romdb_build.h"
#include "library/systems.h"
#include "runtime/clock.h"
#include "runtime/file_count.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "ui/busy_screen.h"

namespace {

// Statement number of a failed count's log line.
constexpr int kCountCode = 3826;

// Unsigned subtraction wraps, so the difference stays right when the tick count passes the int
// limit: from 2147483647 to -2147483639 gives 10.
unsigned elapsedMs(int since) {
    return (unsigned)getTickMs() - (unsigned)since;
}

// "%text%" for LIKE ... ESCAPE '\', so that the user's "%" and "_" stay literal.
std::string containsPattern(const std::string& text) {
    // With the text 50%_a the result is %50\%\_a%.
    std::string p = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') p += '\\';
        p += c;
    }
    return p + "%";
}

// Runs a count statement with its values bound; 0 when it yields no row.
int runCount(sqlite3* db, const std::string& sql, const std::string* values, int nValues, int* rc) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int count = 0;
    if (r == SQLITE_OK) {
        for (int i = 0; i < nValues; i++)
            sqlite3_bind_text(st, i + 1, values[i].data(), (int)values[i].size(), SQLITE_TRANSIENT);
        r = sqlite3_step(st);
        // Both a row and the end of the results become SQLITE_OK, so callers need to compare with
        // that one code. A count of 0 together with another code means the query failed, not that
        // the list is empty.
        if (r == SQLITE_ROW) {
            count = sqlite3_column_int(st, 0);
            r = SQLITE_OK;
        } else if (r == SQLITE_DONE) {
            r = SQLITE_OK;
        }
    }
    // Also reached when the prepare failed; finalizing a null statement does nothing.
    sqlite3_finalize(st);
    if (rc) *rc = r;
    return count;
}

// Most systems store the same text in both keys; the second LIKE is then skipped.
std::string searchCondition(const EmuInfo& emu) {
    // The same ?1 is used twice but bound once. If both keys are equal, a row that failed the
    // first LIKE would fail the second as well, so nothing is lost by skipping it. SQLite's LIKE
    // ignores the case of ASCII letters.
    std::string key = titleKeyColumn(emu);
    return "type=0 AND (" + key + " LIKE ?1 ESCAPE '\\' OR (opinyin <> " + key +
           " AND opinyin LIKE ?1 ESCAPE '\\'))";
}

// Binds ?1 to the value, ?2 to the offset and ?3 to the count, so each query passed in must use
// the numbers that way. The statement goes to the caller unstepped, to be stepped and finalized
// there; rc tells only whether the prepare worked.
sqlite3_stmt* preparePage(sqlite3* db, const std::string& sql, const std::string& value, int offset,
                          int count, int* rc) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc) *rc = r;
    if (r != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    // SQLITE_TRANSIENT has SQLite copy the text, because the value may be a temporary that is gone
    // when the caller steps the statement.
    sqlite3_bind_text(st, 1, value.data(), (int)value.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, offset);
    sqlite3_bind_int(st, 3, count);
    return st;
}

// A failure counts as not ordered, which leads to paging with OFFSET; that works for any build,
// only slower.
bool builtInPageOrder(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool ordered = false;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        ordered = sqlite3_column_int(st, 0) == kPageOrderBuild;
    sqlite3_finalize(st);
    return ordered;
}

// The id of a folder's first row in page order; false when the folder has none.
bool firstRowId(sqlite3* db, const std::string& folder, const std::string& ppath,
                sqlite3_int64* id) {
    std::string sql = "SELECT id FROM " + romTableIdentifier(folder) +
                      " WHERE ppath=?1 ORDER BY type DESC, disp ASC, id ASC LIMIT 1;";
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, ppath.data(), (int)ppath.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            *id = sqlite3_column_int64(st, 0);
            found = true;
        }
    }
    sqlite3_finalize(st);
    return found;
}

// Name and declared type of each column, in order, as kRomColumns creates them.
struct ColumnShape {
    std::string name, type;
};

const std::vector<ColumnShape>& tableShape() {
    static const std::vector<ColumnShape> shape = [] {
        std::vector<ColumnShape> out;
        std::string all = kRomColumns;
        size_t from = 0;
        while (from < all.size()) {
            size_t comma = all.find(',', from);
            if (comma == std::string::npos) comma = all.size();
            std::string column = all.substr(from, comma - from);
            size_t space = column.find(' ');
            size_t typeEnd = column.find(' ', space + 1);
            out.push_back({column.substr(0, space), column.substr(space + 1, typeEnd - space - 1)});
            from = comma + 1;
        }
        return out;
    }();
    return shape;
}

// The path with its folder resolved, so that only a link at the file itself stops the open.
std::string withRealFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    char* real = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
    if (!real) return path;
    std::string out = std::string(real) + path.substr(slash);
    free(real);
    return out;
}

// SQLite opens a journal it finds beside the file (to roll it back) with a blocking open, so a
// FIFO there would stop it for ever, and a link there makes every write fail (SQLite never
// follows it). A writer removes whatever is no regular file there (a folder is the player's); a
// reader gives up. Returns false when the file must not be opened.
bool clearSideFiles(const std::string& path, bool remove) {
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        std::string name = path + side;
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        if (remove && !S_ISDIR(st.st_mode)) {
            printf(S_ISLNK(st.st_mode) ? "remove link %s\n" : "remove %s, not a regular file\n",
                   name.c_str());
            unlink(name.c_str());
        } else if (!remove) {
            printf("%s is not a regular file, unreadable\n", name.c_str());
            return false;
        }
    }
    return true;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void closeDb(sqlite3*& db) {
    // SQLite usually hands out a handle even when opening fails, so a failed open must come
    // through here as well.
    if (db) sqlite3_close(db);
    db = nullptr;
}

// Whether a folder's database is a real file with a table of this format; anything else is
// built again.
bool isBuiltRomDb(const EmuInfo& emu) {
    std::string path = romDbPath(emu);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    sqlite3* db = nullptr;
    bool built =
        openRomDb(path, &db, true) == SQLITE_OK && checkRomTable(db, romDbFolder(emu)) == SQLITE_OK;
    closeDb(db);
    return built;
}

// Opens the file again after it was deleted; null when even that fails.
sqlite3* reopenFresh(const std::string& path) {
    // The old handle must be closed before this call. The whole file goes, so a new build starts
    // without any table.
    unlink(path.c_str());
    sqlite3* db = nullptr;
    int rc = openRomDb(path, &db);
    printf("open again %s : %s\n", path.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (rc != SQLITE_OK) closeDb(db);
    return db;
}

}  // namespace

// Table and index names cannot be bound as parameters, so a folder name is made a quoted
// identifier with its inner quotes doubled: my "x" becomes "my ""x""".
std::string quoteIdentifier(const std::string& name) {
    std::string q = name;
    replaceAll(q, "\"", "\"\"");
    return "\"" + q + "\"";
}

std::string lastPathComponent(const std::string& path) {
    if (path.empty()) return path;
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    std::string trimmed = path.substr(0, end + 1);
    size_t slash = trimmed.rfind('/');
    // "a/b//" gives "b". A single component below the root keeps its slash: "/x" gives "/x".
    if (slash == std::string::npos || slash == 0) return trimmed;
    return trimmed.substr(slash + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, so the loop would not end.
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Goes on behind the inserted text. Otherwise doubling a quote would find its own result
        // again and never finish.
        at += to.size();
    }
}

std::string romDbFolder(const EmuInfo& emu) {
    return lastPathComponent(emu.rompath);
}

// The folder name goes into both the file and the table name: a ROM path ending in "/FC" leads to
// "FC/FC_cache", the version number and ".db". Raising ROMLIST_DB_VERSION therefore makes each
// system start a new file.
std::string romDbPath(const EmuInfo& emu) {
    return emu.rompath + "/" + romDbFolder(emu) + "_cache" + std::to_string(ROMLIST_DB_VERSION) +
           ".db";
}

std::string romTableIdentifier(const std::string& folder) {
    return quoteIdentifier(folder + "_roms");
}

// The Chinese key is used only when the system has short names and the interface runs in ch.lang;
// otherwise pinyin holds the right key.
const char* titleKeyColumn(const EmuInfo& emu) {
    const char* lang = get_language_file();
    return emu.shortname && lang && strcmp(lang, "ch.lang") == 0 ? "cpinyin" : "pinyin";
}

int openRomDb(const std::string& path, sqlite3** db, bool readOnly) {
    *db = nullptr;
    if (!clearSideFiles(path, !readOnly)) return SQLITE_CANTOPEN;
    std::string real = withRealFolder(path);
    // SQLite opens a read-only file with a blocking open, which waits for ever on a FIFO: the
    // file is first opened here, where only a regular file passes and nothing waits.
    if (readOnly) {
        int fd = openRegularFd(real, O_NOFOLLOW);
        if (fd < 0) return SQLITE_CANTOPEN;
        close(fd);
    }
    int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW |
                (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return sqlite3_open_v2(real.c_str(), db, flags, nullptr);
}

const char* dbErrorText(sqlite3* db, int rc) {
    // A check of our own fails with no SQLite error behind it: name the code it gave instead.
    return db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

int checkRomTable(sqlite3* db, const std::string& folder) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "PRAGMA table_info(" + romTableIdentifier(folder) + ");";
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const std::vector<ColumnShape>& expected = tableShape();
    size_t n = 0;
    bool same = true;
    while (rc == SQLITE_OK) {
        int r = sqlite3_step(st);
        if (r == SQLITE_DONE) break;
        if (r != SQLITE_ROW) {
            rc = r;
            break;
        }
        const unsigned char* name = sqlite3_column_text(st, 1);
        const unsigned char* type = sqlite3_column_text(st, 2);
        if (n >= expected.size() || !name || !type || expected[n].name != (const char*)name ||
            strcasecmp(expected[n].type.c_str(), (const char*)type) != 0)
            same = false;
        n++;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) return rc;
    // No columns: the table does not exist yet, which the build mends as for a new folder.
    return n == 0 || (same && n == expected.size()) ? SQLITE_OK : SQLITE_CORRUPT;
}

bool isDamagedDb(int rc) {
    // Extended result codes keep the primary code in the low byte: 267 & 0xff is 11,
    // SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

int countFolderRows(sqlite3* db, const std::string& folder, const std::string& ppath, int* rc) {
    std::string values[] = {ppath.empty() ? std::string(".") : ppath};
    return runCount(db, "SELECT COUNT(*) FROM " + romTableIdentifier(folder) + " WHERE ppath=?1;",
                    values, 1, rc);
}

int countSearchRows(sqlite3* db, const std::string& folder, const EmuInfo& emu,
                    const std::string& search, int* rc) {
    std::string values[] = {containsPattern(search)};
    return runCount(db,
                    "SELECT COUNT(*) FROM " + romTableIdentifier(folder) + " WHERE " +
                        searchCondition(emu) + ";",
                    values, 1, rc);
}

sqlite3_stmt* prepareFolderPage(sqlite3* db, const std::string& folder, const std::string& ppath,
                                int offset, int count, int* rc) {
    std::string where = ppath.empty() ? std::string(".") : ppath;
    sqlite3_int64 first = 0;
    // With a first id of 41, offset 20 and count 10 this reads ids 61 to 70. The ppath test stops
    // the last page from running into the next folder's rows. It relies on ids without gaps:
    // deleting single rows from such a file would make pages come up short.
    if (builtInPageOrder(db) && firstRowId(db, folder, where, &first)) {
        return preparePage(
            db,
            "SELECT * FROM " + romTableIdentifier(folder) +
                " NOT INDEXED WHERE id >= ?2 AND id < ?2 + ?3 AND ppath=?1 ORDER BY id;",
            where, (int)(first + offset), count, rc);
    }
    return preparePage(db,
                       "SELECT * FROM " + romTableIdentifier(folder) +
                           " WHERE ppath=?1 ORDER BY type DESC, disp ASC LIMIT ?2, ?3;",
                       ppath.empty() ? std::string(".") : ppath, offset, count, rc);
}

sqlite3_stmt* prepareSearchPage(sqlite3* db, const std::string& folder, const EmuInfo& emu,
                                const std::string& search, int offset, int count, int* rc) {
    // Matches are scattered over the ids, so a search is paged with OFFSET even in a file built in
    // page order.
    return preparePage(db,
                       "SELECT * FROM " + romTableIdentifier(folder) + " WHERE " +
                           searchCondition(emu) + " ORDER BY type DESC, disp ASC LIMIT ?2, ?3;",
                       containsPattern(search), offset, count, rc);
}

int prepareRomDb(const EmuInfo& emu, const std::string& ppath, const std::string& search) {
    int t0 = getTickMs();
    std::string where = ppath.empty() ? "." : ppath;
    if (emu.rompath.empty()) {
        printf("prepareRomDb %s: no rom folder\n", emu.label.c_str());
        return 0;
    }
    std::string path = romDbPath(emu);
    std::string folder = romDbFolder(emu);
    sqlite3* db = nullptr;
    int count = 0;
    int rc = openRomDb(path, &db);
    if (rc != SQLITE_OK) {
        printf("open db %s fail: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        closeDb(db);
        // A folder in the file's place is the player's: it stays, and the list stays empty.
        if (isFolder(path))
            printf("db %s is a folder, not a database\n", path.c_str());
        else
            db = reopenFresh(path);
    } else {
        rc = checkRomTable(db, folder);
        if (rc == SQLITE_OK)
            count = search.empty() ? countFolderRows(db, folder, where, &rc)
                                   : countSearchRows(db, folder, emu, search, &rc);
        if (rc != SQLITE_OK) printf("db exec at %d fail: %s\n", kCountCode, dbErrorText(db, rc));
        if (isDamagedDb(rc)) {
            // A file that is no database, a damaged one or one whose table has other columns
            // would fail at every open: start over.
            printf("db %s is damaged, rebuild it\n", path.c_str());
            closeDb(db);
            db = reopenFresh(path);
            count = 0;
        }
    }
    if (count > 0) {
        closeDb(db);
        return count;
    }
    printf("count %d item from db cost %d ms ppath %s\n", count, (int)elapsedMs(t0), where.c_str());
    if (search.empty()) {
        int built = importGameList(emu.gamelist, folder, db, emu.extlist);
        if (built <= 0) {
            if (scanProgress.total == 0)
                scanProgress.total = std::max(0, countFiles(emu.rompath, countableRomFilter));
            built = readFromFS(emu, folder, db);
        }
        count = built;
        // The build reports the top level; a sub-folder's list needs its own count.
        if (db && where != ".") count = countFolderRows(db, folder, where, &rc);
    }
    if (db) {
        printf("rc is %d , close db %p\n", 0, (void*)db);
        closeDb(db);
    }
    printf("prepare db in phase2 cost %d ms\n", (int)elapsedMs(t0));
    return count;
}

int prepareAllRomDbs() {
    std::vector<const EmuInfo*> systems;
    for (const EmuInfo& e : builtinSystems) systems.push_back(&e);
    for (const EmuInfo& e : customEmulators) systems.push_back(&e);
    std::vector<int> counts;
    int sum = 0;
    for (const EmuInfo* e : systems) {
        int n = 0;
        if (!e->rompath.empty() && !isBuiltRomDb(*e))
            n = countFiles(e->rompath, countableRomFilter);
        if (n < 0) n = 0;
        counts.push_back(n);
        sum += n;
    }
    scanProgress.total = sum;
    for (size_t i = 0; i < systems.size(); i++) {
        if (counts[i] == 0) continue;
        int n = prepareRomDb(*systems[i], ".", "");
        printf("db %s %d items\n", systems[i]->rompath.c_str(), n);
    }
    scanProgress.total = 0;
    return sum;
}
