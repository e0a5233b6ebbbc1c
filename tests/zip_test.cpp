/*
 * Runs the ZIP reader over archives built in memory and checks how far each gets, which bytes come
 * out and what is logged. Most archives start as a good fixture; a defect is set through the
 * fixture's fields or patched into the finished bytes at a header offset. The large matrix covers
 * opening, lookup, entry checks and decoding in one loop, and the later tests take field readers,
 * signature search, memory bound, missing data, CRC lookup and file types one at a time. The
 * reader logs to stdout, so the calls under test run inside a capture that must end before the log
 * is searched.
 */
#include "runtime/zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/test_support.h"
#include "tests/zip_fixture.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; i++) s += piece;
    return s;
}

// bytes with the little-endian field of width bytes at at set to value.
std::string withField(std::string bytes, size_t at, uint32_t value, int width) {
    // Lowest byte first, and with width 2 the upper half of value is ignored. bytes came in by
    // value, so the caller's archive stays intact and can be patched again for another row.
    for (int i = 0; i < width; i++) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Where the first central record and the end record of an archive without comment start.
size_t centralAt(const std::string& bytes) {
    // The length 4 is given by hand to take exactly the signature. The search returns the first
    // match, so the entry data in front of the directory must not hold these four bytes.
    return bytes.find(std::string("PK\x01\x02", 4));
}
size_t endAt(const std::string& bytes) {
    // The end record has 22 fixed bytes, so this holds just for archives that have neither a
    // comment nor trailing bytes.
    return bytes.size() - 22;
}

// How far an archive gets: refused by zip_open, no "updater" in it, the entry refused, its data
// refused, or read whole.
enum class Outcome { NotOpened, NoEntry, EntryRefused, DataRefused, Read };

// One archive with the stage at which the reader is expected to stop. The rows differ in data
// alone, so a new defect needs a new row and no new code.
struct MatrixCase {
    const char* label;
    std::string bytes;
    Outcome outcome;
    const char* log;       // a line the reader must print, or ""
    std::string expected;  // the entry's bytes when it is read
};

std::vector<MatrixCase> matrix() {
    const std::string text = "#!/bin/sh\necho update\n";
    // 33 bytes 4000 times, 132000 in all: it shrinks a lot when deflated and is far larger than
    // the 37-byte buffer it is read with.
    const std::string big = repeated("quorin update payload 0123456789\n", 4000);
    std::vector<MatrixCase> cases;
    cases.push_back(
        {"no comment", zipOf({zipEntry("updater", text)}).build(), Outcome::Read, "", text});
    cases.push_back({"300-byte comment",
                     zipOf({zipEntry("updater", text)}, std::string(300, 'c')).build(),
                     Outcome::Read, "", text});
    // The longest comment its 16-bit length field can state. The end record then starts 65557
    // bytes before the end of the file, the farthest back a reader has to look.
    cases.push_back({"65535-byte comment",
                     zipOf({zipEntry("updater", text)}, std::string(65535, 'c')).build(),
                     Outcome::Read, "", text});
    // The whole file is 114 bytes: 37 for the local header and name, 53 for the central record and
    // 24 for the end record with its comment. A backward search in larger steps must stop at the
    // start of the file.
    cases.push_back({"tiny archive with a comment", zipOf({zipEntry("updater", "")}, "hi").build(),
                     Outcome::Read, "", ""});
    cases.push_back(
        {"deflated", zipOf({zipEntry("updater", big, 8)}).build(), Outcome::Read, "", big});
    {
        ZipFixture z = zipOf({zipEntry("a.txt", "aaaa"), zipEntry("updater", big, 8)});
        // With a descriptor the local header holds zeros for CRC and sizes, so the reader has to
        // take them from the central record.
        z.entries[1].descriptor = true;
        z.entries[0].descriptor = true;
        cases.push_back({"data descriptors", z.build(), Outcome::Read, "", big});
    }
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        z.entries[0].descriptor = true;
        cases.push_back({"stored with a data descriptor", z.build(), Outcome::Read, "", text});
    }
    {
        ZipFixture z = zipOf({zipEntry("first", "1"), zipEntry("updater", text)});
        // The extra field is well formed: an id, the length 0x74 = 116 and 116 bytes. With the
        // 5-byte name and the 180-byte comment the first record is 351 bytes long, and a reader
        // that leaves out any of the three lengths misses the second record.
        z.entries[0].extra = std::string("\xfe\xca\x74\x00", 4) + std::string(116, 'e');
        z.entries[0].comment = std::string(180, 'k');
        cases.push_back(
            {"record with extra and comment before it", z.build(), Outcome::Read, "", text});
    }
    // The name ends the last record, so the file reads "PPK" where the end record starts. A
    // signature match that drops the second P after the failed first try would miss the record.
    cases.push_back({"last record ends in P",
                     zipOf({zipEntry("updater", text), zipEntry("QUORIN.ZIP", "z")}).build(),
                     Outcome::Read, "", text});
    // An end-record signature inside the comment must not be taken for the record.
    cases.push_back(
        {"fake end record in the comment",
         zipOf({zipEntry("updater", text)}, std::string("PK\x05\x06", 4) + std::string(40, '\0'))
             .build(),
         Outcome::Read, "", text});
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        // The comment length in the end record stays 0, so the record does not reach to the end of
        // the file and must still be accepted.
        z.trailing = "junk after the end";
        cases.push_back({"bytes appended", z.build(), Outcome::Read, "", text});
    }
    cases.push_back({"Updater is not updater", zipOf({zipEntry("Updater", text)}).build(),
                     Outcome::NoEntry, "", ""});
    cases.push_back({"updater/ is not updater", zipOf({zipEntry("updater/", "")}).build(),
                     Outcome::NoEntry, "", ""});
    cases.push_back({"update is not updater", zipOf({zipEntry("update", text)}).build(),
                     Outcome::NoEntry, "", ""});
    cases.push_back({"updaterX is not updater", zipOf({zipEntry("updaterX", text)}).build(),
                     Outcome::NoEntry, "", ""});
    // The entry can be located and opened in both forms, and the refusal comes with the first
    // read, hence DataRefused and not EntryRefused.
    for (int method : {0, 8}) {
        // Found (an update package asks only that), never handed out undecrypted.
        ZipFixture z = zipOf({zipEntry("updater", big, method)});
        z.entries[0].encrypted = true;
        cases.push_back({method == 0 ? "encrypted stored" : "encrypted deflated", z.build(),
                         Outcome::DataRefused, "Error: encrypted entry", ""});
    }
    {
        // Within any DEFLATE ratio of its compressed bytes, yet more than the console can hold.
        std::string noise;
        // A fixed seed gives the same bytes in every run. The noise hardly compresses, which keeps
        // the compressed size large enough for the size patched in below to look possible.
        uint32_t x = 12345;
        for (int i = 0; i < 20000; i++) {
            x = x * 1103515245u + 12345u;
            noise += char(x >> 24);
        }
        std::string bytes = zipOf({zipEntry("updater", noise, 8)}).build();
        // Offset 24 of a central record is the uncompressed size; the compressed data itself is
        // left unchanged.
        cases.push_back({"deflated size beyond the memory bound",
                         withField(bytes, centralAt(bytes) + 24, kZipMaxDecodedBytes, 4),
                         Outcome::DataRefused, "too large to decode", ""});
    }
    // The fixture stores the text as it is and just states method 12, so the refusal has to come
    // from the method field, before any data is read.
    cases.push_back({"method 12", zipOf({zipEntry("updater", text, 12)}).build(),
                     Outcome::EntryRefused, "Error: Unsupported compression method", ""});
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        z.cdOffsetDelta = 3;
        cases.push_back({"central directory offset off by 3", z.build(), Outcome::NotOpened,
                         "Corrupted zip", ""});
        // The same fixture is used again, as build leaves it unchanged. The directory really
        // starts at 59, so the offset written is 0x7FFFFF3B, far past the end yet still positive
        // as a signed 32-bit number.
        z.cdOffsetDelta = 0x7FFFFF00;
        cases.push_back({"central directory offset past the end", z.build(), Outcome::NotOpened,
                         "Corrupted zip", ""});
    }
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        // 56 in place of 59: the offset lies inside the file, but the directory would then end
        // three bytes before the end record.
        z.cdOffsetDelta = -3;
        cases.push_back({"central directory offset 3 short", z.build(), Outcome::NotOpened,
                         "Corrupted zip", ""});
    }
    {
        // The directory would run over the end record itself.
        std::string bytes = zipOf({zipEntry("updater", text)}).build();
        // One record with a 7-byte name, 46 + 7 = 53 bytes. Adding 22 makes the stated directory
        // end exactly at the end of the file, so a check against the file size alone would let it
        // pass.
        uint32_t size = uint32_t(bytes.size() - 22 - centralAt(bytes));
        cases.push_back({"central directory size past the end record",
                         withField(bytes, endAt(bytes) + 12, size + 22, 4), Outcome::NotOpened,
                         "Corrupted zip", ""});
    }
    {
        std::string bytes = zipOf({zipEntry("updater", text)}).build();
        // Offset 6 of the end record is the disk on which the directory starts. The number of this
        // disk, at offset 4, stays 0, so both fields have to be checked.
        cases.push_back({"central directory on a second disk",
                         withField(bytes, endAt(bytes) + 6, 1, 2), Outcome::NotOpened,
                         "Multi disk not supported (1)", ""});
        // Offsets 8 and 10 hold the entry count for this disk and in total. Both are set, so the
        // row does not turn into one about two counts that differ.
        cases.push_back(
            {"entry count 0xFFFF",
             withField(withField(bytes, endAt(bytes) + 8, 0xFFFF, 2), endAt(bytes) + 10, 0xFFFF, 2),
             Outcome::NotOpened, "ZIP64 not supported", ""});
        // A ZIP64 locator in front of an end record whose own fields all look plain.
        std::string located = bytes;
        // The locator is 20 bytes long and goes in after the directory, so the directory's offset
        // and size in the end record remain true. What gives the archive away is the locator
        // alone.
        located.insert(endAt(bytes), std::string("PK\x06\x07", 4) + std::string(16, '\0'));
        cases.push_back({"ZIP64 locator before the end record", located, Outcome::NotOpened,
                         "ZIP64 not supported", ""});
        size_t cd = centralAt(bytes);
        // Offsets 20 and 24 are the compressed and uncompressed size. The archive opens, as its
        // end record is plain; the refusal comes when the records are walked to find the name.
        cases.push_back(
            {"ZIP64 sizes in the central record",
             withField(withField(bytes, cd + 20, 0xFFFFFFFFu, 4), cd + 24, 0xFFFFFFFFu, 4),
             Outcome::NoEntry, "ZIP64 not supported", ""});
        // Offset 42 is where the record points to its local header. Entries have to lie in front
        // of the directory, so its first byte is the lowest offset that must be refused.
        cases.push_back({"local header offset inside the central directory",
                         withField(bytes, cd + 42, uint32_t(cd), 4), Outcome::NoEntry,
                         "Corrupted zip", ""});
        // Offset 32 is the comment length. The record has no comment, so 100 takes its end from 53
        // to 153 bytes, beyond the directory and into the end record.
        cases.push_back({"record comment running past the central directory",
                         withField(bytes, cd + 32, 100, 2), Outcome::NoEntry, "Corrupted zip", ""});
        // A stored entry is not compressed, so its two sizes must be equal; here they are 22 and
        // 27.
        cases.push_back({"stored sizes that differ",
                         withField(bytes, cd + 24, uint32_t(text.size() + 5), 4),
                         Outcome::EntryRefused, "Corrupted zip", ""});
    }
    {
        // Refused before a gigabyte is allocated for it.
        std::string bytes = zipOf({zipEntry("updater", big, 8)}).build();
        // 0x40000000 bytes is 1 GiB. DEFLATE expands at most about 1032 to 1, so the small
        // compressed size can never give that much.
        cases.push_back({"deflated size beyond any DEFLATE ratio",
                         withField(bytes, centralAt(bytes) + 24, 0x40000000u, 4),
                         Outcome::EntryRefused, "Corrupted zip", ""});
    }
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        // The fixture writes this number into both disk fields of the end record.
        z.disk = 1;
        cases.push_back(
            {"second disk", z.build(), Outcome::NotOpened, "Multi disk not supported (1)", ""});
    }
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        z.zip64Marker = true;
        cases.push_back({"ZIP64", z.build(), Outcome::NotOpened, "ZIP64 not supported", ""});
    }
    {
        ZipFixture z = zipOf({zipEntry("updater", text)});
        z.entries[0].badCrc = true;
        cases.push_back(
            {"stored CRC mismatch", z.build(), Outcome::DataRefused, "CRC mismatch", ""});
        ZipFixture d = zipOf({zipEntry("updater", big, 8)});
        d.entries[0].badCrc = true;
        cases.push_back(
            {"deflated CRC mismatch", d.build(), Outcome::DataRefused, "CRC mismatch", ""});
    }
    {
        // A CRC of 0 in the record must not make the entry match a search for another name.
        ZipFixture z = zipOf({zipEntry("other", ""), zipEntry("updater", text)});
        cases.push_back({"empty entry with CRC 0 first", z.build(), Outcome::Read, "", text});
    }
    {
        // The stored entry claims more bytes than lie before the central directory.
        std::string bytes = zipOf({zipEntry("updater", text)}).build();
        size_t cd = bytes.find(std::string("PK\x01\x02", 4));
        // Both sizes become 0xFFF0 = 65520; the fourth byte of each is already 0. They are changed
        // together so that they stay equal and the entry is refused for its reach, not for sizes
        // that differ.
        for (size_t at : {cd + 20, cd + 24}) {
            bytes[at] = '\xF0';
            bytes[at + 1] = '\xFF';
            bytes[at + 2] = '\x00';
        }
        cases.push_back({"sizes past the central directory", bytes, Outcome::EntryRefused,
                         "Corrupted zip", ""});
    }
    {
        // A deflated entry cut short: the stream ends before its data does.
        ZipFixture z = zipOf({zipEntry("updater", big, 8)});
        std::string bytes = z.build();
        // 30 bytes of local header and the 7 letters of the name. The damage starts 40 bytes into
        // the stream, so decoding begins normally and fails on the way.
        size_t data = 30 + 7;
        for (size_t i = data + 40; i < data + 400; i++) bytes[i] = char(0xFF);
        cases.push_back({"corrupt deflate data", bytes, Outcome::DataRefused, "", ""});
    }
    {
        std::string bytes = zipOf({zipEntry("updater", text)}).build();
        bytes[0] = 'X';  // local header signature
        cases.push_back({"local header missing", bytes, Outcome::EntryRefused, "Error", ""});
    }
    // One byte less than the smallest possible archive, the bare 22-byte end record.
    cases.push_back({"21 bytes", std::string(21, 'P'), Outcome::NotOpened,
                     "Couldn't find central dir, Corrupted zip\nStrange -1", ""});
    cases.push_back({"empty file", "", Outcome::NotOpened, "Couldn't find central dir", ""});
    cases.push_back({"text file", repeated("not a zip archive\n", 300), Outcome::NotOpened,
                     "Couldn't find central dir, Corrupted zip", ""});
    return cases;
}

