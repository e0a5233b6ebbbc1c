// The kernel's views of the machine: the small "/proc" and "/sys" files, and file-system space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads at most limit bytes of a console file (rooted) into text. "/proc" and "/sys" files report
// no useful size, so they are read as a stream rather than through the whole-file reader.
// Returns false when the file cannot be opened.
bool readSystemFile(const std::string& consolePath, size_t limit, std::string& text);

struct FileSystemSpace {
    uint64_t total = 0;
    // Every free byte, those kept for the superuser included.
    uint64_t free = 0;
};

// The space of the file system holding a (rooted) path; returns 0, or -1 with errno set.
int fileSystemSpace(const std::string& path, FileSystemSpace* out);

// Another source of file-system space in place of statvfs (null restores statvfs).
using SpaceProbe = int (*)(const std::string& path, FileSystemSpace* out);
void setSpaceProbe(SpaceProbe probe);
