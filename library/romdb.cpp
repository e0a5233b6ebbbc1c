#include "library/romdb.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <rapidxml.hpp>
#include <string_view>

#include "library/catalogue.h"
#include "library/gamelist_xml.h"
#include "library/pinyin.h"
#include "library/systems.h"
#include "library/titles.h"
#include "platform/log.h"
#include "platform/root.h"
#include "runtime/clock.h"
#include "runtime/file_count.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/utf8.h"
#include "ui/busy_screen.h"

namespace {

// The table's columns, exactly as every database of this format has them.
constexpr const char* kColumns =
    "id INTEGER PRIMARY KEY AUTOINCREMENT,disp TEXT NOT NULL,path TEXT NOT NULL,imgpath TEXT NOT "
    "NULL,type INTEGER DEFAULT 0,ppath TEXT NOT NULL,pinyin TEXT NOT NULL,cpinyin TEXT NOT "
    "NULL,opinyin TEXT NOT NULL";
// Entry names are listed under at most this many bytes.
constexpr size_t kMaxDispBytes = 127;
// A gamelist larger than this is not read.
constexpr long kMaxGamelistBytes = 512L * 1024 * 1024;

// Statement numbers of the build log lines.
struct BuildCodes {
    int drop, create, insertGame, insertFolder;
};
constexpr BuildCodes kImportCodes = {3387, 3403, 3486, 3486};
constexpr BuildCodes kScanCodes = {3726, 3742, 3658, 3681};
constexpr int kCountCode = 3826;
// The user_version of a file built here: its rows were inserted in page order (each folder's
// rows together, folders first, then by name), so row n of a folder has the folder's first id
// plus n and a page is found without walking the rows before it. A file built otherwise is paged
// with OFFSET.
constexpr int kPageOrderBuild = 0x524F4D37;

unsigned elapsedMs(int since) {
    return (unsigned)getTickMs() - (unsigned)since;
}

std::string quoteIdentifier(const std::string& name) {
    std::string q = name;
    replaceAll(q, "\"", "\"\"");
    return "\"" + q + "\"";
}

// "%text%" for LIKE ... ESCAPE '\', so that the user's "%" and "_" stay literal.
std::string containsPattern(const std::string& text) {
    std::string p = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') p += '\\';
        p += c;
    }
    return p + "%";
}

std::string initialsOf(const char* text) {
    char* k = getPinyinInitials(text);
    std::string out = k ? k : "";
    free(k);
    return out;
}

// The extension from the last "." of name, or null.
const char* extensionOf(const char* name) {
    return strrchr(name, '.');
}

bool beginsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool beginsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int exec(sqlite3* db, const std::string& sql, int code, FILE* log, const char* word) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK && code) {
        const char* why = err ? err : sqlite3_errmsg(db);
        if (log == stderr)
            logError("db exec at %d %s: %s\n", code, word, why);
        else
            fprintf(log, "db exec at %d %s: %s\n", code, word, why);
    }
    sqlite3_free(err);
    return rc;
}

// One build of a folder's table: drop, create, the inserts in one transaction through one
// prepared statement, the page index, and a checked commit.
class TableBuild {
  public:
    TableBuild(sqlite3* db, const std::string& folder, const BuildCodes& codes)
        : mDb(db), mTable(romTableIdentifier(folder)), mFolder(folder), mCodes(codes) {}
    ~TableBuild() {
        if (mInsert) sqlite3_finalize(mInsert);
    }

    // Drop and create; true when the table was created.
    bool recreate() {
        exec(mDb, "DROP TABLE " + mTable + ";", mCodes.drop, stderr, "error");
        mCreated = exec(mDb, "CREATE TABLE " + mTable + "(" + kColumns + ");", mCodes.create,
                        stderr, "error") == SQLITE_OK;
        return mCreated;
    }
    bool created() const { return mCreated; }

