#include "library/romdb_build.h"

#include <dirent.h>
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

#include "library/gamelist_xml.h"
#include "library/pinyin.h"
#include "library/romdb.h"
#include "library/systems.h"
#include "library/titles.h"
#include "platform/log.h"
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
            fprintf(stderr, "db exec at %d error: %s\n", kImportCodes.insertGame,
                    sqlite3_errmsg(mDb));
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
