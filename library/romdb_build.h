// Building a folder's table: drop and create, the rows in page order, the indexes and a checked
// commit, filled by the folder scan or the gamelist import (both declared in romdb.h). This
// header holds what the build shares with opening, counting and paging in romdb.cpp.
#pragma once
#include <string>

// The table's columns, exactly as every database of this format has them.
inline constexpr const char* kRomColumns =
    "id INTEGER PRIMARY KEY AUTOINCREMENT,disp TEXT NOT NULL,path TEXT NOT NULL,imgpath TEXT NOT "
    "NULL,type INTEGER DEFAULT 0,ppath TEXT NOT NULL,pinyin TEXT NOT NULL,cpinyin TEXT NOT "
    "NULL,opinyin TEXT NOT NULL";

// The user_version of a file built here: its rows were inserted in page order (each folder's
// rows together, folders first, then by name), so row n of a folder has the folder's first id
// plus n and a page is found without walking the rows before it. A file built otherwise is paged
// with OFFSET.
constexpr int kPageOrderBuild = 0x524F4D37;

// A name as a quoted SQL identifier, inner double quotes doubled.
std::string quoteIdentifier(const std::string& name);

// The card's folder for the temporary files of a large build's sort, so that they stay on the
// card and under the file-system root (not in the machine's "/var/tmp", nor in a "/tmp" that a
// handheld keeps in memory).
constexpr const char* kSortFolder = "/mnt/SDCARD/.tmp";
// Makes kSortFolder under the root when it is missing and hands it to SQLite for its temporary
// files, unless SQLITE_TMPDIR names a folder of its own. Called once at start-up, before any
// database is opened.
void setupSortFolder();
