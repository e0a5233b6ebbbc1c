#include "library/romdb_build.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <rapidxml.hpp>
#include <string_view>

#include "library/gamelist_xml.h"
#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "library/titles.h"
#include "platform/log.h"
#include "platform/root.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/utf8.h"
#include "ui/busy_screen.h"

namespace {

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

unsigned elapsedMs(int since) {
    return (unsigned)getTickMs() - (unsigned)since;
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

// One row of a build, its texts borrowed from the caller.
struct BuildRow {
    bool folder;
    std::string_view ppath, disp, path, imgpath, pinyin, cpinyin, opinyin;
};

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
        mCreated = exec(mDb, "CREATE TABLE " + mTable + "(" + kRomColumns + ");", mCodes.create,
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
    bool insert(const BuildRow& row) {
        int code = row.folder ? mCodes.insertFolder : mCodes.insertGame;
        int t0 = getTickMs();
        int rc = SQLITE_MISUSE;
        if (mInsert) {
            const std::string_view texts[] = {row.disp,   row.path,    row.imgpath, row.ppath,
                                              row.pinyin, row.cpinyin, row.opinyin};
            const int params[] = {1, 2, 3, 5, 6, 7, 8};
            for (int i = 0; i < 7; i++)
                sqlite3_bind_text(mInsert, params[i], texts[i].data(), (int)texts[i].size(),
                                  SQLITE_STATIC);
            sqlite3_bind_int(mInsert, 4, row.folder ? 1 : 0);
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

    // Gives the build up instead of committing it: whatever it inserted is rolled back.
    void abandon() {
        if (mInsert) {
            sqlite3_finalize(mInsert);
            mInsert = nullptr;
        }
        // A failed write may have ended the transaction already.
        if (mInTransaction && !sqlite3_get_autocommit(mDb))
            sqlite3_exec(mDb, "ROLLBACK;", nullptr, nullptr, nullptr);
        mInTransaction = false;
    }

    void addInsertMs(unsigned ms) { mInsertMs += ms; }
    unsigned insertMs() const { return mInsertMs; }
    const BuildCodes& codes() const { return mCodes; }
    const std::string& table() const { return mTable; }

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

// The fields of one gamelist entry as the import reads them: path first, kept only for a file the
// emulator claims, then name and image. missing names the field whose line the entry logs.
struct EntryFields {
    rapidxml::xml_node<>* path = nullptr;
    rapidxml::xml_node<>* name = nullptr;  // set only for an entry that is kept so far
    rapidxml::xml_node<>* image = nullptr;
    char missing = 0;  // 'p', 'n', 'i' or none
};

bool claimsExtension(const std::vector<std::string>& extlist, const char* ext);

// Reads an entry; path receives its full path once the entry has one.
EntryFields readEntry(rapidxml::xml_node<>* game, const std::string& xmlDir,
                      const std::vector<std::string>& extlist, std::string& path) {
    EntryFields e;
    e.path = game->first_node("path");
    if (!e.path) {
        e.missing = 'p';
        return e;
    }
    path.assign(xmlDir).append("/").append(e.path->value());
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return e;
    if (!beginsWithNoCase(path.c_str() + dot, ".zip") && systemTypeOfFile(path.c_str()) == -1 &&
        !claimsExtension(extlist, path.c_str() + dot + 1))
        return e;
    rapidxml::xml_node<>* name = game->first_node("name");
    if (!name) {
        e.missing = 'n';
        return e;
    }
    e.image = game->first_node("image");
    if (!e.image) e.missing = 'i';
    e.name = name;
    return e;
}

void printMissingField(char field) {
    if (field)
        printf("no '%s' in xml\n", field == 'p' ? "path" : field == 'n' ? "name" : "image");
}

// The entries' missing-field lines, kept as runs of one field until the walk has judged the file,
// and only so many: a file of millions of faulty entries would otherwise grow them with its size.
class MissingFieldLog {
  public:
    void note(char field) {
        if (!field || mFull) return;
        if (!mRuns.empty() && mRuns.back().field == field) {
            mRuns.back().count++;
        } else if (mRuns.size() < kMaxRuns) {
            mRuns.push_back({field, 1});
        } else {
            mFull = true;
            std::vector<Run>().swap(mRuns);
        }
    }
    // Prints the lines kept, in order; false (nothing printed) when there were too many to keep.
    bool printAll() const {
        if (mFull) return false;
        for (const Run& r : mRuns)
            for (uint64_t i = 0; i < r.count; i++) printMissingField(r.field);
        return true;
    }

  private:
    static constexpr size_t kMaxRuns = 4096;
    struct Run {
        char field;
        uint64_t count;
    };
    std::vector<Run> mRuns;
    bool mFull = false;
};

// Whether an extension (without its dot) begins with one of an emulator's own extensions.
bool claimsExtension(const std::vector<std::string>& extlist, const char* ext) {
    for (const std::string& token : extlist)
        if (!token.empty() && strncasecmp(ext, token.c_str(), token.size()) == 0) return true;
    return false;
}

// The rows of one build, inserted in page order (see kPageOrderBuild): each folder's rows
// together, folder rows first, then by display name in byte order (SQLite's BINARY), rows of one
// name in the order they were added. They are sorted in one buffer of at most gamelistSortBytes;
// past that, each full buffer is sorted and written as one run to a temporary table that SQLite
// keeps on disk, and the runs are merged into the table at the end, so that a build's memory does
// not grow with the folder or the list. The first failure of that store fails the whole sort.
class RowSorter {
  public:
    // Paths beginning with folder and thumbnails named "<imageFolder>/<disp>.png" are kept
    // without the part that every row repeats.
    RowSorter(sqlite3* db, TableBuild& build, std::string folder, std::string imageFolder)
        : mDb(db),
          mBuild(build),
          mFolder(std::move(folder)),
          mImageFolder(std::move(imageFolder)) {}
    ~RowSorter() {
        if (mAdd) sqlite3_finalize(mAdd);
        if (mSpilled) dropStore();
    }

    // Keeps one row for the insert; false when it is not kept. A build whose table could not be
    // created tries the insert at once, so that each failure is logged in its place.
    bool add(const BuildRow& row) {
        if (!mBuild.created()) return mBuild.insert(row);
        if (failed()) return false;
        Stored r = store(row);
        size_t bytes = sizeOf(r) + sizeof(Entry);
        if (!mEntries.empty() &&
            mText.size() + mEntries.size() * sizeof(Entry) + bytes > gamelistSortBytes &&
            !writeRun())
            return false;
        if (mEntries.empty()) reserve();
        mEntries.push_back({headOf(r.disp), (uint32_t)mText.size(), 0});
        put(r);
        // A row alone past the bound is a run of its own.
        if (bytes > gamelistSortBytes && !writeRun()) return false;
        return true;
    }

    // Inserts the rows kept, in page order: the number inserted and in *top those of the top
    // level, or -1 when the sort failed, which leaves nothing of it in the table.
    int insert(int* top) {
        *top = 0;
        if (failed()) return -1;
        int added = 0;
        auto insertRow = [&](const Stored& r, std::string_view) {
            if (mBuild.insert(expand(r))) {
                added++;
                if (r.ppath == ".") ++*top;
            }
            return true;
        };
        if (!mSpilled) {
            sortBuffer();
            for (const Entry& e : mEntries) insertRow(decode(mText.data() + e.at), {});
            release();
            return added;
        }
        if (!mEntries.empty() && !writeRun()) return -1;
        // The buffer's memory goes back before the merge and the indexes take theirs.
        release();
        if (!merge(insertRow)) {
            *top = 0;
            return -1;
        }
        return added;
    }

    bool failed() const { return mFailed; }
    // SQLite's message for the first failure of the temporary store.
    const std::string& error() const { return mError; }

  private:
    // Flags of a kept row.
    static constexpr unsigned kFolder = 1, kOwnPinyin = 2, kOwnCpinyin = 4, kPathCut = 8,
                              kImageCut = 16, kImageDerived = 32;
    // Runs merged at once; more are first merged into one.
    static constexpr size_t kMaxRuns = 64;
    // Rows go to the temporary table packed into blobs of about this size, so that SQLite's work
    // for a row is a copy.
    static constexpr size_t kPieceBytes = 16 * 1024;
    // A bound larger than this is grown into rather than reserved.
    static constexpr size_t kMaxReserve = 64 * 1024 * 1024;

    // A row as kept: the folder part of its paths cut off, keys equal to the file key (nearly
    // every row) kept once. In the buffer and the temporary table it is its flags byte, then
    // the seven texts in this order, each led by its length.
    struct Stored {
        unsigned flags;
        std::string_view ppath, disp, path, image, opinyin, pinyin, cpinyin;
    };
    // A row of the buffer: the first bytes of its display name, which settle most comparisons
    // without reading the row; where the row is; its folder's rank in the buffer (at the sort).
    struct Entry {
        uint64_t head;
        uint32_t at, group;
    };
    // The pieces of one run: ids first to last of the temporary table.
    struct Run {
        sqlite3_int64 first, last;
    };

    static bool beginsWithText(std::string_view text, const std::string& head) {
        return !head.empty() && text.size() >= head.size() &&
               text.compare(0, head.size(), head) == 0;
    }
    // The first 8 bytes of a name as a number that orders as they do.
    static uint64_t headOf(std::string_view disp) {
        uint64_t head = 0;
        for (size_t i = 0; i < 8; i++)
            head = head << 8 | (i < disp.size() ? (unsigned char)disp[i] : 0);
        return head;
    }

    Stored store(const BuildRow& row) const {
        Stored r{};
        r.flags = row.folder ? kFolder : 0;
        r.ppath = row.ppath;
        r.disp = row.disp;
        r.path = row.path;
        r.image = row.imgpath;
        r.opinyin = row.opinyin;
        if (row.pinyin != row.opinyin) {
            r.flags |= kOwnPinyin;
            r.pinyin = row.pinyin;
        }
        if (row.cpinyin != row.opinyin) {
            r.flags |= kOwnCpinyin;
            r.cpinyin = row.cpinyin;
        }
        if (beginsWithText(row.path, mFolder)) {
            r.flags |= kPathCut;
            r.path.remove_prefix(mFolder.size());
        }
        std::string_view img = row.imgpath;
        size_t dir = mImageFolder.size();
        if (dir && img.size() == dir + row.disp.size() + 5 &&
            img.compare(0, dir, mImageFolder) == 0 && img[dir] == '/' &&
            img.compare(dir + 1, row.disp.size(), row.disp) == 0 &&
            img.compare(img.size() - 4, 4, ".png") == 0) {
            r.flags |= kImageDerived;
            r.image = {};
        } else if (beginsWithText(img, mFolder)) {
            r.flags |= kImageCut;
            r.image.remove_prefix(mFolder.size());
        }
        return r;
    }
    // The row with its paths whole again; the texts live until the next call.
    BuildRow expand(const Stored& r) {
        BuildRow row{};
        row.folder = (r.flags & kFolder) != 0;
        row.ppath = r.ppath;
        row.disp = r.disp;
        row.path = r.path;
        row.imgpath = r.image;
        row.opinyin = r.opinyin;
        row.pinyin = (r.flags & kOwnPinyin) ? r.pinyin : r.opinyin;
        row.cpinyin = (r.flags & kOwnCpinyin) ? r.cpinyin : r.opinyin;
        if (r.flags & kPathCut) row.path = mPath.assign(mFolder).append(r.path);
        if (r.flags & kImageDerived)
            row.imgpath = mImage.assign(mImageFolder).append("/").append(r.disp).append(".png");
        else if (r.flags & kImageCut)
            row.imgpath = mImage.assign(mFolder).append(r.image);
        return row;
    }
    // Page order; ties go to the row added first, which the caller decides.
    static int compare(const Stored& x, const Stored& y) {
        int c = x.ppath.compare(y.ppath);
        if (c != 0) return c;
        if ((x.flags & kFolder) != (y.flags & kFolder)) return (x.flags & kFolder) ? -1 : 1;
        return x.disp.compare(y.disp);
    }

    static size_t sizeOf(const Stored& r) {
        return 1 + 7 * sizeof(uint32_t) + r.ppath.size() + r.disp.size() + r.path.size() +
               r.image.size() + r.opinyin.size() + r.pinyin.size() + r.cpinyin.size();
    }
    void put(const Stored& r) {
        mText += (char)r.flags;
        for (std::string_view field :
             {r.ppath, r.disp, r.path, r.image, r.opinyin, r.pinyin, r.cpinyin}) {
            uint32_t len = (uint32_t)field.size();
            mText.append((const char*)&len, sizeof len);
            mText.append(field.data(), field.size());
        }
    }
    // The row kept at p; *end is set past it. keyOnly reads its flags, ppath and disp only.
    static Stored decode(const char* p, const char** end = nullptr, bool keyOnly = false) {
        Stored r{};
        r.flags = (unsigned char)*p++;
        for (std::string_view* field :
             {&r.ppath, &r.disp, &r.path, &r.image, &r.opinyin, &r.pinyin, &r.cpinyin}) {
            uint32_t len;
            memcpy(&len, p, sizeof len);
            *field = std::string_view(p + sizeof len, len);
            p += sizeof len + len;
            if (keyOnly && field == &r.disp) break;
        }
        if (end) *end = p;
        return r;
    }

    // Room for the bound at once: the buffer never doubles past it, with both copies alive.
    void reserve() {
        if (gamelistSortBytes > kMaxReserve) return;
        mText.reserve(gamelistSortBytes);
        mEntries.reserve(gamelistSortBytes / (sizeOf(Stored{}) + sizeof(Entry)) + 1);
    }
    void release() {
        std::string().swap(mText);
        std::vector<Entry>().swap(mEntries);
    }
    void sortBuffer() {
        const char* text = mText.data();
        // Each row's folder is ranked among the buffer's folders, so that entries compare as
        // numbers until their names' first bytes are equal.
        std::map<std::string_view, uint32_t> folders;
        std::vector<uint32_t> rankOf;
        std::string_view last;
        uint32_t lastId = 0;
        for (Entry& e : mEntries) {
            Stored r = decode(text + e.at, nullptr, true);
            if (folders.empty() || r.ppath != last) {
                auto it = folders.emplace(r.ppath, (uint32_t)folders.size()).first;
                last = r.ppath;
                lastId = it->second;
            }
            e.group = lastId * 2 + ((r.flags & kFolder) ? 0 : 1);
        }
        rankOf.resize(folders.size());
        uint32_t rank = 0;
        for (const auto& f : folders) rankOf[f.second] = rank++;
        for (Entry& e : mEntries) e.group = rankOf[e.group / 2] * 2 + e.group % 2;
        std::sort(mEntries.begin(), mEntries.end(), [text](const Entry& x, const Entry& y) {
            if (x.group != y.group) return x.group < y.group;
            if (x.head != y.head) return x.head < y.head;
            int c = decode(text + x.at, nullptr, true)
                        .disp.compare(decode(text + y.at, nullptr, true).disp);
            return c < 0 || (c == 0 && x.at < y.at);
        });
    }

    // The temporary table and its insert, made at the first run.
    bool openStore() {
        mSpilled = true;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mDb, "PRAGMA temp_store;", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            mStoreWas = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        // On disk even where SQLite's build keeps temporary tables in memory by default.
        exec(mDb, "PRAGMA temp_store = FILE;", 0, stdout, "");
        exec(mDb, "DROP TABLE IF EXISTS temp.build_rows;", 0, stdout, "");
        if (exec(mDb, "CREATE TEMP TABLE build_rows(seq INTEGER PRIMARY KEY,rows BLOB);",
                 mBuild.codes().create, stderr, "error") != SQLITE_OK ||
            sqlite3_prepare_v2(mDb, "INSERT INTO temp.build_rows(rows) VALUES(?1);", -1, &mAdd,
                               nullptr) != SQLITE_OK) {
            mAdd = nullptr;
            return fail();
        }
        return true;
    }
    // Setting the store back deletes the table with its whole file at once, where DROP TABLE
    // would first read every page of it.
    void dropStore() {
        if (mStoreWas == 1 || exec(mDb, "PRAGMA temp_store = " + std::to_string(mStoreWas) + ";", 0,
                                   stdout, "") != SQLITE_OK)
            exec(mDb, "DROP TABLE IF EXISTS temp.build_rows;", 0, stdout, "");
    }

    // Adds a row's bytes to the piece being packed for run, writing the piece when it is full.
    bool pack(Run& run, std::string_view bytes) {
        mPiece.append(bytes.data(), bytes.size());
        return mPiece.size() < kPieceBytes || writePiece(run);
    }
    // Writes the piece being packed to the temporary table as the next of run; false (and the
    // sort failed) when that fails.
    bool writePiece(Run& run) {
        if (mPiece.empty()) return true;
        int t0 = getTickMs();
        sqlite3_bind_blob(mAdd, 1, mPiece.data(), (int)mPiece.size(), SQLITE_STATIC);
        int rc = sqlite3_step(mAdd);
        sqlite3_reset(mAdd);
        mBuild.addInsertMs(elapsedMs(t0));
        mPiece.clear();
        if (rc != SQLITE_DONE) {
            logError("db exec at %d error: %s\n", mBuild.codes().insertGame, sqlite3_errmsg(mDb));
            return fail();
        }
        run.last = sqlite3_last_insert_rowid(mDb);
        if (run.first == 0) run.first = run.last;
        return true;
    }

    // Sorts the buffer and writes it to the temporary table as the newest run.
    bool writeRun() {
        if (!mSpilled && !openStore()) return false;
        if (mRuns.size() == kMaxRuns && !mergeIntoOne()) return false;
        sortBuffer();
        Run run{0, 0};
        for (const Entry& e : mEntries) {
            const char* end = nullptr;
            decode(mText.data() + e.at, &end);
            if (!pack(run, std::string_view(mText.data() + e.at, end - (mText.data() + e.at))))
                return false;
        }
        if (!writePiece(run)) return false;
        mRuns.push_back(run);
        mText.clear();
        mEntries.clear();
        return true;
    }

    // Merges every run into one new run at the end of the table; the pieces merged stay there
    // unread until the build ends.
    bool mergeIntoOne() {
        Run run{0, 0};
        if (!merge([&](const Stored&, std::string_view bytes) { return pack(run, bytes); }) ||
            !writePiece(run))
            return false;
        mRuns.assign(1, run);
        return true;
    }

    // Reads the runs together in page order, each row handed to sink with its bytes as kept; a
    // row of an earlier run goes before an equal one of a later run. False when the store
    // failed or sink said so.
    template <typename Sink>
    bool merge(Sink sink) {
        struct Cursor {
            sqlite3_stmt* st;
            const char *at, *end;  // the rows of its current piece not yet read
            Stored row;
            std::string_view bytes;
        };
        std::vector<Cursor> cursors;
        bool ok = true;
        // The cursor's next row; false at the end of its run or on a failure.
        auto next = [&](Cursor& c) {
            while (c.at == c.end) {
                int rc = sqlite3_step(c.st);
                if (rc == SQLITE_DONE) return false;
                if (rc != SQLITE_ROW) {
                    logError("db exec at %d error: %s\n", mBuild.codes().insertGame,
                             sqlite3_errmsg(mDb));
                    ok = fail();
                    return false;
                }
                c.at = (const char*)sqlite3_column_blob(c.st, 0);
                c.end = c.at + sqlite3_column_bytes(c.st, 0);
            }
            const char* end = nullptr;
            c.row = decode(c.at, &end);
            c.bytes = std::string_view(c.at, end - c.at);
            c.at = end;
            return true;
        };
        for (const Run& run : mRuns) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(mDb,
                                   "SELECT rows FROM temp.build_rows WHERE seq BETWEEN ?1 AND ?2 "
                                   "ORDER BY seq;",
                                   -1, &st, nullptr) != SQLITE_OK) {
                ok = fail();
                break;
            }
            sqlite3_bind_int64(st, 1, run.first);
            sqlite3_bind_int64(st, 2, run.last);
            cursors.push_back({st, nullptr, nullptr, {}, {}});
        }
        // A heap of the cursors that still have a row, the first in page order on top.
        std::vector<size_t> heap;
        auto later = [&](size_t a, size_t b) {
            int c = compare(cursors[a].row, cursors[b].row);
            return c > 0 || (c == 0 && a > b);
        };
        for (size_t i = 0; ok && i < cursors.size(); i++)
            if (next(cursors[i])) heap.push_back(i);
        std::make_heap(heap.begin(), heap.end(), later);
        while (ok && !heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Cursor& c = cursors[heap.back()];
            if (!sink(c.row, c.bytes)) {
                ok = false;
                break;
            }
            if (next(c))
                std::push_heap(heap.begin(), heap.end(), later);
            else
                heap.pop_back();
        }
        for (Cursor& c : cursors) sqlite3_finalize(c.st);
        return ok;
    }

    // Notes the first failure: nothing more is kept, and the build is to be given up. False.
    bool fail() {
        if (!mFailed) mError = sqlite3_errmsg(mDb);
        mFailed = true;
        return false;
    }

    sqlite3* mDb;
    TableBuild& mBuild;
    const std::string mFolder, mImageFolder;
    sqlite3_stmt* mAdd = nullptr;
    bool mSpilled = false;
    int mStoreWas = 0;
    bool mFailed = false;
    std::string mError;
    std::vector<Run> mRuns;
    // The rows of the buffer, as kept, and their entries.
    std::string mText;
    std::vector<Entry> mEntries;
    // The piece of a run being packed.
    std::string mPiece;
    // The whole paths of the row last expanded.
    std::string mPath, mImage;
};

// Inserts a build's sorted rows and commits them: the rows inserted (*top those of the top level),
// or 0 when the sort or the commit failed, which leaves the table as created, empty.
int finishBuild(TableBuild& build, RowSorter& rows, int* top) {
    int added = rows.insert(top);
    if (rows.failed()) {
        printf("sort %s fail: %s, nothing built\n", build.table().c_str(), rows.error().c_str());
        build.abandon();
        *top = 0;
        return 0;
    }
    if (!build.commit()) {
        *top = 0;
        return 0;
    }
    return added;
}

// One folder of the scan, read in one pass: its files and, at the top level, each sub-folder as
// the listing meets it. Nothing of the listing is kept beyond what the sorter holds. Returns the
// rows added at this level; total counts every row added.
int handleDir(const std::string& dirPath, const std::string& imgDir, const EmuInfo& emu,
              RowSorter& rows, bool nested, int& total) {
    std::string ppath = ".";
    if (nested) {
        size_t slash = dirPath.rfind('/');
        ppath = slash == std::string::npos ? dirPath : dirPath.substr(slash + 1);
    }
    int added = 0;
    printf("handleDir start\n");
    DIR* dir = opendir(dirPath.c_str());
    if (dir) {
        std::string path = dirPath + "/";
        const size_t base = path.size();
        std::string disp, imgpath;
        while (struct dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            path.resize(base);
            path += name;
            EntryKind kind = kindOf(e, path);
            if (kind == EntryKind::File) {
                if (isHiddenFile(path.c_str(), name, emu.hidebios)) continue;
                disp.assign(name, dispLength(name));
                imgpath.clear();
                if (!imgDir.empty()) imgpath.assign(imgDir).append("/").append(disp).append(".png");
                RomKeys k = keysOfFile(emu, disp);
                printf("inset to db shortname %d, name %s\n", emu.shortname, disp.c_str());
                if (rows.add({false, ppath, disp, path, imgpath, k.pinyin, k.cpinyin, k.opinyin})) {
                    added++;
                    total++;
                }
                scanProgress.done++;
            } else if (kind == EntryKind::Folder && !nested && name[0] != '.') {
                // The sub-folder is read now, its listing open beside this one.
                if (handleDir(path, imgDir, emu, rows, true, total) > 0 &&
                    rows.add({true, ".", name, path, path, "", "", ""})) {
                    added++;
                    total++;
                }
            }
        }
        printf("closedir %s %p\n", dirPath.c_str(), (void*)dir);
        closedir(dir);
    }
    printf("handleDir end newly add %d roms, total %d roms now\n", added, total);
    return added;
}

}  // namespace

size_t gamelistSortBytes = 4 * 1024 * 1024;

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
        std::unique_ptr<RowSorter> games;
        bool walked = false;
        if (size <= 0 || size > kMaxGamelistBytes) {
            printf("%s invalid size %d\n", gamelist.c_str(), (int)size);
        } else {
            if (build->created()) games.reset(new RowSorter(db, *build, xmlDir + "/", ""));
            int kept = 0;
            std::string path, image, keys;
            // An entry's lines wait for the end of the file: one found not well-formed logs none,
            // as its parse failed before any entry was looked at.
            MissingFieldLog entryLog;
            auto visit = [&](rapidxml::xml_node<>* game) {
                EntryFields e = readEntry(game, xmlDir, extlist, path);
                entryLog.note(e.missing);
                if (!e.name) return;
                if (!*e.name->value() || e.path->value_size() == 0 || !fileExists(path)) return;
                if (games) {
                    image.clear();
                    if (e.image && e.image->value_size() > 0)
                        image.assign(xmlDir).append("/").append(e.image->value());
                    keys = initialsOf(e.name->value());
                    games->add({false, ".", e.name->value(), path, image, keys, keys, keys});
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
                if (!entryLog.printAll()) {
                    // Too many to keep: the file, now known to be well-formed, is read again for
                    // its lines alone.
                    rewind(f);
                    walkGameList(
                        f,
                        [&](rapidxml::xml_node<>* game) {
                            printMissingField(readEntry(game, xmlDir, extlist, path).missing);
                        },
                        &error);
                }
                walked = true;
            }
        }
        int top = 0;
        if (games && walked)
            added = finishBuild(*build, *games, &top);
        else if (!build->commit())
            added = 0;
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
    int total = 0, top = 0;
    {
        RowSorter rows(db, build, emu.rompath + "/", emu.imgpath);
        handleDir(emu.rompath, emu.imgpath, emu, rows, false, total);
        total = finishBuild(build, rows, &top);
    }
    printf("%d items added cost %ldms\n", total, (long)build.insertMs());
    sync();
    printf("total cost %ldms\n", (long)elapsedMs(t0));
    return top;
}

void setupSortFolder() {
    const char* own = getenv("SQLITE_TMPDIR");
    if (own && *own) {
        printf("sort files in %s\n", own);
        return;
    }
    std::string folder = rootedPath(kSortFolder);
    if (!makeDirs(folder)) {
        printf("make %s fail: %s, sort files where sqlite puts them\n", folder.c_str(),
               strerror(errno));
        return;
    }
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = sqlite3_mprintf("%s", folder.c_str());
    printf("sort files in %s\n", folder.c_str());
}
