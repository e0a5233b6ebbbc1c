/*
 * Checks how a ROM path becomes a picture path, and how that picture is decoded, scaled or
 * replaced by the default. The loading tests put pictures under the test root, call loadThumbnail
 * and read the bytes of the surface it returns, so decoding, conversion and scaling are tested as
 * one path. Pictures that store their own coordinates show which source pixel each target pixel
 * came from. The caller owns a returned surface, so the tests free it.
 */
#include "ui/thumbnail.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/root.h"
#include "tests/skin_fixture.h"

namespace {

// A picture whose every pixel tells where it came from: red x, green y, blue the high bits.
std::vector<unsigned char> coordinatePicture(int w, int h) {
    // Rows run from the top without padding. Blue keeps bits 8 to 11 of x in its low half and
    // those of y in its high half, so (300, 260) is stored as 44, 4, 0x11. Coordinates must stay
    // below 4096.
    std::vector<unsigned char> rgb;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rgb.insert(rgb.end(),
                       {(Uint8)(x & 255), (Uint8)(y & 255), (Uint8)((x >> 8) | (y >> 8) << 4)});
    return rgb;
}

// The source coordinates stored in a pixel of a scaled coordinate picture.
void sourceOf(SDL_Surface* s, int x, int y, int* sx, int* sy) {
    // The pitch is in bytes and a pixel takes four. The bytes 44, 4, 0x11 give back x = 44 + 256 =
    // 300 and y = 4 + 256 = 260.
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 4 * x;
    *sx = p[0] | (p[2] & 15) << 8;
    *sy = p[1] | (p[2] >> 4) << 8;
}

// An uncompressed 32-bit TGA, top row first: its pixels are stored as B, G, R, A.
void writeTga(const std::string& path, int w, int h, const unsigned char* rgba) {
    // Header bytes left at zero say there is no image id and no palette, so the pixels follow the
    // 18 bytes directly.
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour, uncompressed
    // Width and height are 16-bit values, low byte first.
    bytes[12] = (char)(w & 255);
    bytes[13] = (char)(w >> 8);
    bytes[14] = (char)(h & 255);
    bytes[15] = (char)(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // 8 alpha bits, top-left origin
    for (int i = 0; i < w * h; i++)
        bytes += {(char)rgba[4 * i + 2], (char)rgba[4 * i + 1], (char)rgba[4 * i],
                  (char)rgba[4 * i + 3]};
    std::ofstream(path, std::ios::binary) << bytes;
}

class Thumbnails : public SkinFixture {};

TEST_F(Thumbnails, ARomsPictureLivesInTheMirroredImageTree) {
    root.write("/mnt/SDCARD/Imgs/FC/Mario.png", "png");
    root.write("/mnt/SDCARD/Imgs/FC/Dr.Mario.png", "png");
    root.write("/mnt/SDCARD/Other/Zelda.png", "png");
    // A folder with the picture's name is no picture, so Folder.nes must get the default.
    root.mkdir("/mnt/SDCARD/Imgs/FC/Folder.png");
    const std::string roms = root.at("/mnt/SDCARD/Roms");
    const std::string fallback = rootedPath(kDefaultThumbnail);
    // In Mario.Bros/game the last dot belongs to the folder, and all that follows it is cut:
    // FC/Mario.Bros/game gives FC/Mario.png. A ROM without a dot gets the default even though
    // Mario.png exists.
    const struct {
        std::string rom, picture;
    } cases[] = {
        {roms + "/FC/Mario.nes", root.at("/mnt/SDCARD/Imgs/FC/Mario.png")},
        {"/mnt/SDCARD/Roms/FC/Mario.nes", root.at("/mnt/SDCARD/Imgs/FC/Mario.png")},
        {roms + "/FC/Luigi.nes", fallback},
        {roms + "/FC/Mario", fallback},
        {roms + "/FC/Mario.Bros/game", root.at("/mnt/SDCARD/Imgs/FC/Mario.png")},
        {root.at("/mnt/SDCARD/Other/Zelda.zip"), root.at("/mnt/SDCARD/Other/Zelda.png")},
        // A console path outside the ROM tree names a file under the root too.
        {"/mnt/SDCARD/Other/Zelda.zip", root.at("/mnt/SDCARD/Other/Zelda.png")},
        {roms + "/FC/Folder.nes", fallback},
        // Only the last dot starts the extension.
        {roms + "/FC/Dr.Mario.nes", root.at("/mnt/SDCARD/Imgs/FC/Dr.Mario.png")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.picture, thumbnailPathOf(c.rom)) << c.rom;
}

// Both steps, 320/160 and 300/150, are exactly 2, so target pixel (x, y) must hold source pixel
// (2x, 2y) unblended. Sides above 255 also bring the high bits in blue into use.
TEST_F(Thumbnails, HalvingTakesEverySecondPixelOfEverySecondRow) {
    std::string file = root.at("/mnt/SDCARD/Imgs/FC/big.png");
    ASSERT_TRUE(writePng(file, 320, 300, 3, coordinatePicture(320, 300).data()));
    SDL_Surface* thumb = loadThumbnail(file.c_str(), 160, 150);
    ASSERT_NE(nullptr, thumb);
    ASSERT_EQ(160, thumb->w);
    ASSERT_EQ(150, thumb->h);
    // 160 pixels of 4 bytes, with no padding at the end of a row.
    EXPECT_EQ(640, thumb->pitch);
    // Counting the mismatches gives one failure message instead of up to 24000.
    int wrong = 0;
    for (int y = 0; y < 150; y++)
        for (int x = 0; x < 160; x++) {
            int sx, sy;
            sourceOf(thumb, x, y, &sx, &sy);
            // The file has no alpha channel, so the loader has to fill in 255.
            const Uint8 alpha =
                static_cast<const Uint8*>(thumb->pixels)[y * thumb->pitch + 4 * x + 3];
            wrong += sx != 2 * x || sy != 2 * y || alpha != 255;
        }
    EXPECT_EQ(0, wrong);
    SDL_FreeSurface(thumb);
}

TEST_F(Thumbnails, EnlargingRepeatsSourcePixels) {
    std::string file = root.at("/mnt/SDCARD/Imgs/FC/small.png");
    ASSERT_TRUE(writePng(file, 100, 100, 3, coordinatePicture(100, 100).data()));
    SDL_Surface* thumb = loadThumbnail(file.c_str(), 160, 150);
    ASSERT_NE(nullptr, thumb);
    // Steps of 100/160 and 100/150 in 16.16: 40960 and 43690.
    const struct {
        // The coordinate times the step, shifted right by 16, is the source pixel. Column 80 gives
        // 80 * 40960 = 3276800, exactly 50. Row 75 gives 75 * 43690 = 3276750, just under 50, so
        // it reads row 49: the step for rows was rounded down from 43690.67.
        int x, y, sx, sy;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}, {159, 149, 99, 99}, {80, 75, 50, 49}};
    for (const auto& c : cases) {
        int sx, sy;
        sourceOf(thumb, c.x, c.y, &sx, &sy);
        EXPECT_EQ(c.sx, sx) << c.x;
        EXPECT_EQ(c.sy, sy) << c.y;
    }
    SDL_FreeSurface(thumb);
}

// Works on plain arrays, so it needs neither files nor the fixture.
TEST(BitmapScale, AnAreaOfTheSourceIntoPartOfTheTarget) {
    // Source pixel (x, y) of a 4 x 4 picture holds 10 y + x; 0 marks target pixels left alone.
    std::vector<uint32_t> source;
    // The 1 added keeps source pixels from being 0, the mark for untouched target pixels. Pixel
    // (1, 1) holds 10 + 1 + 1 = 12.
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++) source.push_back(10 * y + x + 1);
    const struct {
        const char* what;
        int x, y;
        unsigned w, h, targetW, targetH;
        // Target pixels passed over after each row. In the last case, rows of 1 pixel with 2
        // skipped take 3 places each, and source rows 0 and 2 of column 3 give 4 and 24.
        int skip;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"the inner 2 x 2 area, one pixel skipped a row",
         1,
         1,
         2,
         2,
         2,
         2,
         1,
         {12, 13, 0, 22, 23, 0}},
        {"the inner area doubled",
         1,
         1,
         2,
         2,
         4,
         4,
         0,
         {12, 12, 13, 13, 12, 12, 13, 13, 22, 22, 23, 23, 22, 22, 23, 23}},
        {"the right column halved", 3, 0, 1, 4, 1, 2, 2, {4, 0, 0, 24, 0, 0}},
    };
    for (const auto& c : cases) {
        // Sized by the expected result, skipped pixels included, so a write into the gaps shows up
        // as a value other than 0.
        std::vector<uint32_t> target(c.expected.size(), 0);
        // The 4 is the length of a source row in pixels, needed to step down a row when the area
        // is narrower than the picture.
        bitmap_scale(c.x, c.y, c.w, c.h, c.targetW, c.targetH, 4, c.skip, source.data(),
                     target.data());
        EXPECT_EQ(c.expected, target) << c.what;
    }
}

