/*
 * Turns a ROM path into the path of its picture, and a picture path into a surface of the
 * requested size. Loading runs in stages: decode the PNG or its fallback, bring it to one 32-bit
 * layout, then sample it into a new surface. That common layout is what lets the scaler move whole
 * pixels as 32-bit words without looking at their channels. Each stage frees or hands on the
 * surface it received, so only the final one reaches the caller.
 */
#include "ui/thumbnail.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "platform/root.h"
#include "ui/skin.h"

const char* const kDefaultThumbnail = "/usr/quorin/res/skin/thumb-default.png";

namespace {

const char* const kRomRoot = "/mnt/SDCARD/Roms";
const char* const kImageRoot = "/mnt/SDCARD/Imgs";

#if SDL_BYTEORDER == SDL_BIG_ENDIAN
constexpr Uint32 kRed = 0xFF000000, kGreen = 0x00FF0000, kBlue = 0x0000FF00, kAlpha = 0x000000FF;
#else
// On a little-endian machine the lowest byte of a word comes first in memory, so red takes the low
// mask here and the high one above.
constexpr Uint32 kRed = 0x000000FF, kGreen = 0x0000FF00, kBlue = 0x00FF0000, kAlpha = 0xFF000000;
#endif

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasOurLayout(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == kRed && f->Gmask == kGreen && f->Bmask == kBlue &&
           f->Amask == kAlpha && s->pitch == 4 * s->w;
}

// The picture in our 32-bit layout: itself when it has it already, else a converted copy (the
// picture is freed either way). Null when the copy cannot be made.
SDL_Surface* toSurface32(SDL_Surface* picture) {
    if (hasOurLayout(picture)) return picture;
    SDL_Surface* copy = createSurface32(picture->w, picture->h);
    if (copy) {
        printf("copy %dx%d %d:%d->%dx%d %d:%d\n", picture->w, picture->h, picture->pitch,
               picture->format->BytesPerPixel, copy->w, copy->h, copy->pitch,
               copy->format->BytesPerPixel);
        // Copy the alpha channel rather than blend it onto the empty copy.
        SDL_SetAlpha(picture, 0, SDL_ALPHA_OPAQUE);
        SDL_BlitSurface(picture, nullptr, copy, nullptr);
    }
    SDL_FreeSurface(picture);
    return copy;
}

}  // namespace

std::string thumbnailPathOf(const std::string& romPath) {
    const std::string fallback = rootedPath(kDefaultThumbnail);
    // Map the console part of the path; the root, when the path carries it, goes back in front.
    std::string root = fileSystemRoot();
    // The added slash makes the root match whole folder names only: a root of "/tmp/r" is not
    // found in "/tmp/rx/a.nes".
    bool rooted = !root.empty() && romPath.compare(0, root.size() + 1, root + "/") == 0;
    std::string path = rooted ? romPath.substr(root.size()) : romPath;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return fallback;
    path = path.substr(0, dot) + ".png";
    // For example, "/mnt/SDCARD/Roms/FC/a.nes" has become "/mnt/SDCARD/Roms/FC/a.png" and now maps
    // to "/mnt/SDCARD/Imgs/FC/a.png"; a path outside the ROM folder keeps its own folder.
    size_t under = path.find(kRomRoot);
    // Either way the picture is a console path again, to be rooted.
    std::string picture = rootedPath(
        under != std::string::npos ? kImageRoot + path.substr(under + strlen(kRomRoot)) : path);
    return isRegularFile(picture) ? picture : fallback;
}

SDL_Surface* createSurface32(int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurface(0, width, height, 32, kRed, kGreen, kBlue, kAlpha);
    if (!s) logError("CreateRGBSurface failed: %s\n", SDL_GetError());
    return s;
}

void bitmap_scale(int sourceX, int sourceY, unsigned sourceW, unsigned sourceH, unsigned targetW,
                  unsigned targetH, int sourceStride, int targetSkip, const uint32_t* source,
                  uint32_t* target) {
    if (targetW == 0 || targetH == 0) return;
    // Scaling 100 pixels to 40 gives 6553600 / 40 = 163840, or 2.5 in 16.16, so columns 0, 2, 5, 7
    // and so on are read. The division rounds down, which keeps the last sample inside the source
    // area. Sizes must stay below 65536 for the shift to fit 32 bits.
    const uint32_t stepX = (sourceW << 16) / targetW;
    const uint32_t stepY = (sourceH << 16) / targetH;
    uint32_t fy = (uint32_t)sourceY << 16;
    for (unsigned row = 0; row < targetH; row++) {
        const uint32_t* line = source + (size_t)(fy >> 16) * sourceStride;
        uint32_t fx = (uint32_t)sourceX << 16;
        for (unsigned col = 0; col < targetW; col++) {
            *target++ = line[fx >> 16];
            fx += stepX;
        }
        target += targetSkip;
        fy += stepY;
    }
}

SDL_Surface* loadThumbnail(const char* path, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    SDL_Surface* picture = path ? loadPngImage(path) : nullptr;
    printf("load thumbnail %s\n", path ? path : "(null)");
    // The default is an absolute path, so loadSkinImage tries it as it stands before putting a
    // theme folder in front.
    if (!picture) picture = loadSkinImage(currentThemeDir, kDefaultThemeDir, kDefaultThumbnail);
    if (!picture) return nullptr;
    printf("thumb3bytes pixel %d\n", picture->format->BitsPerPixel);
    // The picture belongs to toSurface32 from here and must not be used again, even when the
    // result is null.
    SDL_Surface* source = toSurface32(picture);
    if (!source) return nullptr;
    SDL_Surface* target = createSurface32(width, height);
    if (target) {
        printf("bitmap_scale %dx%d %d:%d->%dx%d %d:%d\n", source->w, source->h, source->pitch,
               source->format->BytesPerPixel, target->w, target->h, target->pitch,
               target->format->BytesPerPixel);
        SDL_LockSurface(source);
        SDL_LockSurface(target);
        // Pitch is in bytes and the stride in pixels, hence the division by 4.
        bitmap_scale(0, 0, source->w, source->h, target->w, target->h, source->pitch / 4, 0,
                     static_cast<const uint32_t*>(source->pixels),
                     static_cast<uint32_t*>(target->pixels));
        SDL_UnlockSurface(target);
        SDL_UnlockSurface(source);
    }
    SDL_FreeSurface(source);
    return target;
}
