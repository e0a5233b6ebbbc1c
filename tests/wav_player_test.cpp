/*
 * Builds RIFF/WAVE files byte by byte, writes them under a temporary root and runs them through
 * the WAV player, checking the bytes that reach the output, the log lines and the number of open
 * descriptors. The helpers nest: little-endian fields make up a format body, chunk frames a body
 * with its id and size, and riff wraps the finished chunks. The PCM device name and write observer
 * outlive a single test, so the fixture resets both afterwards. The name has to be set before
 * wavPlayerCreate, which already opens the output. Playback goes on after wavPlayerPlay returns,
 * so tests poll for its end and collect the log after wavPlayerDestroy.
 */
#include "runtime/wav_player.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcm.h"
#include "tests/test_support.h"

namespace {

// Low byte first, as RIFF wants it: 22050 is 0x5622 and is written as 22 56.
void put16(std::string& s, uint16_t v) {
    s += (char)(v & 0xFF);
    s += (char)(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += (char)((v >> (8 * i)) & 0xFF);
}
// The size field counts the body without its pad byte. A 9-byte body is written with size 9 and
// one zero after it, 18 bytes in all, so a reader that skips just 9 lands one byte short of the
// next chunk.
std::string chunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    put32(s, (uint32_t)body.size());
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}
// Format tag 1 is plain PCM. Byte rate and block size follow from the arguments: 2 channels at
// 22050 Hz with 16 bits give 88200 bytes a second and 4 bytes a frame. extra lengthens the body
// beyond the 16 bytes of plain PCM.
std::string fmtBody(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    std::string s;
    put16(s, 1);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * bits / 8);
    put16(s, (uint16_t)(channels * bits / 8));
    put16(s, bits);
    // The filler is not zero, so a reader that fails to skip it meets a senseless chunk header.
    s += std::string(extra, '\x7f');
    return s;
}
// The size covers "WAVE" and the chunks, hence the 4, but not the eight bytes of "RIFF" and the
// size field itself.
std::string riff(const std::string& chunks) {
    std::string s = "RIFF";
    put32(s, (uint32_t)(4 + chunks.size()));
    return s + "WAVE" + chunks;
}
// Sample bytes that differ from one position to the next, so a shifted stream shows.
std::string samples(size_t n) {
    std::string s(n, '\0');
    // Gives 3, 10, 17 and so on modulo 256. As 7 is odd, the pattern repeats after 256 bytes and
    // no sooner, so any shift that is not a multiple of 256 changes the data.
    for (size_t i = 0; i < n; i++) s[i] = (char)(i * 7 + 3);
    return s;
}

// Whether opening the file ends within two seconds, tried in a child process.
bool parseEnds(const std::string& path) {
    pid_t child = fork();
    if (child == 0) {
        WavPlayer* p = wavPlayerCreate(path.c_str());
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which would otherwise be written twice.
        _exit(p ? 1 : 0);
    }
    // 200 polls of 10 ms make the two seconds. The exit status is not looked at: a child that
    // ended in any way counts as ended.
    for (int i = 0; i < 200; i++) {
        if (waitpid(child, nullptr, WNOHANG) == child) return true;
        usleep(10000);
    }
    kill(child, SIGKILL);
    // Collects the killed child, so that no zombie process stays behind.
    waitpid(child, nullptr, 0);
    return false;
}

// Gives each test SDL, its own temporary root and, afterwards, a reset output device and observer.
class SoundOutput : public ::testing::Test {
  protected:
    void SetUp() override { ensureSdl(); }
    void TearDown() override {
        // Both settings are global to the process; left alone, they would steer the output of the
        // next test.
        setPcmDeviceName("");
        setPcmWriteObserver(nullptr);
    }
    std::string writeWav(const std::string& name, const std::string& bytes) {
        std::string path = root.at("/" + name);
        root.write("/" + name, bytes);
        // Returns the real path, because the player opens files directly and knows nothing of the
        // root.
        return path;
    }
    // Plays once and waits for the thread to finish the stream.
    static void playToEnd(WavPlayer* p) {
        wavPlayerPlay(p);
        // Waits at most 2000 times 5 ms, about ten seconds, and returns in silence even if the
        // stream is still playing. A test that needs the end has to check for it.
        for (int i = 0; i < 2000 && wavPlayerIsPlaying(p); i++) SDL_Delay(5);
    }
    TempRoot root;
};

TEST_F(SoundOutput, CardAndDeviceNameTheHardwareUnlessANameIsSet) {
    EXPECT_EQ("hw:0,0", pcmDeviceName(0, 0));
    EXPECT_EQ("hw:1,3", pcmDeviceName(1, 3));
    setPcmDeviceName("null");
    EXPECT_EQ("null", pcmDeviceName(0, 0));
}

using WavPlayerThread = SoundOutput;

