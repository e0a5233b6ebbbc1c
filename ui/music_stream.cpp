#include "ui/music_stream.h"

#include <SDL/SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/files.h"

namespace {

// Sample rates by the header's version bits: MPEG-2.5, reserved, MPEG-2, MPEG-1.
const int kRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
// Bitrates in kbit/s by [MPEG-1][layer - 1][index]; index 0 is a free-format frame.
const int kKbps[2][3][15] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
// The longest frame there is: MPEG-2.5 layer II at 160 kbit/s and 8 kHz, padded.
constexpr int kMaxFrameBytes = 2881;
// Tags skipped at the start, one after another; a file of nothing but tag headers ends there.
constexpr int kMaxTags = 16;

struct Frame {
    unsigned kind;  // version, layer, rate and mono bits: what no later frame may change
    int bytes;
    int samples;  // per channel
    int rate;
    int channels;
};

// Whether 4 bytes are a frame header as the decoder reads it. Free-format frames (no bitrate)
// and the values the decoder refuses are none: after such a header it walks on byte by byte and
// takes any sync word for a frame, of any kind.
bool readHeader(const unsigned char* h, Frame* f) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const int version = (h[1] >> 3) & 3;
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrate = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int emphasis = h[3] & 3;
    if (version == 1 || layer == 4 || bitrate == 0 || bitrate == 15 || rateIndex == 3 ||
        emphasis == 2)
        return false;
    const int padding = (h[2] >> 1) & 1;
    const int bps = kKbps[version == 3][layer - 1][bitrate] * 1000;
    f->rate = kRates[version][rateIndex];
    f->channels = (h[3] >> 6) == 3 ? 1 : 2;
    if (layer == 1) {
        f->samples = 384;
        f->bytes = (12 * bps / f->rate + padding) * 4;
    } else {
        const bool half = layer == 3 && version != 3;
        f->samples = half ? 576 : 1152;
        f->bytes = (half ? 72 : 144) * bps / f->rate + padding;
    }
    f->kind = (unsigned)(h[1] & 0x1E) << 8 | (h[2] & 0x0C) | (f->channels == 1);
    return f->bytes >= 4 && f->bytes <= kMaxFrameBytes;
}

// Whether a frame of this kind, converted to the mixer's channels and then its rate, fits the
// decoder's buffer at every step.
bool fitsDecoder(const Frame& f) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The launcher's own mixer, when none is open yet.
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        rate = 44100;
        channels = 2;
    }
    const double bytes = (double)f.samples * 2 * std::max(f.channels, channels) *
                         std::max(1.0, (double)rate / f.rate);
    return bytes <= kMusicDecoderBuffer;
}

struct MusicStream {
    int fd = -1;
    unsigned kind = 0;
    off_t first = 0;  // where the first frame starts
    off_t next = 0;   // where the next frame is looked for
    unsigned char frame[kMaxFrameBytes];
    int length = 0;      // of the frame being handed out
    int handed = 0;      // of it
    int position = 0;    // bytes handed out since the start
    bool ended = false;  // no frame is left before the next rewind
};

// Reads n bytes at an offset, moving the file's offset as reading does; the bytes read.
ssize_t readAt(int fd, off_t at, void* buf, size_t n) {
    if (lseek(fd, at, SEEK_SET) != at) return -1;
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, (char*)buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    return (ssize_t)got;
}

// Whether a frame of the kind starts at an offset, or the file ends within a header's length.
bool kindOrEndAt(int fd, off_t at, unsigned kind) {
    unsigned char h[4];
    Frame f;
    return readAt(fd, at, h, 4) < 4 || (readHeader(h, &f) && f.kind == kind);
}

// The offset of the first frame at or after `from`, within kMusicMaxGap bytes: of the kind when
// one is given, else of any kind that a frame of the same kind follows. -1 when there is none.
off_t findFrame(int fd, off_t from, const unsigned* kind, Frame* out) {
    unsigned char buf[4096];
    for (off_t base = from; base - from <= kMusicMaxGap;) {
        ssize_t n = readAt(fd, base, buf, sizeof buf);
        if (n < 4) return -1;
        for (ssize_t i = 0; i + 4 <= n && base + i - from <= kMusicMaxGap; i++) {
            Frame f;
            if (!readHeader(buf + i, &f)) continue;
            if (kind ? f.kind != *kind : !kindOrEndAt(fd, base + i + f.bytes, f.kind)) continue;
            *out = f;
            return base + i;
        }
        base += n - 3;
    }
    return -1;
}