    void begin() {
        mInTransaction = exec(mDb, "BEGIN TRANSACTION;", 0, stdout, "") == SQLITE_OK;
        std::string sql = "INSERT INTO " + mTable +
                          "(disp,path,imgpath,type,ppath,pinyin,cpinyin,opinyin) "
                          "VALUES(?1,?2,?3,?4,?5,?6,?7,?8);";
        if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &mInsert, nullptr) != SQLITE_OK) {
            mInsert = nullptr;
        }
    }

    // Inserts one row; true on success. Failures are logged with the build's statement number.
    bool insert(bool folderRow, const std::string& disp, const std::string& path,
                const std::string& imgpath, const std::string& ppath, const std::string& pinyin,
                const std::string& cpinyin, const std::string& opinyin) {
        int code = folderRow ? mCodes.insertFolder : mCodes.insertGame;
        int t0 = getTickMs();
        int rc = SQLITE_MISUSE;
        if (mInsert) {
            sqlite3_bind_text(mInsert, 1, disp.data(), (int)disp.size(), SQLITE_STATIC);
            sqlite3_bind_text(mInsert, 2, path.data(), (int)path.size(), SQLITE_STATIC);
            sqlite3_bind_text(mInsert, 3, imgpath.data(), (int)imgpath.size(), SQLITE_STATIC);
            sqlite3_bind_int(mInsert, 4, folderRow ? 1 : 0);
            sqlite3_bind_text(mInsert, 5, ppath.data(), (int)ppath.size(), SQLITE_STATIC);
            sqlite3_bind_text(mInsert, 6, pinyin.data(), (int)pinyin.size(), SQLITE_STATIC);
            sqlite3_bind_text(mInsert, 7, cpinyin.data(), (int)cpinyin.size(), SQLITE_STATIC);
            sqlite3_bind_text(mInsert, 8, opinyin.data(), (int)opinyin.size(), SQLITE_STATIC);
            rc = sqlite3_step(mInsert);
            sqlite3_reset(mInsert);
        }
        mInsertMs += elapsedMs(t0);
        if (rc != SQLITE_DONE) {
            logError("db exec at %d error: %s\n", code, sqlite3_errmsg(mDb));
            return false;
        }
        return true;
    }

    // Adds the page index and commits. A commit that fails (card full, read-only) is rolled
    // back: then nothing of this build is stored and false is returned.
    bool commit() {
        if (mInsert) {
            sqlite3_finalize(mInsert);
            mInsert = nullptr;
        }
        if (mCreated) {
            exec(mDb, "PRAGMA user_version = " + std::to_string(kPageOrderBuild) + ";", 0, stdout,
                 "");
            exec(mDb,
                 "CREATE INDEX IF NOT EXISTS " + quoteIdentifier(mFolder + "_roms_page") + " ON " +
                     mTable + "(ppath, type DESC, disp);",
                 0, stdout, "");
            // Searches read every game's keys; this index holds them compactly.
            exec(mDb,
                 "CREATE INDEX IF NOT EXISTS " + quoteIdentifier(mFolder + "_roms_keys") + " ON " +
                     mTable + "(type, pinyin, cpinyin, opinyin);",
                 0, stdout, "");
        }
        if (!mInTransaction) return false;
        char* err = nullptr;
        int rc = sqlite3_exec(mDb, "END TRANSACTION;", nullptr, nullptr, &err);
        if (rc == SQLITE_OK) return true;
        printf("commit %s fail: %s, rolled back\n", mTable.c_str(),
               err ? err : sqlite3_errmsg(mDb));
        sqlite3_free(err);
        sqlite3_exec(mDb, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }

    // Inserts the rows of a SELECT of the eight inserted columns in one statement; the number
    // inserted, 0 when it fails (logged as a game insert).
    int insertRows(const char* select) {
        int t0 = getTickMs();
        std::string sql = "INSERT INTO " + mTable +
                          "(disp,path,imgpath,type,ppath,pinyin,cpinyin,opinyin) " + select + ";";
        int rc = exec(mDb, sql, mCodes.insertGame, stderr, "error");
        mInsertMs += elapsedMs(t0);
        return rc == SQLITE_OK ? sqlite3_changes(mDb) : 0;
    }

    unsigned insertMs() const { return mInsertMs; }

  private:
    sqlite3* mDb;
    std::string mTable;
    std::string mFolder;
    BuildCodes mCodes;
    sqlite3_stmt* mInsert = nullptr;
    bool mCreated = false;
    bool mInTransaction = false;
    unsigned mInsertMs = 0;
};

