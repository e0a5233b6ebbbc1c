// Offsets above 2 GiB must not wrap on the 32-bit console.
#include "runtime/zip.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Only the raw DEFLATE decoder of stb_image is used; every image format stays out.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_NO_BMP
#define STBI_NO_PSD
#define STBI_NO_TGA
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_LINEAR
#define STBI_SUPPORT_ZLIB
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Signatures are stored low byte first, so 0x06054b50 is the bytes 50 4b 05 06 in the file.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr int kEndRecordSize = 22;
constexpr int kCentralRecordSize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr int kZip64LocatorSize = 20;
constexpr int kMaxComment = 0xFFFF;
constexpr uint16_t kEncryptedFlag = 0x0001;
// DEFLATE cannot expand a byte of input into more than about 1032 bytes of output; a larger
// claimed size is a corrupt (or hostile) header, not something to allocate for.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads exactly n bytes at pos; false on a seek error or a short read.
bool readAt(FILE* f, int64_t pos, void* buffer, size_t n) {
    // The seek is absolute, so a read does not depend on where other users of the shared FILE left
    // it.
    if (pos < 0 || fseeko(f, off_t(pos), SEEK_SET) != 0) return false;
    return fread(buffer, 1, n, f) == n;
}

}  // namespace

// State of a deflated entry, made by zip_open_entry and released by zip_close_entry. A set decoded
// with a null out means that decoding failed.
struct ZipInflate {
    char* out = nullptr;  // the whole entry, decoded at the first read
    int64_t pos = 0;      // bytes already handed out
    bool decoded = false;
};

// End of file reads as 0, the same as a zero byte, so callers that care ask feof or ferror
// afterwards, as zip_locate_entry does.
int zip_getc(FILE* file) {
    if (!file) return 0;
    int c = fgetc(file);
    return c == EOF ? 0 : c;
}

unsigned char zip_getc_u8(FILE* file) {
    return (unsigned char)(zip_getc(file) & 0xFF);
}

void zip_skip(FILE* file, long n) {
    if (!file) return;
    for (long i = 0; i < n; i++)
        if (fgetc(file) == EOF) return;
}

uint16_t zip_read_u16(FILE* file) {
    // Two statements, because the operands of | may be evaluated in either order and each call
    // moves the file. Bytes 34 12 give 0x1234.
    uint16_t lo = zip_getc_u8(file);
    return uint16_t(lo | (zip_getc_u8(file) << 8));
}

uint32_t zip_read_u32(FILE* file) {
    uint32_t lo = zip_read_u16(file);
    return lo | (uint32_t(zip_read_u16(file)) << 16);
}

uint16_t zip_read_u16be(FILE* file) {
    uint16_t hi = zip_getc_u8(file);
    return uint16_t((hi << 8) | zip_getc_u8(file));
}

uint32_t zip_read_u32be(FILE* file) {
    uint32_t hi = zip_read_u16be(file);
    return (hi << 16) | zip_read_u16be(file);
}

// Reads fields in sequence, one pointer argument for each digit, which is the width in bytes:
// uint8_t for 1, uint16_t for 2, uint32_t for 4. A null pointer skips the field but still uses up
// its bytes. Spaces only group; any other character ends the read.
void zip_read_fields(FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    for (const char* p = format; p && *p; p++) {
        if (*p == ' ') continue;
        if (*p == '1') {
            uint8_t* d = va_arg(args, uint8_t*);
            if (d)
                *d = zip_getc_u8(file);
            else
                zip_skip(file, 1);
        } else if (*p == '2') {
            uint16_t* d = va_arg(args, uint16_t*);
            if (d)
                *d = zip_read_u16(file);
            else
                zip_skip(file, 2);
        } else if (*p == '4') {
            uint32_t* d = va_arg(args, uint32_t*);
            if (d)
                *d = zip_read_u32(file);
            else
                zip_skip(file, 4);
        } else {
            break;
        }
    }
    va_end(args);
}