// Takes each archive through open, locate, open entry and read, then compares the stage reached
// with the row. Every entry that opens is also read a second time with zip_read_all, since both
// ways have to agree on what is refused.
TEST(ZipReader, MatrixOfArchives) {
    TempRoot root;
    for (const MatrixCase& c : matrix()) {
        SCOPED_TRACE(c.label);
        std::string path = root.path() + "/case.zip";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        testing::internal::CaptureStdout();
        // got starts at the lowest stage and moves on after each step that works, so the stage at
        // which the reader gave up is what remains.
        Outcome got = Outcome::NotOpened;
        std::string data;
        bool readOk = false;
        if (ZipArchive* a = zip_open(path.c_str())) {
            got = Outcome::NoEntry;
            if (zip_locate_entry(a, "updater", 0) == 0) {
                if (ZipEntry* e = zip_open_entry(a, "updater", 0)) {
                    // Assumed refused until the reads end cleanly; a negative result from zip_read
                    // leaves it so.
                    got = Outcome::DataRefused;
                    // Small pieces, so that the reads cross every boundary.
                    char buf[37];
                    int n;
                    while ((n = zip_read(e, buf, sizeof buf)) > 0) data.append(buf, size_t(n));
                    // 0 is the regular end of the entry, below 0 is an error. Both end the loop,
                    // so the last result has to be looked at.
                    if (n == 0) got = Outcome::Read;
                    zip_close_entry(e);
                    int size = -1;
                    char* all = zip_read_all(a, "updater", 0, &size);
                    readOk = all != nullptr;
                    if (all) {
                        EXPECT_EQ(std::string(all, size_t(size)), c.expected);
                    }
                    // The buffer from zip_read_all belongs to the caller. free accepts the null
                    // pointer of a refused entry.
                    free(all);
                } else {
                    got = Outcome::EntryRefused;
                }
            }
            zip_close(a);
        }
        std::string log = testing::internal::GetCapturedStdout();
        // Compared as integers so that a failure prints a readable number for the enum values.
        EXPECT_EQ(int(got), int(c.outcome)) << log;
        EXPECT_TRUE(contains(log, c.log)) << log;
        if (c.outcome == Outcome::Read) {
            EXPECT_EQ(data, c.expected);
            EXPECT_TRUE(readOk);
        }
        if (c.outcome == Outcome::DataRefused) {
            EXPECT_FALSE(readOk);
        }
    }
}