// The keys of one scanned file, as the emulator's short-name flag wants them.
struct RomKeys {
    std::string pinyin, cpinyin, opinyin;
};

RomKeys keysOfFile(const EmuInfo& emu, const std::string& disp) {
    RomKeys k;
    k.opinyin = initialsOf(disp.c_str());
    if (!emu.shortname) {
        k.pinyin = k.cpinyin = k.opinyin;
        return k;
    }
    const char* en = GetGameName("en.lang", disp.c_str());
    const char* ch = GetGameName("ch.lang", disp.c_str());
    k.pinyin = en ? initialsOf(en) : k.opinyin;
    k.cpinyin = ch ? initialsOf(ch) : k.opinyin;
    printf("dispname=%s,endisp=%s,chdisp=%s,pyen=%s,pych=%s\n", disp.c_str(), en ? en : "(null)",
           ch ? ch : "(null)", en ? k.pinyin.c_str() : "(null)", ch ? k.cpinyin.c_str() : "(null)");
    return k;
}

// The kind of a directory entry; entries the listing does not type are asked with lstat.
enum class EntryKind { File, Folder, Other };

EntryKind kindOf(const struct dirent* e, const std::string& path) {
    switch (e->d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_UNKNOWN: {
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) return EntryKind::Other;
            if (S_ISREG(st.st_mode)) return EntryKind::File;
            if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
            return EntryKind::Other;
        }
        default:
            return EntryKind::Other;
    }
}

// The length of a file's display name: at most 127 bytes of its name, never splitting a
// character, cut at the last "." among them.
size_t dispLength(const char* name) {
    size_t cut = utf8CutBytes(name, kMaxDispBytes);
    const void* dot = memrchr(name, '.', cut);
    return dot ? (size_t)((const char*)dot - name) : cut;
}

// The files of one folder listing, kept as their names in one buffer and an index of small
// entries, so that a large folder costs little more than its names.
class FileListing {
  public:
    void add(const char* name) {
        size_t n = strlen(name);
        mEntries.push_back({(uint32_t)mNames.size(), (uint16_t)n, (uint16_t)dispLength(name)});
        mNames.append(name, n + 1);
    }
    // By display name, files of the same display name in listing order.
    void sortByDisp() {
        std::sort(mEntries.begin(), mEntries.end(), [this](const Entry& x, const Entry& y) {
            std::string_view dx = disp(x), dy = disp(y);
            return dx < dy || (dx == dy && x.at < y.at);
        });
    }
    size_t size() const { return mEntries.size(); }
    const char* name(size_t i) const { return mNames.data() + mEntries[i].at; }
    std::string_view disp(size_t i) const { return disp(mEntries[i]); }

  private:
    struct Entry {
        uint32_t at;
        uint16_t nameLen, dispLen;
    };
    std::string_view disp(const Entry& e) const { return {mNames.data() + e.at, e.dispLen}; }

    std::string mNames;
    std::vector<Entry> mEntries;
};