// The file plugin keeps what reached the output, so the bytes played can be compared.
TEST_F(WavPlayerThread, PlaysOnlyTheSampleDataWhateverChunksSurroundIt) {
    // 12004 bytes are 3001 frames of 4 bytes. The odd count leaves a partial last buffer for any
    // even buffer size in frames, and those last frames have to be played too.
    const std::string data = samples(4 * 3000 + 4);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"plain", riff(chunk("fmt ", fmtBody(2, 22050, 16)) + chunk("data", data))},
        {"list before and after fmt",
         riff(chunk("LIST", "INFOISFT\x05\0\0\0tool\0") + chunk("fmt ", fmtBody(2, 22050, 16)) +
              chunk("LIST", std::string(9, 'x')) + chunk("data", data) +
              chunk("LIST", "trailing metadata"))},
        {"40-byte fmt", riff(chunk("fmt ", fmtBody(2, 22050, 16, 24)) + chunk("data", data))},
    };
    for (const Case& c : cases) {
        std::string out = root.at("/out.raw");
        setPcmDeviceName("file:FILE=" + out + ",FORMAT=raw");
        WavPlayer* p = wavPlayerCreate(writeWav("in.wav", c.file).c_str());
        ASSERT_NE(nullptr, p) << c.name;
        EXPECT_EQ(2, p->format.numChannels) << c.name;
        EXPECT_EQ(22050u, p->format.sampleRate) << c.name;
        testing::internal::CaptureStdout();
        playToEnd(p);
        // Destroyed before the log and the output file are read, so that both are complete.
        wavPlayerDestroy(p);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, log.find("12004 bytes played\n")) << c.name << log;
        EXPECT_EQ(data, root.read("/out.raw")) << c.name;
    }
}

// Each depth plays 500 mono frames, so the byte count follows the sample width: 500 bytes for 8
// bits, 1500 for 24.
TEST_F(WavPlayerThread, EveryBitDepthOfTheFormatTablePlaysIntoTheNullDevice) {
    setPcmDeviceName("null");
    for (uint16_t bits : {8, 16, 24, 32}) {
        std::string file =
            riff(chunk("fmt ", fmtBody(1, 8000, bits)) + chunk("data", samples(bits / 8 * 500)));
        WavPlayer* p = wavPlayerCreate(writeWav("b.wav", file).c_str());
        ASSERT_NE(nullptr, p) << bits;
        playToEnd(p);
        // playToEnd also returns when its time is up, so this is what shows that the stream really
        // ended.
        EXPECT_FALSE(wavPlayerIsPlaying(p)) << bits;
        wavPlayerDestroy(p);
    }
}

TEST_F(SoundOutput, RefusedFilesSayWhyAndLeaveNothingOpen) {
    setPcmDeviceName("null");
    // Some messages follow from the sizes. The fmt chunk that claims 0x40 = 64 bytes has 16 of
    // them read, which leaves 48 to skip past the end. The LIST file is 46 bytes long, and cutting
    // it to 45 takes the second of its two bytes. 0xFFFFFFF8 printed unsigned is 4294967288.
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"12-bit", riff(chunk("fmt ", fmtBody(1, 8000, 12)) + chunk("data", samples(300))),
         "bit count '12' not supported\n"},
        {"short", "RIFF\x10\0", "does not contain a riff/wave header\n"},
        {"not wave", std::string("RIFF\x04\0\0\0AVI ", 12), "is not a riff/wave file\n"},
        {"no data", riff(chunk("fmt ", fmtBody(1, 8000, 16))), "does not contain a data chunk\n"},
        {"cut fmt", riff(std::string("fmt \x10\0\0\0\x01\0", 10)), "has incomplete format chunk\n"},
        {"data before fmt", riff(chunk("data", samples(300)) + chunk("fmt ", fmtBody(1, 8000, 16))),
         "has incomplete format chunk\n"},
        // With a 32-bit offset this size seeks 8 bytes back onto its own header, for ever.
        {"chunk size 0xFFFFFFF8",
         riff(chunk("fmt ", fmtBody(1, 8000, 16)) + std::string("LIST\xF8\xFF\xFF\xFF", 8) +
              chunk("data", samples(300))),
         "has a chunk of 4294967288 bytes past its end\n"},
        {"skip past the end",
         riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("LIST", "ab")).substr(0, 45),
         "has a chunk of 2 bytes past its end\n"},
        {"fmt longer than the file", riff(std::string("fmt \x40\0\0\0", 8) + fmtBody(1, 8000, 16)),
         "has a chunk of 48 bytes past its end\n"},
    };
    // Counted once before the loop and compared after each row, so a leaked descriptor shows up
    // first at the row that caused it.
    int before = openFdCount();
    for (const Case& c : cases) {
        std::string path = writeWav("bad.wav", c.file);
        testing::internal::CaptureStderr();
        // First in a child that can be killed: a parse that never ends fails the row, not the run.
        if (!parseEnds(path)) {
            // The capture has to end before the loop goes on, because googletest allows one stderr
            // capture at a time.
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << c.name << ": the parse did not end";
            continue;
        }
        // Parsed again in this process, since descriptors leaked by the child would not appear in
        // openFdCount here.
        WavPlayer* p = wavPlayerCreate(path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(nullptr, p) << c.name;
        EXPECT_NE(std::string::npos, err.find(c.message)) << c.name << ": " << err;
        EXPECT_EQ(before, openFdCount()) << c.name;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, wavPlayerCreate(root.at("/missing.wav").c_str()));
    EXPECT_EQ(nullptr, wavPlayerCreate(nullptr));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("failed to open '"));
    EXPECT_NE(std::string::npos, err.find("filename not specified\n"));
}

