/*
 * Serialises a ZipFixture into the bytes of a ZIP archive, including the chosen defects, and can
 * write such bytes to disk. build walks the entries once, appending local headers and data to the
 * output while it collects the central records in a second string, then adds those records, the
 * end record and any trailing bytes. Deflated entries pass through deflateRaw, which borrows the
 * zlib compressor of the PNG writer. Nothing is validated, since a broken archive is often what a
 * test asks for.
 */
#include "tests/zip_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/zip.h"

// The writer is a third-party header; its own style is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Keeps the low 16 bits of v and drops the rest, so a length above 65535 would be written wrapped.
void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    // Low half first: 0x04034b50 comes out as 50 4b 03 04, the "PK" signature of a local header.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

// Returns an empty string when the compressor fails. That cannot be mistaken for success, as even
// empty data deflates to at least one block.
std::string deflateRaw(const std::string& data) {
    int len = 0;
    unsigned char* z =
        stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
                           int(data.size()), &len, 8);
    std::string out;
    // A zlib stream is two header bytes, the raw DEFLATE data and a four-byte Adler-32.
    if (z && len >= 6) out.assign(reinterpret_cast<char*>(z) + 2, size_t(len - 6));
    // The compressor's buffer belongs to the caller and is released after the copy, with the
    // library's own macro to match its allocator.
    STBIW_FREE(z);
    return out;
}

std::string ZipFixture::build() const {
    std::string out, central;
    for (const ZipFixtureEntry& e : entries) {
        std::string payload = e.method == 8 ? deflateRaw(e.data) : e.data;
        // The data itself is left as it is: a reader must not get as far as decrypting it.
        if (e.encrypted) payload = std::string(12, '\x5a') + payload;
        // Taken over the plain data, before compression, as the format asks. The off-by-one value
        // goes into every place the CRC is written, so the headers agree with each other and just
        // the data contradicts them.
        uint32_t crc = zip_crc32(0, e.data.data(), e.data.size()) + (e.badCrc ? 1 : 0);
        uint16_t flags = uint16_t((e.descriptor ? 0x0008 : 0) | (e.encrypted ? 0x0001 : 0));
        // Taken before the local header is appended, because the central record has to point at
        // the header's first byte.
        uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, uint32_t(e.method));
        put16(out, 0);
        // The DOS date 1 January 1980: year 0, month 1 shifted left by 5, day 1, which is 0x21. A
        // fixed date makes equal fixtures give equal bytes.
        put16(out, 0x21);
        put32(out, e.descriptor ? 0 : crc);
        // payload already includes the 12 encryption bytes, so an encrypted stored entry has a
        // compressed size 12 above its plain size.
        put32(out, e.descriptor ? 0 : uint32_t(payload.size()));
        put32(out, e.descriptor ? 0 : uint32_t(e.data.size()));
        put16(out, uint32_t(e.name.size()));
        // No extra field in the local header; e.extra goes to the central record alone. The data
        // thus starts 30 bytes plus the name length after the header's start.
        put16(out, 0);
        out += e.name;
        out += payload;
        if (e.descriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, uint32_t(payload.size()));
            put32(out, uint32_t(e.data.size()));
        }
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, flags);
        put16(central, uint32_t(e.method));
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, uint32_t(payload.size()));
        put32(central, uint32_t(e.data.size()));
        put16(central, uint32_t(e.name.size()));
        put16(central, uint32_t(e.extra.size()));
        put16(central, uint32_t(e.comment.size()));
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += e.name;
        central += e.extra;
        central += e.comment;
    }
    // Noted before the directory is appended, while the end of the entry data is still the end of
    // out.
    uint32_t cdOffset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, disk);
    put16(out, disk);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    // The sum is made in 64 bits so that a negative delta works: an offset of 59 with -3 is
    // written as 56.
    put32(out, zip64Marker ? 0xFFFFFFFFu : uint32_t(int64_t(cdOffset) + cdOffsetDelta));
    put16(out, uint32_t(comment.size()));
    out += comment;
    out += trailing;
    return out;
}

ZipFixtureEntry zipEntry(const std::string& name, const std::string& data, int method) {
    ZipFixtureEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

ZipFixture zipOf(const std::vector<ZipFixtureEntry>& entries, const std::string& comment) {
    ZipFixture z;
    z.entries = entries;
    z.comment = comment;
    return z;
}

std::string zipWithEntry(const std::string& name, const std::string& data, int method) {
    return zipOf({zipEntry(name, data, method)}).build();
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // result also reports data that failed to reach the disk when the buffer was flushed.
    return fclose(f) == 0 && ok;
}