// One folder of the scan: its files and, at the top level, its sub-folders. Returns the rows
// inserted at this level; total counts every row inserted.
int handleDir(const std::string& dirPath, const std::string& imgDir, const EmuInfo& emu,
              TableBuild& build, bool nested, int& total) {
    std::string ppath = ".";
    if (nested) {
        size_t slash = dirPath.rfind('/');
        ppath = slash == std::string::npos ? dirPath : dirPath.substr(slash + 1);
    }
    int added = 0;
    printf("handleDir start\n");
    DIR* dir = opendir(dirPath.c_str());
    if (dir) {
        // The listing is read whole and inserted in page order, so that each folder's rows get
        // consecutive ids (see kPageOrderBuild).
        FileListing files;
        std::vector<std::string> folders;
        std::string path = dirPath + "/";
        const size_t base = path.size();
        while (struct dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            path.resize(base);
            path += name;
            EntryKind kind = kindOf(e, path);
            if (kind == EntryKind::File) {
                if (!isHiddenFile(path.c_str(), name, emu.hidebios)) files.add(name);
            } else if (kind == EntryKind::Folder && !nested && name[0] != '.') {
                folders.push_back(name);
            }
        }
        std::sort(folders.begin(), folders.end());
        std::vector<std::string> shown;
        for (const std::string& name : folders)
            if (handleDir(dirPath + "/" + name, imgDir, emu, build, true, total) > 0)
                shown.push_back(name);
        for (const std::string& name : shown) {
            std::string folderPath = dirPath + "/" + name;
            if (build.insert(true, name, folderPath, folderPath, ".", "", "", "")) {
                added++;
                total++;
            }
        }
        files.sortByDisp();
        std::string disp, imgpath;
        for (size_t i = 0; i < files.size(); i++) {
            disp.assign(files.disp(i));
            path.resize(base);
            path += files.name(i);
            imgpath.clear();
            if (!imgDir.empty()) imgpath.assign(imgDir).append("/").append(disp).append(".png");
            RomKeys k = keysOfFile(emu, disp);
            printf("inset to db shortname %d, name %s\n", emu.shortname, disp.c_str());
            if (build.insert(false, disp, path, imgpath, ppath, k.pinyin, k.cpinyin, k.opinyin)) {
                added++;
                total++;
            }
            scanProgress.done++;
        }
        printf("closedir %s %p\n", dirPath.c_str(), (void*)dir);
        closedir(dir);
    }
    printf("handleDir end newly add %d roms, total %d roms now\n", added, total);
    return added;
}

// Whether an extension (without its dot) begins with one of an emulator's own extensions.
bool claimsExtension(const std::vector<std::string>& extlist, const char* ext) {
    for (const std::string& token : extlist)
        if (!token.empty() && strncasecmp(ext, token.c_str(), token.size()) == 0) return true;
    return false;
}

// The games an import keeps, to be inserted in page order (see kPageOrderBuild): sorted in one
// buffer while they are few, and past gamelistSortBytes in a temporary table that SQLite keeps
// and sorts on disk, so that the import's memory does not grow with the list.
class SortedImport {
  public:
    SortedImport(sqlite3* db, TableBuild& build) : mDb(db), mBuild(build) {}
    ~SortedImport() {
        if (mAdd) sqlite3_finalize(mAdd);
        if (mSpilled) exec(mDb, "DROP TABLE IF EXISTS temp.import_games;", 0, stdout, "");
    }

    void add(const char* disp, const std::string& path, const std::string& imgpath,
             const std::string& keys) {
        if (!mSpilled && mText.size() + strlen(disp) + path.size() + imgpath.size() + keys.size() +
                                 4 * sizeof(uint32_t) >
                             gamelistSortBytes)
            spill();
        if (mSpilled) {
            addToTable(disp, strlen(disp), path, imgpath, keys);
            return;
        }
        mStarts.push_back((uint32_t)mText.size());
        put(disp, strlen(disp));
        put(path.data(), path.size());
        put(imgpath.data(), imgpath.size());
        put(keys.data(), keys.size());
    }

    // Inserts the games by name, those of the same name in file order; the rows inserted.
    int insert() {
        if (mSpilled)
            return mBuild.insertRows(
                "SELECT disp,path,imgpath,0,'.',keys,keys,keys FROM temp.import_games ORDER BY "
                "disp,seq");
        std::sort(mStarts.begin(), mStarts.end(), [this](uint32_t x, uint32_t y) {
            size_t a = x, b = y;
            std::string_view nx = take(a), ny = take(b);
            return nx < ny || (nx == ny && x < y);
        });
        int added = 0;
        std::string disp, path, imgpath, keys;
        for (uint32_t start : mStarts) {
            size_t at = start;
            disp.assign(take(at));
            path.assign(take(at));
            imgpath.assign(take(at));
            keys.assign(take(at));
            if (mBuild.insert(false, disp, path, imgpath, ".", keys, keys, keys)) added++;
        }
        return added;
    }

