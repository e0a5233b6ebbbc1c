// Writes the seed corpus of the ZIP fuzzer into the folder given as its argument: small archives
// of every shape the reader accepts, and a few it refuses.
#include <cstdio>
#include <string>

#include "tests/zip_fixture.h"

// Returns 2 for a wrong argument count and 1 if a file could not be written, so a script that
// builds the corpus can stop on either.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string script = "#!/bin/sh\necho update\n";
    std::string text;
    // Forty numbered lines give 1110 bytes (10 of 27, 30 of 28) that repeat a phrase, so the
    // deflated entry has matches to code and takes many reads of the fuzzer's 61-byte buffer.
    for (int i = 0; i < 40; i++) text += "line of an update script " + std::to_string(i) + "\n";
    // The names are those the fuzzer looks up, "updater" and "a"; under other names the entries
    // would be searched for but not read by name.
    const ZipFixtureEntry stored = zipEntry("updater", script);
    const ZipFixtureEntry deflated = zipEntry("updater", text, 8);
    const ZipFixtureEntry other = zipEntry("a", "alpha");

    ZipFixture descriptor = zipOf({other, deflated});
    descriptor.entries[0].descriptor = descriptor.entries[1].descriptor = true;
    ZipFixture extras = zipOf({other, stored});
    // The explicit 4 keeps the zero byte of the literal; the field's little-endian length, 0x0014,
    // is the 20 bytes that follow.
    extras.entries[0].extra = std::string("\xfe\xca\x14\x00", 4) + std::string(20, 'e');
    extras.entries[0].comment = "entry comment";
    ZipFixture disk = zipOf({stored});
    disk.disk = 1;
    ZipFixture badOffset = zipOf({stored});
    badOffset.cdOffsetDelta = 3;
    ZipFixture zip64 = zipOf({stored});
    zip64.zip64Marker = true;
    ZipFixture badCrc = zipOf({other, deflated});
    badCrc.entries[1].badCrc = true;
    ZipFixture appended = zipOf({stored});
    appended.trailing = "junk after the end";
    ZipFixture locked = zipOf({other, stored});
    locked.entries[1].encrypted = true;
    ZipFixture lockedDeflated = zipOf({deflated});
    lockedDeflated.entries[0].encrypted = true;
    // An end-record signature inside the archive comment.
    ZipFixture fakeEnd = zipOf({stored}, std::string("PK\x05\x06", 4) + std::string(40, '\0'));

    // 65535 bytes is the most an end record's 16-bit comment length can hold, so "longcomment"
    // puts that record as far from the file's end as the format allows.
    const std::pair<const char*, ZipFixture> seeds[] = {
        {"stored", zipOf({stored})},
        {"deflated", zipOf({deflated})},
        {"two", zipOf({other, deflated})},
        {"commented", zipOf({stored}, std::string(300, 'c'))},
        {"method12", zipOf({zipEntry("updater", script, 12)})},
        {"descriptor", descriptor},
        {"extras", extras},
        {"disk1", disk},
        {"longcomment", zipOf({stored}, std::string(65535, 'c'))},
        {"badoffset", badOffset},
        {"zip64", zip64},
        {"badcrc", badCrc},
        {"appended", appended},
        {"fakeend", fakeEnd},
        {"encrypted", locked},
        {"encrypteddeflated", lockedDeflated},
    };
    int failed = 0;
    for (const auto& s : seeds) {
        // A failed write is counted and the loop goes on, so the other seeds are still written.
        failed += !writeBytes(dir + "/" + s.first + ".zip", s.second.build());
    }
    // Shorter than an end record.
    failed += !writeBytes(dir + "/short.zip", std::string("PK\x05\x06", 4) + "tiny");
    return failed ? 1 : 0;
}