TEST_F(Thumbnails, PixelsAreRgbaInMemoryWhateverThePicturesLayout) {
    // A picture with alpha is used as it is; one of three bytes a pixel is converted, opaque.
    const unsigned char rgba[] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4};
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    const unsigned char rgbOpaque[] = {10, 20, 30, 255, 40, 50, 60, 255,
                                       70, 80, 90, 255, 1,  2,  3,  255};
    const struct {
        const char* file;
        int channels;
        const unsigned char* pixels;
        const unsigned char* expected;
    } pictures[] = {{"/mnt/SDCARD/Imgs/x.png", 4, rgba, rgba},
                    {"/mnt/SDCARD/Imgs/y.png", 3, rgb, rgbOpaque}};
    for (const auto& p : pictures) {
        std::string file = root.at(p.file);
        ASSERT_TRUE(writePng(file, 2, 2, p.channels, p.pixels));
        // The target is as large as the picture, so scaling changes nothing and only the pixel
        // layout is tested.
        SDL_Surface* thumb = loadThumbnail(file.c_str(), 2, 2);
        ASSERT_NE(nullptr, thumb) << p.file;
        // Both expected arrays hold 16 bytes, four pixels of four, so the size of rgba fits either
        // case.
        EXPECT_EQ(0, memcmp(p.expected, thumb->pixels, sizeof rgba)) << p.file;
        SDL_FreeSurface(thumb);
    }
}

