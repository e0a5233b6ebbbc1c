#include "runtime/test_results.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/device_serial.h"
#include "tests/test_support.h"

namespace {

const char* const kFile = "/mnt/test_result.json";

std::string thisSerial() {
    char s[kDeviceSerialTextSize];
    formatDeviceSerial(s);
    return s;
}

// Takes the verdict pairs without braces and puts the serial last, the same layout and closing
// newline the writer produces.
std::string resultFile(const std::string& items, const std::string& serial) {
    return "{" + items + ",\"serial\":\"" + serial + "\"}\n";
}

class ResultFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fifth byte, 0xAB, supplies the first two digits of the serial, so thisSerial()
        // begins with "AB" in these tests.
        root.write("/etc/device_serial", std::string("\x01\x02\x03\x04\xAB", 5));
        root.mkdir("/mnt");
        root.mkdir("/tmp");
    }
    // A new root is made for each test before SetUp runs, so no result file or start time carries
    // over.
    TempRoot root;
};

TEST(DeviceSerial, TextIsFifthByteThenOffsetWordInUpperCaseHex) {
    char a[kDeviceSerialTextSize], b[kDeviceSerialTextSize], c[kDeviceSerialTextSize];
    const unsigned char zero[5] = {0, 0, 0, 0, 0};
    const unsigned char one[5] = {1, 0, 0, 0, 0x0F};
    const unsigned char wraps[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    deviceSerialText(zero, a, sizeof a);
    deviceSerialText(one, b, sizeof b);
    deviceSerialText(wraps, c, sizeof c);
    // Two digits for the fifth byte and eight for the 32-bit word make ten.
    ASSERT_EQ(10u, strlen(a));
    EXPECT_EQ("00", std::string(a, 2));
    EXPECT_EQ("0F", std::string(b, 2));
    // The word is little-endian: byte 0 is the lowest digit, one more than in the zero serial.
    EXPECT_EQ(strtoul(a + 2, nullptr, 16) + 1, strtoul(b + 2, nullptr, 16));
    // 0xFFFFFFFF plus the offset wraps to the offset minus one.
    EXPECT_EQ((strtoul(a + 2, nullptr, 16) + 0xFFFFFFFFul) & 0xFFFFFFFFul,
              strtoul(c + 2, nullptr, 16));
    for (const char* s : {a, b, c})
        for (const char* p = s; *p; p++) EXPECT_TRUE(isdigit(*p) || (*p >= 'A' && *p <= 'F')) << s;
}

TEST_F(ResultFile, SerialComesFromThePlatformFile) {
    std::string before = thisSerial();
    EXPECT_EQ("AB", before.substr(0, 2));
    // Only the fifth byte changes, so the last eight digits must stay as they were. The new value
    // also has to show at once, which rules out keeping the serial from the first call.
    root.write("/etc/device_serial", std::string("\x01\x02\x03\x04\xCD", 5));
    EXPECT_EQ("CD", thisSerial().substr(0, 2));
    EXPECT_EQ(before.substr(2), thisSerial().substr(2));
}

TEST_F(ResultFile, LoadingKeepsOnlyThisDevicesNumericVerdicts) {
    const std::string all =
        "\"testitem0\":1,\"testitem1\":-1,\"testitem2\":1,"
        "\"testitem3\":-1,\"testitem4\":1";
    // readResult is what readTestResult returns, and loaded is what testResults holds after
    // loadTestResults. The two differ on purpose: a foreign or absent serial still reads as 1 but
    // loads only zeros, so 1 does not mean that the verdicts belong to this device.
    struct Case {
        const char* name;
        bool present;
        std::string content;
        int readResult;
        // A return of 0 does not discard everything: with "testitem2" missing, the other four
        // verdicts still load as 1, 1, -1, 1. The truncated case keeps 30 characters, which end
        // right after the second verdict and its comma, and there even the two complete verdicts
        // load as 0.
        int loaded[TEST_COUNT];
    } cases[] = {
        {"fresh device", false, "", 0, {0, 0, 0, 0, 0}},
        {"this device", true, resultFile(all, thisSerial()), 1, {1, -1, 1, -1, 1}},
        {"foreign serial", true, resultFile(all, "0012345678"), 1, {0, 0, 0, 0, 0}},
        {"no serial", true, "{" + all + "}", 1, {0, 0, 0, 0, 0}},
        {"sound missing",
         true,
         resultFile("\"testitem0\":1,\"testitem1\":1,\"testitem3\":-1,\"testitem4\":1",
                    thisSerial()),
         0,
         {1, 1, 0, -1, 1}},
        {"lcd not a number",
         true,
         resultFile("\"testitem0\":1,\"testitem1\":\"1\",\"testitem2\":1,\"testitem3\":1,"
                    "\"testitem4\":-1",
                    thisSerial()),
         0,
         {1, 0, 1, 1, -1}},
        {"keys in upper case",
         true,
         resultFile("\"TESTITEM0\":-1,\"testitem1\":1,\"testitem2\":1,\"testitem3\":1,"
                    "\"testitem4\":1",
                    thisSerial()),
         1,
         {-1, 1, 1, 1, 1}},
        {"truncated", true, resultFile(all, thisSerial()).substr(0, 30), 0, {0, 0, 0, 0, 0}},
        {"empty", true, "", 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The cases share one path, so the file of the previous case must go first, above all for
        // a case that expects no file.
        root.remove(kFile);
        if (c.present) root.write(kFile, c.content);
        int read[TEST_COUNT] = {7, 7, 7, 7, 7};
        char serial[kDeviceSerialTextSize] = "stale";
        EXPECT_EQ(c.readResult, readTestResult(read, serial)) << c.name;
        // 9 is not a verdict in these cases, so an entry that loadTestResults leaves untouched
        // shows up even where 0 is expected.
        for (int& r : testResults) r = 9;
        loadTestResults();
        for (int i = 0; i < TEST_COUNT; i++) EXPECT_EQ(c.loaded[i], testResults[i]) << c.name << i;
    }
}

TEST_F(ResultFile, AVerdictAfterAForeignFileIsStoredWithThisSerial) {
    root.write(kFile, resultFile("\"testitem0\":1,\"testitem1\":1,\"testitem2\":1,"
                                 "\"testitem3\":1,\"testitem4\":1",
                                 "FFFFFFFFFF"));
    loadTestResults();
    testResults[TEST_LCD] = TEST_PASS;
    ASSERT_EQ(0, writeTestResult(testResults));
    EXPECT_EQ(
        "{\"testitem0\":0,\"testitem1\":1,\"testitem2\":0,\"testitem3\":0,\"testitem4\":0,"
        "\"serial\":\"" +
            thisSerial() + "\"}\n",
        root.read(kFile));
    EXPECT_EQ(std::vector<std::string>{"test_result.json"}, folderEntries(root.at("/mnt")))
        << "no temporary left";
}

TEST_F(ResultFile, AWriteThatCannotHappenIsAFailure) {
    EXPECT_EQ(-1, writeTestResult(nullptr));
    root.remove("/mnt");
    // With a regular file in place of the folder, nothing can be created below it, even for a user
    // whom permission bits would not stop.
    root.write("/mnt", "a file where the folder should be");
    int results[TEST_COUNT] = {1, 1, 1, 1, 1};
    EXPECT_EQ(-1, writeTestResult(results));
}

TEST_F(ResultFile, SymbolicLinksAreNeitherReadNorWrittenThrough) {
    root.write("/elsewhere/target", resultFile("\"testitem0\":1,\"testitem1\":1,\"testitem2\":1,"
                                               "\"testitem3\":1,\"testitem4\":1",
                                               thisSerial()));
    ASSERT_EQ(0, symlink(root.at("/elsewhere/target").c_str(), root.at(kFile).c_str()));
    int read[TEST_COUNT] = {0, 0, 0, 0, 0};
    char serial[kDeviceSerialTextSize];
    EXPECT_EQ(0, readTestResult(read, serial));
    EXPECT_EQ(0, read[0]);
    // A link planted where a writer once put its temporary file is neither followed nor in the way.
    ASSERT_EQ(0, symlink(root.at("/elsewhere/planted").c_str(),
                         root.at("/mnt/test_result.json.tmp").c_str()));
    int results[TEST_COUNT] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(0, writeTestResult(results));
    EXPECT_FALSE(root.exists("/elsewhere/planted"));
    char planted[4096] = {};
    EXPECT_LT(0,
              readlink(root.at("/mnt/test_result.json.tmp").c_str(), planted, sizeof planted - 1));
    EXPECT_EQ(root.at("/elsewhere/planted"), planted) << "the link stays";
    EXPECT_NE(std::string::npos, root.read("/elsewhere/target").find("\"testitem0\":1"));
    EXPECT_NE(std::string::npos, root.read(kFile).find("\"testitem0\":-1"));
}

int32_t now() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (int32_t)tv.tv_sec;
}

// Gives the four bytes in the machine's own order, with no text conversion.
std::string stored(int32_t seconds) {
    return std::string(reinterpret_cast<const char*>(&seconds), sizeof seconds);
}

TEST_F(ResultFile, StressAgeIsTheSecondsSinceTheStoredStart) {
    // The start comes first and the current time second.
    EXPECT_EQ(100, stressAge(1000, 1100));
    EXPECT_EQ(0, stressAge(1100, 1000));
    EXPECT_EQ(0, stressAge(INT32_MAX, INT32_MIN));
    // The true difference is 4294967295, more than an int holds, so the age stops at INT_MAX.
    EXPECT_EQ(INT_MAX, stressAge(INT32_MIN, INT32_MAX));
    // A damaged file naming a start before 1902 is a very old start, never a negative age.
    root.write("/tmp/.stress_start_time", stored(INT32_MIN));
    EXPECT_GT(stressRunSeconds(), 0);
    root.remove("/tmp/.stress_start_time");
    EXPECT_EQ(0, stressRunSeconds());
    root.write("/tmp/.stress_start_time", stored(now() - 100));
    // The clock may tick between storing the time and reading it back, hence the tolerance of one
    // second.
    EXPECT_NEAR(100, stressRunSeconds(), 1);
    root.write("/tmp/.stress_start_time", stored(now() + 5000));
    EXPECT_EQ(0, stressRunSeconds());
    // Three bytes are not a start time: the age is 0 and the printed line reports 0 bytes.
    // Capturing starts only here, so output from the earlier calls does not enter the comparison.
    root.write("/tmp/.stress_start_time", stored(now() - 100).substr(0, 3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, stressRunSeconds());
    EXPECT_EQ("readed 0 bytes data 0\n", testing::internal::GetCapturedStdout());
}

TEST_F(ResultFile, StressStartIsFourBytesOfNow) {
    int32_t before = now();
    ASSERT_EQ(0, recordStressStart());
    std::string bytes = root.read("/tmp/.stress_start_time");
    ASSERT_EQ(4u, bytes.size());
    int32_t value;
    memcpy(&value, bytes.data(), 4);
    // The stored time must lie between a reading taken before the call and one taken after it, so
    // a tick in between does no harm.
    EXPECT_GE(value, before);
    EXPECT_LE(value, now());
    // A start time behind a link is neither read nor overwritten.
    root.remove("/tmp/.stress_start_time");
    const std::string earlier = stored(now() - 100);
    root.write("/elsewhere/start", earlier);
    ASSERT_EQ(0, symlink(root.at("/elsewhere/start").c_str(),
                         root.at("/tmp/.stress_start_time").c_str()));
    // Following the link would give about 100 seconds, so 0 shows that it was not read.
    EXPECT_EQ(0, stressRunSeconds());
    ASSERT_EQ(0, recordStressStart());
    EXPECT_EQ(earlier, root.read("/elsewhere/start"));
    EXPECT_NEAR(0, stressRunSeconds(), 1);
}

}  // namespace