TEST(ZipReader, FieldReadersTakeTheBytesInTheirOrder) {
    const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\xfe\xff", 14);
    // The stream is opened for reading, so the const buffer behind the cast is never written to.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    // The reads share one position, so their order matters: 01 02 gives 0x0201, the next four
    // bytes 0x06050403, and the big-endian readers then take 07 08 and 09 to 0c in written order.
    EXPECT_EQ(zip_read_u16(f), 0x0201);
    EXPECT_EQ(zip_read_u32(f), 0x06050403u);
    EXPECT_EQ(zip_read_u16be(f), 0x0708);
    EXPECT_EQ(zip_read_u32be(f), 0x090a0b0cu);
    EXPECT_EQ(zip_getc(f), 0xfe);
    // 0xff has to come back as 255; a signed char on the way would turn it into -1.
    EXPECT_EQ(zip_getc_u8(f), 0xff);
    EXPECT_EQ(zip_getc(f), 0) << "the end of the file reads as 0";
    EXPECT_EQ(zip_read_u32(f), 0u);

    // Digits take the next pointer, a null one skips, blanks separate, anything else ends.
    rewind(f);
    uint8_t b = 0;
    uint16_t h = 0, h2 = 0;
    uint32_t w = 0;
    // Traced: 1 takes byte 01 into b, 2 with the null pointer skips 02 03, 4 takes 04 to 07 into
    // w, and 2 takes 08 09 into h. The x ends the format there, at position 9, so h2 is never
    // reached.
    zip_read_fields(f, "1 2 4 2x2", &b, nullptr, &w, &h, &h2);
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(w, 0x07060504u);
    EXPECT_EQ(h, 0x0908);
    EXPECT_EQ(h2, 0) << "a field after the end of the format";
    EXPECT_EQ(ftell(f), 9);
    zip_read_fields(f, "1", nullptr);
    EXPECT_EQ(ftell(f), 10) << "a null byte field skips one byte";
    zip_skip(f, 2);
    EXPECT_EQ(ftell(f), 12);
    // Far past the 14 bytes of the buffer; the skip has to come back, and the next read then gives
    // 0 like any read at the end.
    zip_skip(f, 100000);
    EXPECT_EQ(zip_getc(f), 0);
    fclose(f);

    // A null stream reads as 0 and skips nothing.
    EXPECT_EQ(zip_getc(nullptr), 0);
    EXPECT_EQ(zip_read_u32be(nullptr), 0u);
    zip_skip(nullptr, 10);
    // h and w still hold 0x0908 and 0x07060504 from above, so zeros afterwards prove that they
    // were written and not just left alone.
    zip_read_fields(nullptr, "24", &h, &w);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(w, 0u);
}