int64_t zip_find_signature(ZipArchive* archive, uint32_t signature) {
    if (!archive || !archive->file) return -1;
    FILE* f = archive->file;
    int64_t start = ftello(f);
    if (start < 0) return -1;
    // The last four bytes read, the newest in the top byte: the signature's stored order.
    uint32_t window = 0;
    int64_t count = 0;
    int c;
    while ((c = fgetc(f)) != EOF) {
        window = (window >> 8) | (uint32_t(c) << 24);
        // Four bytes must have been read before the window means anything. With the signature at
        // offset 10 and a start of 0, it matches at count 14 and returns 10; the file is then left
        // just after it.
        if (++count >= 4 && window == signature) return start + count - 4;
    }
    return -1;
}

uint32_t zip_crc32(uint32_t crc, const void* data, size_t n) {
    static uint32_t table[256];
    static bool ready = [] {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The inversion here and at the end lets calls be chained: passing the result for one piece as
    // crc for the next gives the checksum of both together, which zip_read relies on.
    crc = ~crc;
    for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

ZipArchive* zip_open(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        int err = errno;
        printf("Couldn't open %s , %d:%s\n", path, err, strerror(err));
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        printf("%s is not a regular file\n", path);
        return nullptr;
    }
    // Non-blocking, so that a FIFO behind a link cannot hang the browser; its type is refused
    // right after.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        printf("Ho no! Couldn't open %s\n", path);
        return nullptr;
    }
    // Checks the file that was really opened, which a link or a change since lstat can make a
    // different one. st is filled anew, and its size becomes fileSize.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("%s is not a regular file\n", path);
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        printf("Ho no! Couldn't open %s\n", path);
        close(fd);
        return nullptr;
    }
    // From here the archive owns the FILE and with it the descriptor, so failure goes through
    // zip_close.
    ZipArchive* archive = new ZipArchive;
    archive->file = f;
    archive->fileSize = int64_t(st.st_size);
    int r = zip_find_central_dir(archive);
    if (r != 0) {
        printf("Strange %d %s\n", r, path);
        zip_close(archive);
        return nullptr;
    }
    return archive;
}

// Entries opened from the archive share its FILE and are not released here; they must not be read
// afterwards.
void zip_close(ZipArchive* archive) {
    if (!archive) return;
    if (archive->file) fclose(archive->file);
    delete archive;
}

int zip_find_central_dir(ZipArchive* archive) {
    if (!archive || !archive->file) return -1;
    archive->eocdPos = -1;
    const int64_t size = archive->fileSize;
    if (size < kEndRecordSize) {
        printf("Couldn't find central dir, Corrupted zip\n");
        return -1;
    }
    // The record sits in the last 22 bytes plus at most a 65535-byte comment: read that tail once
    // and search it backwards.
    const int64_t tailLen =
        size < kEndRecordSize + kMaxComment ? size : kEndRecordSize + kMaxComment;
    // For a 100000-byte file the tail is 65557 bytes and starts at 34443.
    const int64_t tailStart = size - tailLen;
    unsigned char* tail = static_cast<unsigned char*>(malloc(size_t(tailLen)));
    if (!tail || !readAt(archive->file, tailStart, tail, size_t(tailLen))) {
        free(tail);
        printf("Couldn't find central dir, Corrupted zip\n");
        return -1;
    }
    // A record whose comment runs exactly to the end of the file wins; otherwise the last one
    // whose comment fits in the file (an archive with bytes appended).
    int64_t exact = -1, fitting = -1;
    for (int64_t i = tailLen - kEndRecordSize; i >= 0 && exact < 0; i--) {
        if (le32(tail + i) != kEndSignature) continue;
        // In a 122-byte tail, a record at 100 with an empty comment ends at 122 and is exact; one
        // at 90 with an empty comment ends at 112 and only fits. The search runs backwards, so the
        // first fit kept is the last in the file.
        int64_t end = i + kEndRecordSize + le16(tail + i + 20);
        if (end == tailLen)
            exact = i;
        else if (end < tailLen && fitting < 0)
            fitting = i;
    }
    int64_t at = exact >= 0 ? exact : fitting;
    if (at < 0) {
        free(tail);
        printf("Couldn't find central dir, Corrupted zip\n");
        return -1;
    }
    const unsigned char* rec = tail + at;
    uint16_t disk = le16(rec + 4), cdDisk = le16(rec + 6);
    uint16_t diskEntries = le16(rec + 8), total = le16(rec + 10);
    uint32_t cdSize = le32(rec + 12), cdOffset = le32(rec + 16);
    // The locator would be the 20 bytes just before the record. The test of at keeps the look back
    // inside the buffer.
    bool zip64Locator = tailStart + at >= kZip64LocatorSize && at >= kZip64LocatorSize &&
                        le32(rec - kZip64LocatorSize) == kZip64LocatorSignature;
    free(tail);
    archive->eocdPos = tailStart + at;
    if (disk != 0 || cdDisk != 0) {
        printf("Multi disk not supported (%d)\n", disk != 0 ? disk : cdDisk);
        return -1;
    }
    // Fields filled with ones are how a ZIP64 archive says that the true value is elsewhere; used
    // as they are, they would give wrong offsets.
    if (zip64Locator || total == 0xFFFF || diskEntries == 0xFFFF || cdSize == 0xFFFFFFFFu ||
        cdOffset == 0xFFFFFFFFu) {
        printf("ZIP64 not supported\n");
        return -1;
    }
    archive->entries = total;
    archive->cdSize = cdSize;
    archive->cdOffset = cdOffset;
    // The central directory lies wholly before the end record and starts with a record.
    unsigned char sig[4];
    if (uint64_t(cdOffset) + cdSize > uint64_t(archive->eocdPos) ||
        !readAt(archive->file, cdOffset, sig, 4) || le32(sig) != kCentralSignature) {
        printf("Corrupted zip\n");
        return -1;
    }
    return 0;
}