  private:
    // Moves the buffered games into the temporary table; later ones go straight there.
    void spill() {
        mSpilled = true;
        // On disk even where SQLite's build keeps temporary tables in memory by default.
        exec(mDb, "PRAGMA temp_store = FILE;", 0, stdout, "");
        exec(mDb, "DROP TABLE IF EXISTS temp.import_games;", 0, stdout, "");
        if (exec(mDb,
                 "CREATE TEMP TABLE import_games(seq INTEGER PRIMARY KEY,disp TEXT NOT NULL,path "
                 "TEXT NOT NULL,imgpath TEXT NOT NULL,keys TEXT NOT NULL);",
                 kImportCodes.create, stderr, "error") != SQLITE_OK ||
            sqlite3_prepare_v2(mDb,
                               "INSERT INTO temp.import_games(disp,path,imgpath,keys) "
                               "VALUES(?1,?2,?3,?4);",
                               -1, &mAdd, nullptr) != SQLITE_OK)
            mAdd = nullptr;
        std::string path, imgpath, keys;
        for (uint32_t start : mStarts) {
            size_t at = start;
            std::string_view disp = take(at);
            path.assign(take(at));
            imgpath.assign(take(at));
            keys.assign(take(at));
            addToTable(disp.data(), disp.size(), path, imgpath, keys);
        }
        std::string().swap(mText);
        std::vector<uint32_t>().swap(mStarts);
    }
    void addToTable(const char* disp, size_t dispSize, const std::string& path,
                    const std::string& imgpath, const std::string& keys) {
        int rc = SQLITE_MISUSE;
        if (mAdd) {
            sqlite3_bind_text(mAdd, 1, disp, (int)dispSize, SQLITE_STATIC);
            sqlite3_bind_text(mAdd, 2, path.data(), (int)path.size(), SQLITE_STATIC);
            sqlite3_bind_text(mAdd, 3, imgpath.data(), (int)imgpath.size(), SQLITE_STATIC);
            sqlite3_bind_text(mAdd, 4, keys.data(), (int)keys.size(), SQLITE_STATIC);
            rc = sqlite3_step(mAdd);
            sqlite3_reset(mAdd);
        }
        if (rc != SQLITE_DONE)
            logError("db exec at %d error: %s\n", kImportCodes.insertGame, sqlite3_errmsg(mDb));
    }
    void put(const char* text, size_t n) {
        uint32_t len = (uint32_t)n;
        mText.append((const char*)&len, sizeof len);
        mText.append(text, n);
    }
    std::string_view take(size_t& at) const {
        uint32_t len;
        memcpy(&len, mText.data() + at, sizeof len);
        std::string_view v(mText.data() + at + sizeof len, len);
        at += sizeof len + len;
        return v;
    }

    sqlite3* mDb;
    TableBuild& mBuild;
    sqlite3_stmt* mAdd = nullptr;
    bool mSpilled = false;
    // Each game's disp, path, imgpath and keys, each led by its length.
    std::string mText;
    std::vector<uint32_t> mStarts;
};