TEST_F(Thumbnails, OnlyPngPicturesOfABoundedSizeAreDecoded) {
    // Red 200 occurs in neither refused picture (10 or 0 in the TGA, 7 in the wide one), so it
    // identifies the default.
    writeImage(rootedPath(kDefaultThumbnail), 4, 4, 200, 100, 50);
    const unsigned char rgba[16] = {10, 20, 30, 255};
    std::string tga = root.at("/mnt/SDCARD/Imgs/FC/tga.png");
    // The folder must exist before writeTga, because an ofstream does not create folders.
    root.mkdir("/mnt/SDCARD/Imgs/FC");
    // The name ends in .png but the content is TGA, so the content has to decide.
    writeTga(tga, 2, 2, rgba);
    std::string wide = root.at("/mnt/SDCARD/Imgs/FC/wide.png");
    // One row of 2049 pixels: a valid PNG that is refused for its width alone.
    std::vector<unsigned char> row(2049 * 3, 7);
    ASSERT_TRUE(writePng(wide, 2049, 1, 3, row.data()));
    for (const std::string& file : {tga, wide}) {
        SDL_Surface* thumb = loadThumbnail(file.c_str(), 2, 2);
        ASSERT_NE(nullptr, thumb) << file;
        EXPECT_EQ(200, static_cast<const Uint8*>(thumb->pixels)[0]) << file << ": the default";
        SDL_FreeSurface(thumb);
    }
}

TEST_F(Thumbnails, AMissingPictureGivesTheDefaultOrNothing) {
    std::string missing = root.at("/mnt/SDCARD/Imgs/none.png");
    // This must run before the default is written; with neither picture there is nothing to
    // return.
    EXPECT_EQ(nullptr, loadThumbnail(missing.c_str(), 160, 150));
    writeImage(rootedPath(kDefaultThumbnail), 4, 4, 200, 100, 50);
    SDL_Surface* thumb = loadThumbnail(missing.c_str(), 160, 150);
    ASSERT_NE(nullptr, thumb);
    // Pixel (80, 75), in the middle of the 160 x 150 target.
    const Uint8* p = static_cast<const Uint8*>(thumb->pixels) + 75 * thumb->pitch + 4 * 80;
    EXPECT_EQ(200, p[0]);
    EXPECT_EQ(100, p[1]);
    EXPECT_EQ(50, p[2]);
    SDL_FreeSurface(thumb);
}

}  // namespace