// Walks the central directory from its start; the first record that has the name or, when crc is
// not 0, the checksum wins. Names are compared byte for byte, so case counts. On success the
// record is kept in located and the file stands at the local header, which zip_open_entry expects.
// Otherwise the result is -1.
int zip_locate_entry(ZipArchive* archive, const char* name, uint32_t crc) {
    if (!archive || !archive->file || !name) return -1;
    const size_t nameLen = strlen(name);
    const uint64_t cdEnd = uint64_t(archive->cdOffset) + archive->cdSize;
    uint64_t pos = archive->cdOffset;
    FILE* f = archive->file;
    char* entryName = nullptr;
    size_t entryNameCap = 0;
    int result = -1;
    while (pos + kCentralRecordSize <= cdEnd) {
        // Seeking to each record makes the walk independent of what was read from the last one,
        // and clears the end-of-file flag tested below.
        if (fseeko(f, off_t(pos), SEEK_SET) != 0) break;
        if (zip_read_u32(f) != kCentralSignature) break;
        ZipEntryInfo info;
        uint16_t n = 0, m = 0, k = 0;
        // The widths add up to 42 bytes, the 46 of a record without its signature, so the name
        // comes next. n, m and k are the lengths of name, extra field and comment.
        zip_read_fields(f, "222222 4 44 222 224 4 ", nullptr, nullptr, &info.flags, &info.method,
                        nullptr, nullptr, &info.crc, &info.compSize, &info.uncompSize, &n, &m, &k,
                        nullptr, nullptr, nullptr, &info.localOffset);
        // The record lies inside the file; a short read means the file changed under us.
        if (ferror(f) || feof(f)) break;
        uint64_t next = pos + kCentralRecordSize + n + m + k;
        if (next > cdEnd) {
            printf("Corrupted zip\n");
            break;
        }
        // The old text is not needed, so free and malloc replace a copying realloc. The extra byte
        // is for the NUL.
        if (n + 1u > entryNameCap) {
            free(entryName);
            entryNameCap = n + 1u;
            entryName = static_cast<char*>(malloc(entryNameCap));
            if (!entryName) break;
        }
        if (fread(entryName, 1, n, f) != n) break;
        entryName[n] = 0;
        bool byName = n == nameLen && memcmp(entryName, name, n) == 0;
        bool byCrc = crc != 0 && info.crc == crc;
        if (byName || byCrc) {
            if (info.compSize == 0xFFFFFFFFu || info.uncompSize == 0xFFFFFFFFu ||
                info.localOffset == 0xFFFFFFFFu) {
                printf("ZIP64 not supported\n");
                break;
            }
            // The entry's local header and data come before the central directory.
            if (uint64_t(info.localOffset) + kLocalHeaderSize > archive->cdOffset) {
                printf("Corrupted zip\n");
                break;
            }
            archive->located = info;
            if (fseeko(f, off_t(info.localOffset), SEEK_SET) != 0) break;
            result = 0;
            break;
        }
        pos = next;
    }
    free(entryName);
    return result;
}