// Runs a count statement with its values bound; 0 when it yields no row.
int runCount(sqlite3* db, const std::string& sql, const std::string* values, int nValues, int* rc) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int count = 0;
    if (r == SQLITE_OK) {
        for (int i = 0; i < nValues; i++)
            sqlite3_bind_text(st, i + 1, values[i].data(), (int)values[i].size(), SQLITE_TRANSIENT);
        r = sqlite3_step(st);
        if (r == SQLITE_ROW) {
            count = sqlite3_column_int(st, 0);
            r = SQLITE_OK;
        } else if (r == SQLITE_DONE) {
            r = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    if (rc) *rc = r;
    return count;
}

// Most systems store the same text in both keys; the second LIKE is then skipped.
std::string searchCondition(const EmuInfo& emu) {
    std::string key = titleKeyColumn(emu);
    return "type=0 AND (" + key + " LIKE ?1 ESCAPE '\\' OR (opinyin <> " + key +
           " AND opinyin LIKE ?1 ESCAPE '\\'))";
}

sqlite3_stmt* preparePage(sqlite3* db, const std::string& sql, const std::string& value, int offset,
                          int count, int* rc) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc) *rc = r;
    if (r != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    sqlite3_bind_text(st, 1, value.data(), (int)value.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, offset);
    sqlite3_bind_int(st, 3, count);
    return st;
}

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
                      " WHERE ppath=?1 ORDER BY type DESC, disp ASC LIMIT 1;";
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

// Name and declared type of each column, in order, as kColumns creates them.
struct ColumnShape {
    std::string name, type;
};