// Loads the next frame of the stream's kind; false at the end (a cut last frame is left out).
bool loadNext(MusicStream* s) {
    if (s->ended) return false;
    Frame f;
    unsigned char h[4];
    off_t at = s->next;
    if (readAt(s->fd, at, h, 4) != 4 || !readHeader(h, &f) || f.kind != s->kind)
        at = findFrame(s->fd, s->next, &s->kind, &f);
    if (at < 0 || readAt(s->fd, at, s->frame, (size_t)f.bytes) != f.bytes) {
        s->ended = true;
        return false;
    }
    s->length = f.bytes;
    s->handed = 0;
    s->next = at + f.bytes;
    return true;
}

// The size of the ID3v2 tags at the start, which may hold anything, sync words too.
off_t tagsLength(int fd) {
    off_t at = 0;
    unsigned char h[10];
    for (int tags = 0; tags < kMaxTags && readAt(fd, at, h, sizeof h) == (ssize_t)sizeof h &&
                       memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF && h[4] != 0xFF &&
                       (h[6] | h[7] | h[8] | h[9]) < 0x80;
         tags++) {
        const off_t size = (off_t)h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9];
        at += 10 + size + ((h[5] & 0x10) ? 10 : 0);
    }
    return at;
}

MusicStream* streamOf(SDL_RWops* rw) {
    return static_cast<MusicStream*>(rw->hidden.unknown.data1);
}

int readMusic(SDL_RWops* rw, void* ptr, int size, int maxnum) {
    MusicStream* s = streamOf(rw);
    if (size <= 0 || maxnum <= 0) return 0;
    const size_t want = (size_t)size * (size_t)maxnum;
    size_t got = 0;
    while (got < want) {
        if (s->handed == s->length && !loadNext(s)) break;
        const size_t n = std::min(want - got, (size_t)(s->length - s->handed));
        memcpy((char*)ptr + got, s->frame + s->handed, n);
        s->handed += (int)n;
        s->position += (int)n;
        got += n;
    }
    return (int)(got / (size_t)size);
}

int seekMusic(SDL_RWops* rw, int offset, int whence) {
    MusicStream* s = streamOf(rw);
    if (whence == RW_SEEK_SET && offset == 0) {
        s->next = s->first;
        s->length = s->handed = s->position = 0;
        s->ended = false;
        return 0;
    }
    if ((whence == RW_SEEK_CUR && offset == 0) || (whence == RW_SEEK_SET && offset == s->position))
        return s->position;
    SDL_SetError("the music stream seeks only to its start");
    return -1;
}

int writeMusic(SDL_RWops*, const void*, int, int) {
    SDL_SetError("the music stream is read only");
    return -1;
}

int closeMusic(SDL_RWops* rw) {
    MusicStream* s = streamOf(rw);
    close(s->fd);
    delete s;
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

SDL_RWops* openMusicStream(const std::string& path) {
    int fd = openRegularFd(path);
    if (fd < 0) return nullptr;
    Frame f;
    unsigned char whole[kMaxFrameBytes];
    off_t first = findFrame(fd, tagsLength(fd), nullptr, &f);
    if (first >= 0 && readAt(fd, first, whole, (size_t)f.bytes) != f.bytes) first = -1;
    if (first < 0 || !fitsDecoder(f)) {
        if (first < 0)
            printf("%s holds no MPEG audio frames, no music\n", path.c_str());
        else
            printf(
                "%s is MPEG audio of %d Hz in frames of %d samples, too long for the decoder, "
                "no music\n",
                path.c_str(), f.rate, f.samples);
        close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        close(fd);
        return nullptr;
    }
    MusicStream* s = new MusicStream;
    s->fd = fd;
    s->kind = f.kind;
    s->first = s->next = first;
    rw->seek = seekMusic;
    rw->read = readMusic;
    rw->write = writeMusic;
    rw->close = closeMusic;
    rw->hidden.unknown.data1 = s;
    return rw;
}