ZipEntry* zip_open_entry(ZipArchive* archive, const char* name, uint32_t crc) {
    if (zip_locate_entry(archive, name, crc) != 0) return nullptr;
    const ZipEntryInfo& info = archive->located;
    FILE* f = archive->file;
    // zip_locate_entry left the file at the local header.
    uint32_t signature = zip_read_u32(f);
    uint16_t localMethod = 0, nameLen = 0, extraLen = 0;
    // Name and extra lengths are taken from the local header because its extra field can differ in
    // length from the directory's.
    zip_read_fields(f, "22 2 22 4 44 22", nullptr, nullptr, &localMethod, nullptr, nullptr, nullptr,
                    nullptr, nullptr, &nameLen, &extraLen);
    if (ferror(f) || feof(f) || signature != kLocalSignature) {
        printf("Error\n");
        return nullptr;
    }
    if ((info.method != 0 && info.method != 8) || localMethod != info.method) {
        printf("Error: Unsupported compression method\n");
        return nullptr;
    }
    // The sizes come from the central directory: a local header may leave them 0 when they
    // follow the data in a descriptor. An encrypted entry's data begins with a 12-byte header of
    // its own, so a stored one is longer than its content; it is found, never decoded.
    const bool encrypted = (info.flags & kEncryptedFlag) != 0;
    // A header at 0 with an 8-byte name and no extra field puts the data at 38.
    int64_t dataPos = int64_t(info.localOffset) + kLocalHeaderSize + nameLen + extraLen;
    // The data must end before the directory, and a plain stored entry must have equal sizes. Two
    // deflated bytes may claim at most 2 * 1032 + 64 = 2128. The INT_MAX limits matter because the
    // decoder and zip_read count in int.
    bool sizesBad = dataPos + int64_t(info.compSize) > int64_t(archive->cdOffset) ||
                    (info.method == 0 && !encrypted && info.compSize != info.uncompSize) ||
                    (info.method == 8 &&
                     uint64_t(info.uncompSize) > uint64_t(info.compSize) * kMaxDeflateRatio + 64) ||
                    info.compSize > INT_MAX || info.uncompSize > INT_MAX;
    if (sizesBad) {
        printf("Corrupted zip\n");
        return nullptr;
    }
    ZipEntry* entry = new ZipEntry;
    entry->dataPos = dataPos;
    entry->file = archive->file;
    entry->compSize = info.compSize;
    entry->uncompSize = info.uncompSize;
    entry->method = info.method;
    entry->crc = info.crc;
    entry->encrypted = encrypted;
    if (entry->method == 8) entry->stream = new ZipInflate;
    return entry;
}