const std::vector<ColumnShape>& tableShape() {
    static const std::vector<ColumnShape> shape = [] {
        std::vector<ColumnShape> out;
        std::string all = kColumns;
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
    unlink(path.c_str());
    sqlite3* db = nullptr;
    int rc = openRomDb(path, &db);
    printf("open again %s : %s\n", path.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (rc != SQLITE_OK) closeDb(db);
    return db;
}

}  // namespace

size_t gamelistSortBytes = 4 * 1024 * 1024;

std::string lastPathComponent(const std::string& path) {
    if (path.empty()) return path;
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    std::string trimmed = path.substr(0, end + 1);
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return trimmed;
    return trimmed.substr(slash + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool isHiddenFile(const char* path, const char* name, int hideBios) {
    if (hideBios && beginsWith(name, "[BIOS]")) return true;
    if (beginsWith(name, "neogeo.zip") || beginsWith(name, "gngeo_data.zip") ||
        beginsWith(name, "COPYING") || beginsWithNoCase(name, "LICENSE"))
        return true;
    const char* ext = extensionOf(name);
    if (!ext) return false;
    static const char* const kHiddenExts[] = {".db", ".sav", ".svs", ".gz", ".gqs", ".png"};
    for (const char* h : kHiddenExts)
        if (beginsWith(ext, h)) return true;
    if (beginsWith(ext, ".bin")) {
        std::string cue = path;
        size_t dot = cue.rfind('.');
        if (dot != std::string::npos) {
            cue = cue.substr(0, dot) + ".cue";
            if (fileExists(cue)) {
                printf("%s exists, hide %s\n", cue.c_str(), path);
                return true;
            }
        }
    }
    return false;
}

int isBiosName(const char* name, int systemId) {
    return systemId >= SYSTEM_SFC && systemId <= SYSTEM_PCE && name && beginsWith(name, "[BIOS]");
}

bool isCountableRom(const char* name) {
    if (beginsWith(name, "[BIOS]")) return false;
    if (systemTypeOfFile(name) != -1) return true;
    const char* ext = extensionOf(name);
    return ext && beginsWithNoCase(ext, ".zip") && !beginsWith(name, "neogeo.zip") &&
           !beginsWith(name, "gngeo_data.zip");
}

int countableRomFilter(const char* name, const char*) {
    return isCountableRom(name) ? 1 : 0;
}

std::string romDbFolder(const EmuInfo& emu) {
    return lastPathComponent(emu.rompath);
}

std::string romDbPath(const EmuInfo& emu) {
    return emu.rompath + "/" + romDbFolder(emu) + "_cache" + std::to_string(ROMLIST_DB_VERSION) +
           ".db";
}

std::string romTableIdentifier(const std::string& folder) {
    return quoteIdentifier(folder + "_roms");
}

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
    return preparePage(db,
                       "SELECT * FROM " + romTableIdentifier(folder) + " WHERE " +
                           searchCondition(emu) + " ORDER BY type DESC, disp ASC LIMIT ?2, ?3;",
                       containsPattern(search), offset, count, rc);
}

int importGameList(const std::string& gamelist, const std::string& folder, sqlite3* db,
                   const std::vector<std::string>& extlist) {
    int t0 = getTickMs();
    std::string xmlDir =
        gamelist.substr(0, gamelist.rfind('/') == std::string::npos ? 0 : gamelist.rfind('/'));
    std::unique_ptr<TableBuild> build;
    if (db) {
        build.reset(new TableBuild(db, folder, kImportCodes));
        build->recreate();
    }
    printf("read xml from %s\n", gamelist.c_str());
    int added = 0;
    FILE* f = gamelist.empty() ? nullptr : openRegularFile(gamelist);
    if (f && build) {
        build->begin();
        long size = get_file_size(f);
        if (size <= 0 || size > kMaxGamelistBytes) {
            printf("%s invalid size %d\n", gamelist.c_str(), (int)size);
        } else {
            std::unique_ptr<SortedImport> games;
            if (build->created()) games.reset(new SortedImport(db, *build));
            int kept = 0;
            std::string path, image;
            // An entry's lines wait for the end of the file: one found not well-formed logs none,
            // as its parse failed before any entry was looked at. A byte a line: the field missing.
            std::string entryLog;
            auto visit = [&](rapidxml::xml_node<>* game) {
                rapidxml::xml_node<>* pathNode = game->first_node("path");
                if (!pathNode) {
                    entryLog += 'p';
                    return;
                }
                path.assign(xmlDir).append("/").append(pathNode->value());
                size_t dot = path.rfind('.');
                if (dot == std::string::npos) return;
                if (!beginsWithNoCase(path.c_str() + dot, ".zip") &&
                    systemTypeOfFile(path.c_str()) == -1 &&
                    !claimsExtension(extlist, path.c_str() + dot + 1))
                    return;
                rapidxml::xml_node<>* nameNode = game->first_node("name");
                if (!nameNode) {
                    entryLog += 'n';
                    return;
                }
                rapidxml::xml_node<>* imageNode = game->first_node("image");
                if (!imageNode) entryLog += 'i';
                if (!*nameNode->value() || pathNode->value_size() == 0 || !fileExists(path)) return;
                if (games) {
                    image.clear();
                    if (imageNode && imageNode->value_size() > 0)
                        image.assign(xmlDir).append("/").append(imageNode->value());
                    games->add(nameNode->value(), path, image, initialsOf(nameNode->value()));
                }
                kept++;
                scanProgress.done++;
            };
            std::string error;
            if (!walkGameList(f, visit, &error)) {
                // Nothing of a file that is not well-formed is stored: the games seen before
                // the fault are dropped unseen.
                printf("parse %s fail: %s\n", gamelist.c_str(), error.c_str());
                scanProgress.done -= kept;
            } else {
                for (char field : entryLog)
                    printf("no '%s' in xml\n", field == 'p'   ? "path"
                                               : field == 'n' ? "name"
                                                              : "image");
                if (games) added = games->insert();
            }
        }
        if (!build->commit()) added = 0;
        printf("%d items added cost %dms\n", added, (int)build->insertMs());
    }
    if (f) fclose(f);
    sync();
    printf("total cost %dms\n", (int)elapsedMs(t0));
    return added;
}

int readFromFS(const EmuInfo& emu, const std::string& folder, sqlite3* db) {
    if (!db) {
        printf("readFromFS nil db\n");
        return 0;
    }
    int t0 = getTickMs();
    TableBuild build(db, folder, kScanCodes);
    build.recreate();
    printf("read from %s\n", emu.rompath.c_str());
    build.begin();
    int total = 0;
    int top = handleDir(emu.rompath, emu.imgpath, emu, build, false, total);
    if (!build.commit()) top = total = 0;
    printf("%d items added cost %ldms\n", total, (long)build.insertMs());
    sync();
    printf("total cost %ldms\n", (long)elapsedMs(t0));
    return top;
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
