// The ROM-list databases: one SQLite file per ROM folder listing its games and first-level
// sub-folders, filled from the emulator's gamelist XML or from a scan of the folder.
#pragma once
#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

struct EmuInfo;

// The format number in every database file name; files with another number are never opened.
constexpr int ROMLIST_DB_VERSION = 7;

// The folder name of a path: trailing "/" cut off, then the text after the last "/".
std::string lastPathComponent(const std::string& path);
// Replaces every from in text by to, left to right, never rescanning an inserted text.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
// The hide filter of the folder scan; path is the entry's full path.
bool isHiddenFile(const char* path, const char* name, int hideBios);
// 1 when systemId is 8 to 13 and name begins with "[BIOS]".
int isBiosName(const char* name, int systemId);
// Whether a file counts towards a scan's progress total.
bool isCountableRom(const char* name);
// isCountableRom in the form countFiles takes.
int countableRomFilter(const char* name, const char* fullPath);

// "<rompath>/<folder>_cache7.db", the rompath exactly as configured.
std::string romDbPath(const EmuInfo& emu);
// The folder name of the emulator's rompath; its table is this name followed by "_roms".
std::string romDbFolder(const EmuInfo& emu);
// The folder's table name as a quoted SQL identifier.
std::string romTableIdentifier(const std::string& folder);
// The column the title search looks in: cpinyin for a short-name system shown in "ch.lang".
const char* titleKeyColumn(const EmuInfo& emu);

// Opens (creating, unless readOnly) a database file in serialized mode. A symbolic link at the
// file is never followed: the open fails. A read-only open takes only a regular file (a FIFO is
// refused at once, with a log line). On failure *db may still hold a handle that the caller
// closes.
int openRomDb(const std::string& path, sqlite3** db, bool readOnly = false);
// Whether an SQLite result says the file is no database or a damaged one.
bool isDamagedDb(int rc);
// SQLITE_OK when the folder's table has the columns of this format or does not exist yet;
// SQLITE_CORRUPT when it has other columns; else the error that reading the schema gave.
int checkRomTable(sqlite3* db, const std::string& folder);
// The text of a failed step: SQLite's message, or the name of rc where SQLite reported none.
const char* dbErrorText(sqlite3* db, int rc);

// Rows of the folder ppath ("." for the top level), and the games whose title key or file key
// contains search (ASCII case ignored; "%" and "_" match only themselves). *rc receives SQLite's
// result: SQLITE_OK, or the error of the prepare or step.
int countFolderRows(sqlite3* db, const std::string& folder, const std::string& ppath, int* rc);
int countSearchRows(sqlite3* db, const std::string& folder, const EmuInfo& emu,
                    const std::string& search, int* rc);
// A page of rows, folders first and then by name: "SELECT *" columns id, disp, path, imgpath,
// type, ppath, pinyin, cpinyin, opinyin. Null on failure, with *rc set.
sqlite3_stmt* prepareFolderPage(sqlite3* db, const std::string& folder, const std::string& ppath,
                                int offset, int count, int* rc);
sqlite3_stmt* prepareSearchPage(sqlite3* db, const std::string& folder, const EmuInfo& emu,
                                const std::string& search, int offset, int count, int* rc);

// The most bytes of rows that a build (a gamelist import or a folder scan) sorts in memory; past
// them the rows are sorted in runs kept in a temporary table on disk and merged, so that the
// build's memory stays within this bound at any size.
extern size_t gamelistSortBytes;
// Rebuilds the folder's table from a gamelist XML; the number of rows inserted (0 when the file
// is missing, unusable or no connection is given). Games are kept when they are archives, files
// of a built-in system or files with one of the emulator's own extensions (extlist).
int importGameList(const std::string& gamelist, const std::string& folder, sqlite3* db,
                   const std::vector<std::string>& extlist = {});
// Rebuilds the folder's table from a scan of the emulator's rompath; the number of top-level
// rows inserted (0 without a connection or when the build could not be committed).
int readFromFS(const EmuInfo& emu, const std::string& folder, sqlite3* db);
// The row count of the folder ppath (empty for the top level) or, with a search text, of the
// matching games; builds the table first when the folder has no rows.
int prepareRomDb(const EmuInfo& emu, const std::string& ppath, const std::string& search);
// Builds the database of every system and custom emulator that has none; returns the number of
// files those folders held.
int prepareAllRomDbs();