namespace {

bool fitsInMemory(const ZipEntry* entry) {
    // Inflating holds the packed and the decoded bytes at the same time, so both count for method
    // 8; a stored entry counts once.
    uint64_t whole = entry->uncompSize;
    if (entry->method == 8) whole += entry->compSize;
    if (whole <= kZipMaxDecodedBytes) return true;
    printf("Error: entry of %u bytes too large to decode, at most %u\n", entry->uncompSize,
           kZipMaxDecodedBytes);
    return false;
}

bool inflateEntry(ZipEntry* entry) {
    ZipInflate* z = entry->stream;
    // Set before the attempt, so a failed entry is not decoded again; zip_read then sees the null
    // out and returns -1.
    z->decoded = true;
    char* in = static_cast<char*>(malloc(entry->compSize ? entry->compSize : 1));
    z->out = static_cast<char*>(malloc(entry->uncompSize ? entry->uncompSize : 1));
    bool ok = in && z->out && readAt(entry->file, entry->dataPos, in, entry->compSize);
    if (ok) {
        int n = stbi_zlib_decode_noheader_buffer(z->out, int(entry->uncompSize), in,
                                                 int(entry->compSize));
        ok = n >= 0 && uint32_t(n) == entry->uncompSize;
    }
    free(in);
    if (!ok) {
        free(z->out);
        z->out = nullptr;
    }
    return ok;
}

}  // namespace

int zip_read(ZipEntry* entry, void* buffer, int n) {
    if (!entry || !buffer || n < 0) return -1;
    int64_t left = int64_t(entry->uncompSize) - entry->bytesRead;
    // Comes before the encryption test, so an encrypted entry without content reads as ended, not
    // as an error.
    if (left <= 0 || n == 0) return 0;
    if (entry->encrypted) {
        printf("Error: encrypted entry\n");
        return -1;
    }
    int count = left < n ? int(left) : n;
    if (entry->method == 8) {
        if (!entry->stream->decoded && !fitsInMemory(entry)) return -1;
        if (!entry->stream->decoded && !inflateEntry(entry)) {
            printf("Error: corrupt deflate data\n");
            return -1;
        }
        if (!entry->stream->out) return -1;
        memcpy(buffer, entry->stream->out + entry->bytesRead, size_t(count));
    } else {
        if (!readAt(entry->file, entry->dataPos, buffer, size_t(count))) {
            printf("Error: short read\n");
            return -1;
        }
        // A stored entry moves its own position, so reads of several entries can alternate on one
        // FILE; a deflated one keeps dataPos and moves by bytesRead.
        entry->dataPos += count;
    }
    entry->bytesRead += count;
    entry->crcRunning = zip_crc32(entry->crcRunning, buffer, size_t(count));
    // The checksum is known only at the end: earlier pieces have already been handed out when a
    // mismatch makes the last call return -1.
    if (entry->bytesRead == int64_t(entry->uncompSize) && entry->crcRunning != entry->crc) {
        printf("Error: CRC mismatch %08x != %08x\n", entry->crcRunning, entry->crc);
        return -1;
    }
    return count;
}

char* zip_read_all(ZipArchive* archive, const char* name, uint32_t crc, int* size) {
    ZipEntry* entry = zip_open_entry(archive, name, crc);
    if (!entry) return nullptr;
    if (!fitsInMemory(entry)) {
        zip_close_entry(entry);
        return nullptr;
    }
    // The extra byte takes the NUL, so text can be used as a string. An entry of 0 bytes skips the
    // loop and gives an empty string with size 0. The caller releases the buffer with free.
    char* buffer = static_cast<char*>(malloc(size_t(entry->uncompSize) + 1));
    if (!buffer) {
        zip_close_entry(entry);
        return nullptr;
    }
    int64_t total = 0;
    bool failed = false;
    while (total < int64_t(entry->uncompSize)) {
        int r = zip_read(entry, buffer + total, int(entry->uncompSize - total));
        if (r <= 0) {
            failed = r < 0;
            break;
        }
        total += r;
    }
    if (failed || total != int64_t(entry->uncompSize)) {
        printf("GNZIP: Readed data size different from uncompressed size %d!=%d \n", int(total),
               int(entry->uncompSize));
        free(buffer);
        zip_close_entry(entry);
        return nullptr;
    }
    buffer[total] = 0;
    if (size) *size = int(total);
    zip_close_entry(entry);
    return buffer;
}

void zip_close_entry(ZipEntry* entry) {
    if (!entry) return;
    if (entry->stream) {
        // out came from malloc and the stream from new, so each is released its own way. The FILE
        // stays open, as it belongs to the archive.
        free(entry->stream->out);
        delete entry->stream;
    }
    delete entry;
}
