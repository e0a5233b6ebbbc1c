// A small player that streams a RIFF/WAVE file to the first sound output on a thread of its own;
// it can be started and stopped while it runs. No screen uses it: the launcher's own sounds go
// through SDL_mixer.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_thread.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

struct Pcm;

struct RiffWaveHeader {
    uint32_t riffId;  // "RIFF"
    uint32_t riffSize;
    uint32_t waveId;  // "WAVE"
};

struct ChunkHeader {
    uint32_t id;
    uint32_t size;
};

// The first 16 bytes of the "fmt " chunk.
struct WaveFormat {
    uint16_t audioFormat;
    uint16_t numChannels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

struct WavPlayer {
    Pcm* pcm;
    RiffWaveHeader riff;
    ChunkHeader chunk;
    WaveFormat format;
    FILE* file;
    off_t dataStart;    // offset of the first sample
    uint32_t dataSize;  // bytes of the "data" chunk
    SDL_Thread* thread;
    SDL_mutex* lock;
    bool playing;    // playback wanted
    bool running;    // the thread should go on
    bool streaming;  // the thread is inside a stream
};

WavPlayer* wavPlayerCreate(const char* path);
void wavPlayerInit(WavPlayer* player);
// Parses the file, opens the sound output and starts the thread: 0, or -1 with nothing left open.
int wavPlayerOpen(WavPlayer* player, const char* path);
void wavPlayerPlay(WavPlayer* player);
// The stream stops after the block being written.
void wavPlayerStop(WavPlayer* player);
// Stops and joins the thread, then closes the sound output and the file.
void wavPlayerClose(WavPlayer* player);
void wavPlayerDestroy(WavPlayer* player);
int wavPlayerThread(void* player);
// Streams the sample data once, from the first sample: 0, or -1 when no block could be had.
int tl_play_sound_internal(WavPlayer* player);
// Whether playback is wanted or a stream has not ended yet.
bool wavPlayerIsPlaying(WavPlayer* player);