TEST(ZipReader, SignatureSearchFindsTheFirstFromThePosition) {
    const uint32_t end = 0x06054b50;
    struct Case {
        const char* label;
        std::string bytes;
        // The search begins at the current file position. Starting from 3 it is already past the
        // first signature's P, so the one at 6 is the first to count.
        long from;
        int64_t found;  // position of the signature, -1 for none
    } cases[] = {
        {"at the start", std::string("PK\x05\x06rest", 8), 0, 0},
        {"after a partial one", std::string("PPK\x05PK\x05\x06", 8), 0, 4},
        {"the first of two", std::string("abPK\x05\x06PK\x05\x06", 10), 0, 2},
        {"only from the position on", std::string("abPK\x05\x06PK\x05\x06", 10), 3, 6},
        {"another kind", std::string("abPK\x01\x02", 6), 0, -1},
        {"cut short at the end", std::string("abPK\x05", 5), 0, -1},
        {"empty", "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = c.bytes + std::string(1, '\0');  // fmemopen wants a non-empty buffer
        FILE* f = fmemopen(const_cast<char*>(bytes.data()), c.bytes.size() + 1, "rb");
        ASSERT_NE(f, nullptr);
        // Made by hand with nothing but the stream, which the test closes itself because the
        // archive never came from zip_open.
        ZipArchive a;
        a.file = f;
        fseek(f, c.from, SEEK_SET);
        EXPECT_EQ(zip_find_signature(&a, end), c.found);
        if (c.found >= 0) {
            EXPECT_EQ(ftell(f), c.found + 4) << "the file is just past it";
        }
        fclose(f);
    }
    EXPECT_EQ(zip_find_signature(nullptr, end), -1);
}

// Every way of reading an entry whole refuses one beyond the memory bound, with a log line, before
// it allocates for it: a stored one read whole, a deflated one read whole or piece by piece.
TEST(ZipReader, EveryWholeDecodeRefusesEntriesBeyondTheMemoryBound) {
    TempRoot root;
    const std::string path = root.path() + "/big.zip";
    // One byte beyond the bound, while the next archive holds exactly the bound, so the limit is
    // tested from both sides.
    const std::string stored =
        zipOf({zipEntry("updater", std::string(kZipMaxDecodedBytes + 1, 'x'))}).build();
    const std::string atBound =
        zipOf({zipEntry("updater", std::string(kZipMaxDecodedBytes, 'x'))}).build();
    // Noise, so that its compressed size allows the stated one by any DEFLATE ratio.
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        x = x * 1103515245u + 12345u;
        noise += char(x >> 24);
    }
    const std::string small = zipOf({zipEntry("updater", noise, 8)}).build();
    // Just the stated size is raised to the bound, so the archive file stays small. A deflated
    // entry of this size is refused although a stored one of the same size is read.
    const std::string deflated = withField(small, centralAt(small) + 24, kZipMaxDecodedBytes, 4);
    const struct {
        const char* label;
        const std::string* bytes;
        bool whole;  // zip_read_all, else zip_read
        bool refused = true;
    } cases[] = {
        {"stored, read whole", &stored, true},
        {"deflated, read whole", &deflated, true},
        {"deflated, read in pieces", &deflated, false},
        {"stored at the bound, read whole", &atBound, true, false},  // "at most" holds there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeBytes(path, *c.bytes));
        ZipArchive* a = zip_open(path.c_str());
        ASSERT_NE(a, nullptr);
        testing::internal::CaptureStdout();
        bool refused = false;
        if (c.whole) {
            int size = -1;
            char* all = zip_read_all(a, "updater", 0, &size);
            refused = all == nullptr;
            if (all) {
                EXPECT_EQ(kZipMaxDecodedBytes, (uint32_t)size);
                // Counting the x bytes proves that the whole buffer was filled from the entry,
                // without keeping a second copy of that size to compare with.
                EXPECT_EQ(size, (int)std::count(all, all + size, 'x')) << "the bytes read";
            }
            free(all);
        } else if (ZipEntry* e = zip_open_entry(a, "updater", 0)) {
            char buf[64];
            // The very first read of 64 bytes already fails, so no part of the entry is handed out
            // before its size is checked.
            refused = zip_read(e, buf, sizeof buf) < 0;
            zip_close_entry(e);
        }
        std::string log = testing::internal::GetCapturedStdout();
        zip_close(a);
        EXPECT_EQ(c.refused, refused);
        // Checked both ways: the line has to be there for a refused entry and must be absent for
        // the one that is read.
        EXPECT_EQ(c.refused, contains(log, "too large to decode")) << log;
    }
}

