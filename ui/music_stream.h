// The theme's music as SDL_mixer's MP3 decoder can take it without harm.
#pragma once
#include <SDL/SDL.h>

#include <string>

// The bytes a converted frame may take in the decoder's output buffer.
constexpr int kMusicDecoderBuffer = 8192;
// How far the stream looks for its next frame before it ends.
constexpr long kMusicMaxGap = 64 * 1024;

// Opens a (rooted) MP3 file as a stream of its MPEG audio frames alone: every frame of the first
// frame's version, layer, rate and channel count, and nothing else (tags, garbage, frames of
// another kind and a cut last frame are left out), since the decoder converts each frame as it
// converted the first, in place. The first frame is one that a frame of its kind follows (or the
// end), and its kind is taken only when a frame of it, converted to the mixer's rate and
// channels, fits the decoder's buffer. Past kMusicMaxGap bytes without a frame of the kind the
// stream ends. It seeks only to its start. Null, with a log line, when the file is no regular
// file or starts with no such frame.
SDL_RWops* openMusicStream(const std::string& path);
