// The one reader for whole files and the one writer that replaces a file safely.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>

struct dirent;

constexpr long kMaxWholeFileSize = 0x1FFFF;

long get_file_size(FILE* f);
// Reads an open file whole into a NUL-terminated malloc'd buffer (1 to 131071 bytes).
// Returns 0 and the buffer, or -1 and null.
int read_whole_file(const char* path, FILE* f, char** out);
// The same reader with another size limit, for data files larger than a settings file (gamelists);
// length, when given, receives the number of bytes read (NUL bytes among them count).
int read_whole_file_upto(const char* path, FILE* f, char** out, long maxBytes,
                         long* length = nullptr);
// Opens a (rooted) path and reads it whole, every byte of it (NUL bytes too), into text; 1 to
// maxBytes bytes. Returns 0 or -1.
int readWholeFile(const std::string& path, std::string& text, long maxBytes = kMaxWholeFileSize);

// Opens a path only when it is a regular file: for reading, unless extraFlags (added to the
// open, such as O_NOFOLLOW, or O_WRONLY | O_CREAT with mode) say otherwise. The open never
// blocks, so a FIFO left on the card cannot stop the caller for good; a FIFO, a device or a
// folder is refused with a log line. Returns the descriptor (blocking again) or -1.
int openRegularFd(const std::string& path, int extraFlags = 0, mode_t mode = 0644);
// The same as a stdio stream opened "rb"; null when refused.
FILE* openRegularFile(const std::string& path, int extraFlags = 0);
// For a path handed to a library that opens it itself: whether it names a regular file now
// (links followed), logging the refusal of anything else.
bool checkRegularFile(const std::string& path);

// Writes content to a temporary file beside path and renames it over path, so that a power cut
// leaves the old file or the new one. The temporary is made anew under a name of its own (path,
// "." and six letters or digits, with the given mode), so that nothing left beside path is ever
// opened or followed; on failure only that temporary is removed. Returns true only when the new
// file is in place.
bool writeFileAtomic(const std::string& path, const std::string& content, int mode = 0644);

bool pathExists(const std::string& path);
// Whether a folder listing's entry is a regular file; file systems that report no type
// (DT_UNKNOWN) are asked with lstat, so a link counts as what it is, not what it names.
bool isRegularFileEntry(const std::string& folder, const dirent* entry);
bool isDirectory(const std::string& path);
// mkdir -p; true when the folder exists afterwards.
bool makeDirs(const std::string& path, int mode = 0777);