TEST_F(SoundOutput, AnOutputThatCannotOpenClosesTheFile) {
    // A card number that is not expected to exist, so the file parses well and the failure comes
    // from the output. The message still names card and device 0,0, not the name set here.
    setPcmDeviceName("hw:97,0");
    std::string file = riff(chunk("fmt ", fmtBody(1, 8000, 16)) + chunk("data", samples(100)));
    std::string path = writeWav("ok.wav", file);
    int before = openFdCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, wavPlayerCreate(path.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("failed to open for pcm 0,0: ")) << err;
    EXPECT_EQ(before, openFdCount());
}

// The bytes of every "%d bytes played" line of a log.
std::vector<size_t> playedCounts(const std::string& log) {
    std::vector<size_t> counts;
    size_t at = 0;
    while ((at = log.find(" bytes played\n", at)) != std::string::npos) {
        // Goes back from the match to the start of its line. In "x\n12004 bytes played\n" the
        // match is at 7 and the newline at 1, so the number starts at 2 and is 5 characters long.
        // With no newline before it the number starts at 0.
        size_t begin = log.rfind('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        counts.push_back(std::stoul(log.substr(begin, at - begin)));
        at++;
    }
    return counts;
}

void paceLikeACard(unsigned) {
    // Runs for each write. The file output does not wait for real time as a card does, so without
    // the delay the whole stream could be gone before the test gets to stop it.
    SDL_Delay(5);
}

TEST_F(WavPlayerThread, StopEndsTheStreamAndAReplayStartsAtTheFirstSample) {
    std::string out = root.at("/out.raw");
    // Three seconds of 16-bit stereo, 576000 bytes, far more than the paced player writes in the
    // 60 ms before the stop.
    const std::string data = samples(4 * 48000 * 3);
    std::string file = riff(chunk("fmt ", fmtBody(2, 48000, 16)) + chunk("data", data));
    setPcmDeviceName("file:FILE=" + out + ",FORMAT=raw");
    setPcmWriteObserver(paceLikeACard);
    WavPlayer* p = wavPlayerCreate(writeWav("long.wav", file).c_str());
    ASSERT_NE(nullptr, p);
    testing::internal::CaptureStdout();
    wavPlayerPlay(p);
    SDL_Delay(60);
    wavPlayerStop(p);
    // Stopping is not immediate, so the thread gets up to 400 times 5 ms, two seconds, to finish.
    for (int i = 0; i < 400 && wavPlayerIsPlaying(p); i++) SDL_Delay(5);
    EXPECT_FALSE(wavPlayerIsPlaying(p));
    // Removed once the thread is idle, so that the replay of the whole stream runs without the
    // delays.
    setPcmWriteObserver(nullptr);
    playToEnd(p);
    wavPlayerDestroy(p);
    std::vector<size_t> counts = playedCounts(testing::internal::GetCapturedStdout());
    // One line for each play. The first count must lie strictly between nothing and everything, or
    // the stop did not fall inside the stream.
    ASSERT_EQ(2u, counts.size());
    EXPECT_GT(counts[0], 0u);
    EXPECT_LT(counts[0], data.size());
    EXPECT_EQ(data.size(), counts[1]);
    std::string played = root.read("/out.raw");
    // The output keeps both plays one after the other, so the replay starts at counts[0]. A player
    // that resumed where it was stopped would deliver fewer bytes in the second part.
    ASSERT_EQ(counts[0] + data.size(), played.size());
    EXPECT_EQ(data.substr(0, counts[0]), played.substr(0, counts[0]));
    EXPECT_EQ(data, played.substr(counts[0]));
}

// The file holds five seconds and is destroyed about 20 ms after its start. The test passes when
// wavPlayerDestroy returns and nothing crashes.
TEST_F(WavPlayerThread, CloseWhilePlayingJoinsTheThread) {
    setPcmDeviceName("null");
    std::string file =
        riff(chunk("fmt ", fmtBody(2, 48000, 16)) + chunk("data", samples(4 * 48000 * 5)));
    WavPlayer* p = wavPlayerCreate(writeWav("long.wav", file).c_str());
    ASSERT_NE(nullptr, p);
    wavPlayerPlay(p);
    SDL_Delay(20);
    wavPlayerDestroy(p);
}

}  // namespace
