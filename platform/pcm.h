// Sound output through alsa-lib's PCM interface, addressed the way the console numbers its
// outputs (a card and a device). The device name is settable, so that tests play into alsa-lib's
// "null" or "file" plugins instead of a sound card.
#pragma once
#include <cstddef>
#include <string>

enum PcmFormat {
    PCM_FORMAT_S8,
    PCM_FORMAT_S16_LE,
    PCM_FORMAT_S24_3LE,  // 24 bits packed in 3 bytes
    PCM_FORMAT_S32_LE,
};

struct PcmConfig {
    unsigned channels = 2;
    unsigned rate = 44100;
    PcmFormat format = PCM_FORMAT_S16_LE;
    unsigned periodSize = 1024;  // frames
    unsigned periodCount = 2;
    unsigned startThreshold = 1024;
    unsigned stopThreshold = 2048;
    unsigned silenceThreshold = 2048;
};

struct Pcm;

// Opens card, device for output. Null only when no handle could be made; otherwise check
// pcmIsReady and pcmError.
Pcm* pcmOpen(unsigned card, unsigned device, const PcmConfig& config);
bool pcmIsReady(const Pcm* pcm);
// The last error's text, "" when there was none.
const char* pcmError(const Pcm* pcm);
// The whole buffer, in frames.
unsigned pcmBufferFrames(const Pcm* pcm);
size_t pcmFramesToBytes(const Pcm* pcm, unsigned frames);
unsigned pcmBytesToFrames(const Pcm* pcm, size_t bytes);
// Writes whole frames, blocking until all are queued; 0, or a negative errno.
int pcmWriteFrames(Pcm* pcm, const void* data, unsigned frames);
void pcmClose(Pcm* pcm);

// Bytes of one sample of a format.
unsigned pcmFormatBytes(PcmFormat format);

// The alsa-lib name of card, device: "hw:0,0" for 0, 0 unless a name was set.
std::string pcmDeviceName(unsigned card, unsigned device);
// Plays every card and device into this alsa-lib PCM ("null", "file:FILE=out.raw"); "" puts the
// sound cards back.
void setPcmDeviceName(const std::string& name);
// Called with the frame count before every write, on the writing thread (null for none). alsa-lib's
// plugins take data as fast as it comes; tests pace them with this as a sound card would.
using PcmWriteObserver = void (*)(unsigned frames);
void setPcmWriteObserver(PcmWriteObserver observer);
