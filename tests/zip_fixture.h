// Builds ZIP archives byte by byte, well-formed or broken in one chosen way, for the reader's
// tests, the file-browser tests and the fuzzer's seed corpus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipFixtureEntry {
    std::string name;
    std::string data;
    int method = 0;           // 0 stored, 8 deflated; anything else is written as stored bytes
    bool descriptor = false;  // sizes and CRC only in a data descriptor and the central record
    std::string extra;        // extra field of the central record
    std::string comment;      // comment of the central record
    bool badCrc = false;      // the recorded CRC-32 is off by one
    bool encrypted = false;   // password-protected: flag bit 0 and 12 header bytes before the data
};

struct ZipFixture {
    std::vector<ZipFixtureEntry> entries;
    std::string comment;        // archive comment
    int64_t cdOffsetDelta = 0;  // added to the central directory offset in the end record
    uint16_t disk = 0;          // number of this disk in the end record
    bool zip64Marker = false;   // offset 0xFFFFFFFF in the end record
    std::string trailing;       // bytes appended after the end record
    std::string build() const;
};

ZipFixtureEntry zipEntry(const std::string& name, const std::string& data, int method = 0);
ZipFixture zipOf(const std::vector<ZipFixtureEntry>& entries, const std::string& comment = "");

// Raw DEFLATE (no zlib header or trailer) of data.
std::string deflateRaw(const std::string& data);
// A stored archive holding one entry.
std::string zipWithEntry(const std::string& name, const std::string& data, int method = 0);
// Writes bytes to a real path; true on success.
bool writeBytes(const std::string& path, const std::string& bytes);
