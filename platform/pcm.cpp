/*
 * Plays interleaved sound through alsa-lib. pcmOpen opens the device and configure settles its
 * format and buffer; if either fails, the Pcm comes back without a handle but with an error text,
 * which pcmIsReady and pcmError expose. pcmWriteFrames then queues frames, and pcmClose plays out
 * the rest and frees the object. The replacement device name and the write observer are shared by
 * all outputs.
 */
#include "platform/pcm.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

// A null handle marks an output that cannot play. frameBytes stays 0 until configure has
// succeeded, and bufferFrames is the size the card granted, which may differ from periodSize times
// periodCount.
struct Pcm {
    snd_pcm_t* handle = nullptr;
    PcmConfig config;
    snd_pcm_uframes_t bufferFrames = 0;
    unsigned frameBytes = 0;
    std::string error;
};

namespace {

std::mutex nameLock;
std::string replacementName;
std::atomic<PcmWriteObserver> writeObserver{nullptr};

snd_pcm_format_t alsaFormat(PcmFormat f) {
    switch (f) {
        case PCM_FORMAT_S8:
            return SND_PCM_FORMAT_S8;
        case PCM_FORMAT_S16_LE:
            return SND_PCM_FORMAT_S16_LE;
        case PCM_FORMAT_S24_3LE:
            return SND_PCM_FORMAT_S24_3LE;
        case PCM_FORMAT_S32_LE:
            return SND_PCM_FORMAT_S32_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// Returns false so that configure can record the error and leave in one statement.
bool fail(Pcm* pcm, const char* what, int err) {
    pcm->error = std::string(what) + ": " + snd_strerror(err);
    return false;
}

// The order matters: the parameters start with everything the device can do, each setting narrows
// them, and only then are they applied. The buffer size is read after that, because the thresholds
// depend on it.
bool configure(Pcm* pcm) {
    const PcmConfig& c = pcm->config;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm->handle, hw);
    if (err < 0) return fail(pcm, "no hardware parameters", err);
    if ((err = snd_pcm_hw_params_set_access(pcm->handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail(pcm, "cannot set access", err);
    if ((err = snd_pcm_hw_params_set_format(pcm->handle, hw, alsaFormat(c.format))) < 0)
        return fail(pcm, "cannot set format", err);
    if ((err = snd_pcm_hw_params_set_channels(pcm->handle, hw, c.channels)) < 0)
        return fail(pcm, "cannot set channel count", err);
    // The final 0 asks for exactly this rate, so a card without it fails here; the period size and
    // count below accept the nearest value instead.
    if ((err = snd_pcm_hw_params_set_rate(pcm->handle, hw, c.rate, 0)) < 0)
        return fail(pcm, "cannot set rate", err);
    snd_pcm_uframes_t period = c.periodSize;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm->handle, hw, &period, &dir)) < 0)
        return fail(pcm, "cannot set period size", err);
    unsigned periods = c.periodCount;
    dir = 0;
    if ((err = snd_pcm_hw_params_set_periods_near(pcm->handle, hw, &periods, &dir)) < 0)
        return fail(pcm, "cannot set period count", err);
    if ((err = snd_pcm_hw_params(pcm->handle, hw)) < 0)
        return fail(pcm, "cannot apply hardware parameters", err);
    snd_pcm_hw_params_get_buffer_size(hw, &pcm->bufferFrames);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm->handle, sw);
    // Thresholds beyond the buffer the card gave are brought down to it.
    auto clampToBuffer = [&](unsigned v) {
        return (snd_pcm_uframes_t)v < pcm->bufferFrames ? (snd_pcm_uframes_t)v : pcm->bufferFrames;
    };
    // A start threshold above the buffer could never be reached by queued frames, so playback
    // would not start by itself. With the default 1024 and 2048, a 2048-frame buffer keeps both,
    // while a 512-frame buffer brings both down to 512.
    snd_pcm_sw_params_set_start_threshold(pcm->handle, sw, clampToBuffer(c.startThreshold));
    snd_pcm_sw_params_set_stop_threshold(pcm->handle, sw, clampToBuffer(c.stopThreshold));
    snd_pcm_sw_params_set_silence_threshold(pcm->handle, sw, clampToBuffer(c.silenceThreshold));
    if ((err = snd_pcm_sw_params(pcm->handle, sw)) < 0)
        return fail(pcm, "cannot apply software parameters", err);
    // One frame holds a sample for each channel: stereo S16_LE gives 2 * 2 = 4 bytes, stereo
    // S24_3LE 2 * 3 = 6.
    pcm->frameBytes = c.channels * pcmFormatBytes(c.format);
    return true;
}

}  // namespace