// Python's zipfile deflates with zlib, whose dynamic Huffman blocks the builder above never makes.
TEST(ZipReader, ReadsWhatPythonsZipfileWrites) {
    TempRoot root;
    const std::string path = root.path() + "/py.zip";
    // The backslashes pass through C++ and then the shell's double quotes, and each halves them,
    // so four in the source reach Python as one. The extra field is 9 bytes and stands in the
    // local header too, which puts the data at 30 + 7 + 9 from the header's start: a reader has to
    // use the local header's own extra length.
    ASSERT_EQ(sh("python3 -c \"import zipfile\n"
                 "with zipfile.ZipFile('" +
                 path +
                 "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                 "    z.comment = b'made by zipfile'\n"
                 "    z.writestr('docs/readme.txt', 'read me')\n"
                 "    i = zipfile.ZipInfo('updater')\n"
                 "    i.compress_type = zipfile.ZIP_DEFLATED\n"
                 // a time stamp in the local header too, as Info-ZIP's zip writes it
                 "    i.extra = b'UT\\\\x05\\\\x00\\\\x01\\\\x00\\\\x00\\\\x00\\\\x00'\n"
                 "    z.writestr(i, ''.join('step %d of the update\\\\n' % i "
                 "for i in range(5000)))\""),
              0);
    std::string expected;
    for (int i = 0; i < 5000; i++) expected += "step " + std::to_string(i) + " of the update\n";
    ZipArchive* a = zip_open(path.c_str());
    ASSERT_NE(a, nullptr);
    int size = 0;
    char* all = zip_read_all(a, "updater", 0, &size);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(all, size_t(size)), expected);
    free(all);
    zip_close(a);
}

