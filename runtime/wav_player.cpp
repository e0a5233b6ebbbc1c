/*
 * Parses a WAV file up to its samples and feeds them block by block to a PCM output from a
 * background thread. wavPlayerOpen walks the chunks, opens the output, and creates the mutex and
 * then the thread, which waits until playing is set. wavPlayerPlay and wavPlayerStop only change
 * that flag; tl_play_sound_internal looks at it between blocks. The mutex guards playing, running
 * and streaming, while the output and the file belong to the thread from its start until
 * wavPlayerClose has joined it.
 */
#include "runtime/wav_player.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/pcm.h"
#include "runtime/files.h"

// A chunk size is 32 bits: with a 32-bit off_t a large one would seek backwards.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

namespace {

// The array of 5 is four letters and the NUL. The first letter lands in the lowest byte, as le32
// reads it from a file: "RIFF" gives 0x46464952.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t)(unsigned char)s[0] | (uint32_t)(unsigned char)s[1] << 8 |
           (uint32_t)(unsigned char)s[2] << 16 | (uint32_t)(unsigned char)s[3] << 24;
}

constexpr uint32_t kRiff = fourcc("RIFF");
constexpr uint32_t kWave = fourcc("WAVE");
constexpr uint32_t kFmt = fourcc("fmt ");
constexpr uint32_t kData = fourcc("data");

uint16_t le16(const unsigned char* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool readChunkHeader(FILE* f, ChunkHeader* h) {
    unsigned char b[8];
    if (fread(b, 1, sizeof b, f) != sizeof b) return false;
    h->id = le32(b);
    h->size = le32(b + 4);
    return true;
}

// Chunks are padded to an even length. A skip never goes past the end of the file, so a chunk
// size that no file holds ends the parse instead of seeking anywhere.
bool skipBytes(FILE* f, uint64_t n, int64_t fileSize, const char* path) {
    off_t at = ftello(f);
    // Comparing n with what is left avoids an overflowing sum: at offset 44 of a 100-byte file, 56
    // may be skipped and 57 may not.
    if (at < 0 || at > fileSize || n > (uint64_t)(fileSize - at)) {
        logError("error: '%s' has a chunk of %llu bytes past its end\n", path,
                 (unsigned long long)n);
        return false;
    }
    return fseeko(f, (off_t)n, SEEK_CUR) == 0;
}

bool pcmFormatOf(unsigned bits, PcmFormat* out) {
    switch (bits) {
        case 8:
            *out = PCM_FORMAT_S8;
            return true;
        case 16:
            *out = PCM_FORMAT_S16_LE;
            return true;
        case 24:
            *out = PCM_FORMAT_S24_3LE;
            return true;
        case 32:
            *out = PCM_FORMAT_S32_LE;
            return true;
    }
    return false;
}

bool isPlaying(WavPlayer* p) {
    SDL_mutexP(p->lock);
    bool playing = p->playing;
    SDL_mutexV(p->lock);
    return playing;
}

// Every failure of opening leaves the player as it was before.
int openFailed(WavPlayer* p, FILE* file, Pcm* pcm) {
    // The open output and file come as arguments because p holds them only once the mutex exists.
    // The pointers in p are cleared so that a later wavPlayerClose finds nothing to release twice.
    if (pcm) pcmClose(pcm);
    if (file) fclose(file);
    if (p->lock) SDL_DestroyMutex(p->lock);
    p->lock = nullptr;
    p->pcm = nullptr;
    p->file = nullptr;
    return -1;
}

}  // namespace

void wavPlayerInit(WavPlayer* p) {
    // Null pointers are what the other functions test for, so this must run before wavPlayerOpen,
    // whose failure path destroys any lock it finds.
    memset(p, 0, sizeof *p);
    p->running = true;
    p->playing = false;
}

WavPlayer* wavPlayerCreate(const char* path) {
    WavPlayer* p = static_cast<WavPlayer*>(malloc(sizeof(WavPlayer)));
    if (!p) return nullptr;
    wavPlayerInit(p);
    if (wavPlayerOpen(p, path) != 0) {
        free(p);
        return nullptr;
    }
    return p;
}