unsigned pcmFormatBytes(PcmFormat format) {
    switch (format) {
        case PCM_FORMAT_S8:
            return 1;
        case PCM_FORMAT_S16_LE:
            return 2;
        case PCM_FORMAT_S24_3LE:
            return 3;
        case PCM_FORMAT_S32_LE:
            return 4;
    }
    return 0;
}

std::string pcmDeviceName(unsigned card, unsigned device) {
    {
        std::lock_guard<std::mutex> lock(nameLock);
        // The name is copied while the lock is held, so a concurrent setPcmDeviceName cannot
        // change it midway.
        if (!replacementName.empty()) return replacementName;
    }
    return "hw:" + std::to_string(card) + "," + std::to_string(device);
}

void setPcmWriteObserver(PcmWriteObserver observer) {
    writeObserver.store(observer);
}

void setPcmDeviceName(const std::string& name) {
    std::lock_guard<std::mutex> lock(nameLock);
    replacementName = name;
}

// A Pcm that is not ready still belongs to the caller and must go to pcmClose.
Pcm* pcmOpen(unsigned card, unsigned device, const PcmConfig& config) {
    Pcm* pcm = new (std::nothrow) Pcm;
    if (!pcm) return nullptr;
    pcm->config = config;
    std::string name = pcmDeviceName(card, device);
    int err = snd_pcm_open(&pcm->handle, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        pcm->handle = nullptr;
        fail(pcm, ("cannot open " + name).c_str(), err);
        return pcm;
    }
    if (!configure(pcm)) {
        snd_pcm_close(pcm->handle);
        // Cleared so that pcmIsReady reports false and pcmClose does not close the handle a second
        // time; the error text from configure stays.
        pcm->handle = nullptr;
    }
    return pcm;
}

bool pcmIsReady(const Pcm* pcm) {
    return pcm && pcm->handle;
}

const char* pcmError(const Pcm* pcm) {
    // The text belongs to the Pcm: a later error may replace it, and pcmClose ends it.
    return pcm ? pcm->error.c_str() : "no pcm";
}

unsigned pcmBufferFrames(const Pcm* pcm) {
    return pcm ? (unsigned)pcm->bufferFrames : 0;
}

size_t pcmFramesToBytes(const Pcm* pcm, unsigned frames) {
    return pcm ? (size_t)frames * pcm->frameBytes : 0;
}

unsigned pcmBytesToFrames(const Pcm* pcm, size_t bytes) {
    // Rounds down to whole frames: at 4 bytes a frame, 4099 bytes give 1024. The frameBytes test
    // avoids dividing by zero on an output that was never configured.
    return pcm && pcm->frameBytes ? (unsigned)(bytes / pcm->frameBytes) : 0;
}

int pcmWriteFrames(Pcm* pcm, const void* data, unsigned frames) {
    if (!pcmIsReady(pcm)) return -ENODEV;
    // Called once per call with the full count, not once for each partial write below.
    if (PcmWriteObserver observe = writeObserver.load()) observe(frames);
    const char* p = static_cast<const char*>(data);
    while (frames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm->handle, p, frames);
        if (n == -EAGAIN || n == -EINTR) continue;
        if (n < 0) {
            // An underrun or a suspend is recovered once; anything else is the caller's error.
            if (snd_pcm_recover(pcm->handle, (int)n, 1) < 0) {
                pcm->error = snd_strerror((int)n);
                return (int)n;
            }
            // p and frames have not moved, so the same data is offered again after the recovery.
            continue;
        }
        // The device may take only part: if it accepts 600 of 1024 frames at 4 bytes each, p moves
        // on 2400 bytes and 424 frames remain.
        p += (size_t)n * pcm->frameBytes;
        frames -= (unsigned)n;
    }
    return 0;
}

void pcmClose(Pcm* pcm) {
    if (!pcm) return;
    if (pcm->handle) {
        // Waits until the queued frames have played; closing straight away would cut off the end
        // of the sound.
        snd_pcm_drain(pcm->handle);
        snd_pcm_close(pcm->handle);
    }
    delete pcm;
}
