// libFuzzer target for the ZIP reader: every input is an archive file that the reader opens,
// searches for the update entry and reads whole and in pieces.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/zip.h"

namespace {

int archiveFd = -1;
std::string archivePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports every refusal on stdout; the fuzzer's own report goes to stderr.
    if (!freopen("/dev/null", "w", stdout)) return 1;
    archiveFd = memfd_create("zip_fuzz", 0);
    if (archiveFd < 0) abort();
    archivePath = "/proc/self/fd/" + std::to_string(archiveFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(archiveFd, 0) != 0 || pwrite(archiveFd, data, size, 0) != ssize_t(size)) abort();
    ZipArchive* archive = zip_open(archivePath.c_str());
    if (!archive) return 0;
    for (const char* name : {"updater", "a"}) {
        int n = 0;
        free(zip_read_all(archive, name, 0, &n));
        if (ZipEntry* entry = zip_open_entry(archive, name, 0)) {
            char piece[61];
            while (zip_read(entry, piece, sizeof piece) > 0) {
            }
            zip_close_entry(entry);
        }
    }
    // Finding an entry by its CRC walks the directory differently from finding it by name.
    if (size >= 4) {
        uint32_t crc = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                       uint32_t(data[3]) << 24;
        int n = 0;
        free(zip_read_all(archive, "", crc, &n));
    }
    zip_close(archive);
    return 0;
}