int wavPlayerOpen(WavPlayer* p, const char* path) {
    if (!path) {
        logError("filename not specified\n");
        return -1;
    }
    FILE* f = openRegularFile(path);
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0) {
        logError("failed to open '%s'\n", path);
        if (f) fclose(f);
        return -1;
    }
    const int64_t fileSize = (int64_t)st.st_size;
    unsigned char head[12];
    if (fread(head, 1, sizeof head, f) != sizeof head) {
        logError("error: '%s' does not contain a riff/wave header\n", path);
        return openFailed(p, f, nullptr);
    }
    p->riff = {le32(head), le32(head + 4), le32(head + 8)};
    if (p->riff.riffId != kRiff || p->riff.waveId != kWave) {
        logError("error: '%s' is not a riff/wave file\n", path);
        return openFailed(p, f, nullptr);
    }
    bool haveFormat = false;
    for (;;) {
        if (!readChunkHeader(f, &p->chunk)) {
            logError("error: '%s' does not contain a data chunk\n", path);
            return openFailed(p, f, nullptr);
        }
        // An odd size takes one pad byte, 5 becoming 6. In 64 bits the largest size, 0xFFFFFFFF,
        // becomes 0x100000000 instead of wrapping to 0.
        uint64_t padded = (uint64_t)p->chunk.size + (p->chunk.size & 1);
        if (p->chunk.id == kFmt) {
            unsigned char b[16];
            // At least 16 bytes are required, which also keeps the subtraction below from going
            // under zero; an 18-byte chunk has its last 2 skipped.
            if (p->chunk.size < sizeof b || fread(b, 1, sizeof b, f) != sizeof b) {
                logError("error: '%s' has incomplete format chunk\n", path);
                return openFailed(p, f, nullptr);
            }
            p->format = {le16(b),     le16(b + 2),  le32(b + 4),
                         le32(b + 8), le16(b + 12), le16(b + 14)};
            haveFormat = true;
            if (!skipBytes(f, padded - sizeof b, fileSize, path)) return openFailed(p, f, nullptr);
        } else if (p->chunk.id == kData) {
            break;
        } else if (!skipBytes(f, padded, fileSize, path)) {
            logError("error: '%s' does not contain a data chunk\n", path);
            return openFailed(p, f, nullptr);
        }
    }
    // Samples before any format would be played with a format made up.
    if (!haveFormat) {
        logError("error: '%s' has incomplete format chunk\n", path);
        return openFailed(p, f, nullptr);
    }
    // The break left the file just past the data header, at the first sample. dataSize is the
    // header's claim; a file that ends earlier stops the stream at an empty read.
    p->dataStart = ftello(f);
    p->dataSize = p->chunk.size;

    PcmConfig config;
    if (!pcmFormatOf(p->format.bitsPerSample, &config.format)) {
        logError("bit count '%u' not supported\n", (unsigned)p->format.bitsPerSample);
        return openFailed(p, f, nullptr);
    }
    config.channels = p->format.numChannels;
    config.rate = p->format.sampleRate;
    Pcm* pcm = pcmOpen(0, 0, config);
    if (!pcm) {
        logError("failed to allocate memory for pcm\n");
        return openFailed(p, f, nullptr);
    }
    // A handle can exist without being ready, and then it still has to be closed, so it goes to
    // openFailed from here on.
    if (!pcmIsReady(pcm)) {
        logError("failed to open for pcm %u,%u: %s\n", 0u, 0u, pcmError(pcm));
        return openFailed(p, f, pcm);
    }
    p->lock = SDL_CreateMutex();
    if (!p->lock) {
        logError("failed to create datalock\n");
        return openFailed(p, f, pcm);
    }
    // The thread uses these fields as soon as it runs, so they are set before it is created.
    p->file = f;
    p->pcm = pcm;
    p->running = true;
    p->thread = SDL_CreateThread(wavPlayerThread, p);
    if (!p->thread) {
        logError("failed to create play thread\n");
        return openFailed(p, f, pcm);
    }
    return 0;
}

