// A small reader of ZIP archives (stored and deflated entries), enough to tell an update package
// from any other file and to read an entry's bytes. Every offset and size read from the archive
// is checked against the file before it is used; ZIP64 and multi-disk archives are refused.
#pragma once
#include <cstdint>
#include <cstdio>

// The central-directory record of the entry that zip_locate_entry found last.
struct ZipEntryInfo {
    uint32_t crc = 0;
    uint32_t compSize = 0;
    uint32_t uncompSize = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t localOffset = 0;
};

struct ZipArchive {
    FILE* file = nullptr;   // owned, opened for reading
    uint32_t cdOffset = 0;  // start of the central directory
    uint32_t cdSize = 0;    // its size in bytes
    int64_t eocdPos = -1;   // file position of the end record, -1 when none was found
    uint16_t entries = 0;   // total entries as the end record gives them
    int64_t fileSize = 0;
    ZipEntryInfo located;
};

struct ZipInflate;

struct ZipEntry {
    int64_t dataPos = 0;           // file position of the next data byte (stored entries)
    ZipInflate* stream = nullptr;  // owned; deflated entries only
    FILE* file = nullptr;          // borrowed from the archive
    uint32_t compSize = 0;
    uint32_t uncompSize = 0;
    int method = 0;  // 0 stored, 8 deflate
    int64_t bytesRead = 0;
    uint32_t crc = 0;         // expected, from the central directory
    uint32_t crcRunning = 0;  // of the bytes handed out so far
    bool encrypted = false;   // its bytes cannot be read without the password
};

// Entries are decoded whole in memory; one that would need more than this (its compressed and
// its decoded bytes together) is refused, since the console has a few tens of MiB in all.
constexpr uint32_t kZipMaxDecodedBytes = 16u << 20;

// Byte readers on a stream; a null stream reads as 0 and skips nothing.
// The next byte 0..255, or 0 at the end of the file.
int zip_getc(FILE* file);
unsigned char zip_getc_u8(FILE* file);
// Reads and discards n bytes one at a time; stops at the end of the file.
void zip_skip(FILE* file, long n);
// Little-endian fields, as the ZIP format stores them.
uint16_t zip_read_u16(FILE* file);
uint32_t zip_read_u32(FILE* file);
// Big-endian counterparts: the first byte is the high one.
uint16_t zip_read_u16be(FILE* file);
uint32_t zip_read_u32be(FILE* file);
// Reads fields as format lists them: '1' a byte into a uint8_t*, '2' a little-endian uint16_t*,
// '4' a little-endian uint32_t*; each digit takes the next pointer, a null one skips that many
// bytes; a blank only separates; any other character ends the reading.
void zip_read_fields(FILE* file, const char* format, ...);
// Reads from the file's position to its end for the signature's four bytes in stored order; the
// file position of its first byte (the file is then just past it), or -1.
int64_t zip_find_signature(ZipArchive* archive, uint32_t signature);

ZipArchive* zip_open(const char* path);
void zip_close(ZipArchive* archive);
// Finds the end record from the file's end and checks that a central directory starts where it
// says. 0 or -1.
int zip_find_central_dir(ZipArchive* archive);
// Walks the central directory for the entry named exactly name, or (with a nonzero crc) whose
// CRC-32 equals crc. 0 with archive->located filled, or -1.
int zip_locate_entry(ZipArchive* archive, const char* name, uint32_t crc);
ZipEntry* zip_open_entry(ZipArchive* archive, const char* name, uint32_t crc);
// Up to n bytes of the entry; 0 at its end, -1 on a read error, corrupt data or a CRC mismatch.
int zip_read(ZipEntry* entry, void* buffer, int n);
// The whole entry in a new malloc'd buffer (NUL-terminated beyond size), or null.
char* zip_read_all(ZipArchive* archive, const char* name, uint32_t crc, int* size);
void zip_close_entry(ZipEntry* entry);

uint32_t zip_crc32(uint32_t crc, const void* data, size_t n);