// The bad CRC makes the read fail, and zip_read_all then has to return null and leave size alone.
// 77 is a value that no read of this 10-byte entry would set.
TEST(ZipReader, ReadAllReportsAShortEntry) {
    TempRoot root;
    ZipFixture z = zipOf({zipEntry("updater", "0123456789")});
    z.entries[0].badCrc = true;
    std::string path = root.path() + "/x.zip";
    ASSERT_TRUE(writeBytes(path, z.build()));
    ZipArchive* a = zip_open(path.c_str());
    ASSERT_NE(a, nullptr);
    testing::internal::CaptureStdout();
    int size = 77;
    char* all = zip_read_all(a, "updater", 0, &size);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(all, nullptr);
    EXPECT_EQ(size, 77);
    EXPECT_TRUE(contains(log, "GNZIP: Readed data size different from uncompressed size")) << log;
    zip_close(a);
}

// Data that is not there is an error at the read that misses it, never bytes handed out.
TEST(ZipReader, MissingDataFailsTheReadThatMissesIt) {
    const std::string big = repeated("quorin update payload 0123456789\n", 4000);
    const std::string deflated = zipOf({zipEntry("updater", big, 8)}).build();
    // The entry comes first in the file, so its data follows the 30 header bytes and the 7-letter
    // name.
    const long dataPos = 30 + 7;
    struct Case {
        const char* label;
        std::string bytes;
        // The cut leaves 50003 data bytes. Reads of 16 take 3125 full pieces, 50000 bytes, and the
        // next finds 3 of its 16. That read fails and its 3 bytes are not handed out. The deflated
        // row hands out nothing: its stream gives 132000 bytes where 132010 are stated.
        long cutTo;        // the file's length once the entry is open, or -1
        size_t handedOut;  // the bytes that are there to read
        const char* log;
    } cases[] = {
        // Far beyond what the stream buffered when the entry was opened.
        {"stored entry cut short after opening", zipWithEntry("updater", big), dataPos + 50003,
         50000, "Error: short read"},
        {"deflated entry decoding short",
         withField(deflated, centralAt(deflated) + 24, uint32_t(big.size() + 10), 4), -1, 0,
         "Error: corrupt deflate data"},
    };
    TempRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = root.path() + "/cut.zip";
        ASSERT_TRUE(writeBytes(path, c.bytes));
        ZipArchive* a = zip_open(path.c_str());
        ASSERT_NE(a, nullptr);
        ZipEntry* e = zip_open_entry(a, "updater", 0);
        ASSERT_NE(e, nullptr);
        // Cut after opening, because zip_open needs the directory at the end of the file and would
        // refuse an archive that is already short.
        if (c.cutTo >= 0) {
            ASSERT_EQ(truncate(path.c_str(), c.cutTo), 0);
        }
        testing::internal::CaptureStdout();
        std::string data;
        char buf[16];
        int r;
        while ((r = zip_read(e, buf, sizeof buf)) > 0) data.append(buf, size_t(r));
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, -1);
        EXPECT_EQ(data, big.substr(0, c.handedOut));
        EXPECT_TRUE(contains(log, c.log)) << log;
        zip_close_entry(e);
        zip_close(a);
    }
}

