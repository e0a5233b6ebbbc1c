// Thumbnails: where a ROM's picture lives, loading it scaled, and 32-bit RGBA surfaces.
#pragma once
#include <SDL/SDL.h>

#include <cstdint>
#include <string>

// The picture shown when a ROM has none (a console path).
extern const char* const kDefaultThumbnail;

// The real path of the picture of a ROM: the ROM's path with ".png" for its extension and, under
// "/mnt/SDCARD/Roms", moved to the same place under "/mnt/SDCARD/Imgs"; the default thumbnail
// when there is no such file. ROM paths may carry the file-system root or not.
std::string thumbnailPathOf(const std::string& romPath);
// The picture (or else the default thumbnail) scaled to exactly width x height, as a new 32-bit
// RGBA surface owned by the caller; null when neither loads.
SDL_Surface* loadThumbnail(const char* path, int width, int height);
// A software surface whose pixels are the bytes R, G, B, A, with rows of exactly 4 x width bytes.
SDL_Surface* createSurface32(int width, int height);
// Nearest-neighbour scaling in 16.16 fixed point, from the sourceW x sourceH area at
// (sourceX, sourceY) of source (stride pixels a row) into targetW x targetH pixels of target,
// skipping targetSkip pixels after each target row. Both target sizes must be at least 1.
void bitmap_scale(int sourceX, int sourceY, unsigned sourceW, unsigned sourceH, unsigned targetW,
                  unsigned targetH, int sourceStride, int targetSkip, const uint32_t* source,
                  uint32_t* target);