// An idle thread notices the flag at its next poll, up to about 50 ms later.
void wavPlayerPlay(WavPlayer* p) {
    if (!p || !p->lock) return;
    SDL_mutexP(p->lock);
    p->playing = true;
    SDL_mutexV(p->lock);
}

void wavPlayerStop(WavPlayer* p) {
    if (!p || !p->lock) return;
    SDL_mutexP(p->lock);
    p->playing = false;
    SDL_mutexV(p->lock);
}

bool wavPlayerIsPlaying(WavPlayer* p) {
    if (!p || !p->lock) return false;
    SDL_mutexP(p->lock);
    bool busy = p->playing || p->streaming;
    SDL_mutexV(p->lock);
    return busy;
}

int wavPlayerThread(void* arg) {
    WavPlayer* p = static_cast<WavPlayer*>(arg);
    for (;;) {
        SDL_mutexP(p->lock);
        if (!p->running) {
            SDL_mutexV(p->lock);
            return 0;
        }
        bool playing = p->playing;
        // Set under the same lock that read playing: a stop arriving before the stream begins
        // cannot make wavPlayerIsPlaying report idle while the thread is about to play.
        p->streaming = playing;
        SDL_mutexV(p->lock);
        if (playing) {
            tl_play_sound_internal(p);
            SDL_mutexP(p->lock);
            p->streaming = false;
            SDL_mutexV(p->lock);
        } else
            SDL_Delay(50);
    }
}

int tl_play_sound_internal(WavPlayer* p) {
    printf("tl_play_sound_internal\n");
    size_t size = pcmFramesToBytes(p->pcm, pcmBufferFrames(p->pcm));
    char* block = size ? static_cast<char*>(malloc(size)) : nullptr;
    if (!block) {
        logError("unable to allocate %d bytes\n", (int)size);
        // Playback cannot happen, so it is no longer wanted.
        wavPlayerStop(p);
        return -1;
    }
    // The data chunk alone is played: chunks after it are not sound.
    uint32_t left = p->dataSize;
    int total = 0;
    while (isPlaying(p) && left > 0) {
        // With 4096-byte blocks and 1000 bytes left, 1000 are read, so nothing behind the data
        // chunk is touched.
        size_t want = size < left ? size : left;
        size_t got = fread(block, 1, want, p->file);
        if (got == 0) break;
        total += (int)got;
        left -= (uint32_t)got;
        unsigned frames = pcmBytesToFrames(p->pcm, got);
        if (frames > 0 && pcmWriteFrames(p->pcm, block, frames) != 0) {
            logError("error playing sample\n");
            break;
        }
    }
    SDL_mutexP(p->lock);
    // Also cleared after a natural end; otherwise the thread would find it set and play the file
    // again.
    p->playing = false;
    SDL_mutexV(p->lock);
    printf("%d bytes played\n", total);
    // A replay starts at the first sample, not at the header.
    fseeko(p->file, p->dataStart, SEEK_SET);
    free(block);
    return 0;
}

void wavPlayerClose(WavPlayer* p) {
    if (!p) return;
    if (p->thread) {
        SDL_mutexP(p->lock);
        p->running = false;
        p->playing = false;
        SDL_mutexV(p->lock);
        wavPlayerStop(p);
        // The thread must be gone before the mutex, output and file it uses are released. The wait
        // can last a 50 ms sleep or the block being written.
        SDL_WaitThread(p->thread, nullptr);
        p->thread = nullptr;
    }
    if (p->lock) SDL_DestroyMutex(p->lock);
    p->lock = nullptr;
    if (p->pcm) pcmClose(p->pcm);
    p->pcm = nullptr;
    if (p->file) fclose(p->file);
    p->file = nullptr;
}

void wavPlayerDestroy(WavPlayer* p) {
    if (!p) return;
    wavPlayerClose(p);
    free(p);
}