TEST(ZipReader, FindsAnEntryByItsCrc) {
    TempRoot root;
    std::string path = root.path() + "/x.zip";
    ASSERT_TRUE(writeBytes(path, zipOf({zipEntry("a", "alpha"), zipEntry("b", "beta")}).build()));
    ZipArchive* a = zip_open(path.c_str());
    ASSERT_NE(a, nullptr);
    int size = 0;
    // No entry is called "renamed", so the CRC of the plain text "beta" is what finds entry b.
    char* all = zip_read_all(a, "renamed", zip_crc32(0, "beta", 4), &size);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(all, size_t(size)), "beta");
    free(all);
    // With a CRC of 0 the name alone decides, and the same unknown name finds nothing.
    EXPECT_EQ(zip_open_entry(a, "renamed", 0), nullptr);
    zip_close(a);
}

// Opening a FIFO for reading in the ordinary way waits for a writer, so the reader has to learn
// the file type without such an open. The FIFO is also reached through a link, to show that the
// check follows the link to its target.
TEST(ZipReader, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempRoot root;
    const std::string dir = root.path() + "/quorin_dir.zip";
    const std::string fifo = root.path() + "/quorin_fifo.zip";
    const std::string link = root.path() + "/quorin_link.zip";
    const std::string dangling = root.path() + "/quorin_gone.zip";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    // The link exists but its target does not, so opening fails like a missing file and no file
    // type is reported.
    ASSERT_EQ(symlink((root.path() + "/nothing").c_str(), dangling.c_str()), 0);
    struct Case {
        std::string path;
        std::string log;
    } cases[] = {
        {dir, dir + " is not a regular file"},
        {fifo, fifo + " is not a regular file"},
        {link, link + " is not a regular file"},
        {dangling, "Ho no! Couldn't open " + dangling},
        {root.path() + "/missing.zip",
         "Couldn't open " + root.path() + "/missing.zip , 2:No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(zip_open(c.path.c_str()), nullptr);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(contains(log, c.log)) << log;
    }
}

// The counterpart of the refused link: what counts is the file behind it, so a link to a regular
// archive has to work.
TEST(ZipReader, OpensThroughASymbolicLinkToAnArchive) {
    TempRoot root;
    const std::string real = root.path() + "/real.zip";
    const std::string link = root.path() + "/quorin_link.zip";
    ASSERT_TRUE(writeBytes(real, zipWithEntry("updater", "x")));
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ZipArchive* a = zip_open(link.c_str());
    ASSERT_NE(a, nullptr);
    ZipEntry* e = zip_open_entry(a, "updater", 0);
    EXPECT_NE(e, nullptr);
    zip_close_entry(e);
    zip_close(a);
}

}  // namespace
