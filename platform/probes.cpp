/*
 * Reads small system files up to a size limit and answers file-system space queries, either
 * through statvfs or through a replaceable probe. Only readSystemFile puts the root in front of
 * its path; fileSystemSpace uses the path as given.
 */
#include "platform/probes.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cstdio>

#include "platform/root.h"

namespace {

int statvfsSpace(const std::string& path, FileSystemSpace* out) {
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0) return -1;
    // Widened before multiplying, so a large file system does not overflow where these fields are
    // 32 bits wide.
    out->total = (uint64_t)st.f_frsize * st.f_blocks;
    out->free = (uint64_t)st.f_frsize * st.f_bfree;
    return 0;
}

std::atomic<SpaceProbe> spaceProbe{nullptr};

}  // namespace

bool readSystemFile(const std::string& consolePath, size_t limit, std::string& text) {
    text.clear();
    FILE* f = fopen(rootedPath(consolePath).c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    while (text.size() < limit) {
        size_t want = limit - text.size() < sizeof buf ? limit - text.size() : sizeof buf;
        size_t got = fread(buf, 1, want, f);
        if (got == 0) break;
        text.append(buf, got);
    }
    fclose(f);
    return true;
}

int fileSystemSpace(const std::string& path, FileSystemSpace* out) {
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // it.
    SpaceProbe probe = spaceProbe.load();
    return probe ? probe(path, out) : statvfsSpace(path, out);
}

void setSpaceProbe(SpaceProbe probe) {
    spaceProbe.store(probe);
}
