#include "ui/music_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

// Everything a stream hands out, read in pieces of odd sizes as a decoder asks for them.
std::string readAll(SDL_RWops* rw) {
    std::string out;
    char buf[1000];
    int n;
    while ((n = SDL_RWread(rw, buf, 1, 777)) > 0) out.append(buf, (size_t)n);
    return out;
}

// An ID3v2 tag of n bytes of body, holding a frame header of another kind.
std::string id3Tag(size_t n) {
    std::string body = silentFrame(0, 3, 8, 2, true).substr(0, 4);
    body.resize(n, 'x');
    std::string tag("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) tag += (char)((n >> shift) & 0x7F);
    return tag + body;
}

// The decoder of SDL_mixer gets the file's frames of one kind and nothing else, and nothing at all
// from a file whose frames would overrun its buffer.
TEST(MusicStream, HandsOutOnlyFramesOfTheFirstFramesKind) {
    const std::string stereo = silentFrame(3, 3, 9, 0, false);  // MPEG-1 layer III, 44.1 kHz
    const std::string mono = silentFrame(3, 3, 9, 0, true);
    const std::string stereoPadded = [&] {
        std::string f = silentFrame(3, 3, 9, 0, false);
        f[2] = (char)(f[2] | 0x02);
        return f + '\0';
    }();
    std::string freeFormat = stereo;
    freeFormat[2] = (char)(freeFormat[2] & 0x0F);
    std::string reservedEmphasis = stereo;
    reservedEmphasis[3] = (char)(reservedEmphasis[3] | 0x02);
    const struct {
        const char* name;
        std::string file;
        bool opens;
        std::string handed;  // when it opens
    } cases[] = {
        {"frames alone", times(stereo, 20), true, times(stereo, 20)},
        {"padded frames among others", times(stereo + stereoPadded, 10), true,
         times(stereo + stereoPadded, 10)},
        {"a tag holding another kind's header, then frames", id3Tag(3000) + times(stereo, 5), true,
         times(stereo, 5)},
        {"noise, then frames", noise(30000, 7) + times(stereo, 5), true, times(stereo, 5)},
        {"frames of two kinds", times(stereo, 5) + times(mono, 5) + times(stereo, 5), true,
         times(stereo, 10)},
        {"frames, a cut one", times(stereo, 5) + stereo.substr(0, 200), true, times(stereo, 5)},
        {"frames, a long gap, frames",
         times(stereo, 5) + std::string(kMusicMaxGap + 1, '\0') + times(stereo, 5), true,
         times(stereo, 5)},
        {"MPEG-2 layer III at 16 kHz, mono", times(silentFrame(2, 3, 8, 2, true), 5), true,
         times(silentFrame(2, 3, 8, 2, true), 5)},
        {"8 kHz mono", times(silentFrame(0, 3, 8, 2, true), 20), false, ""},
        {"MPEG-2 layer II at 22.05 kHz", times(silentFrame(2, 2, 8, 0, false), 20), false, ""},
        {"free-format frames", times(freeFormat, 20), false, ""},
        {"frames of a reserved emphasis", times(reservedEmphasis, 20), false, ""},
        {"one header, then noise", stereo.substr(0, 4) + noise(1 << 20, 3), false, ""},
        {"zeros", std::string(1 << 20, '\0'), false, ""},
        {"a lone cut frame", stereo.substr(0, 200), false, ""},
        {"empty", "", false, ""},
    };
    TempRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.write("/music.mp3", c.file);
        SDL_RWops* rw = nullptr;
        captured([&] { rw = openMusicStream(root.at("/music.mp3")); });
        ASSERT_EQ(c.opens, rw != nullptr);
        if (!rw) continue;
        EXPECT_TRUE(readAll(rw) == c.handed);
        SDL_RWclose(rw);
    }
}

// A looping music starts again from its first frame, as often as it ends.
TEST(MusicStream, SeekingToTheStartHandsOutTheSameFramesAgain) {
    TempRoot root;
    const std::string frames = times(silentFrame(3, 3, 9, 1, false), 8);
    root.write("/music.mp3", id3Tag(100) + frames);
    SDL_RWops* rw = openMusicStream(root.at("/music.mp3"));
    ASSERT_NE(nullptr, rw);
    char buf[100];
    ASSERT_EQ(100, SDL_RWread(rw, buf, 1, 100));
    EXPECT_EQ(100, SDL_RWtell(rw));
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(0, SDL_RWseek(rw, 0, RW_SEEK_SET));
        EXPECT_TRUE(readAll(rw) == frames);
    }
    EXPECT_EQ(-1, SDL_RWseek(rw, 10, RW_SEEK_SET)) << "only the start";
    SDL_RWclose(rw);
}

}  // namespace
