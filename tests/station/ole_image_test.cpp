// The library's picture: pixel packing and bounds for both depths, decoding with the quarter
// turns, the whole-picture adjustments, BMP writing read back by the decoder, refusals.
#include "station/ole_image.h"

#include "platform/file_io.h"
#include "platform/picture_files.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

using ImageIO::TOLEImage;

namespace {

// Red, green and blue of pixel (x, y) of the test pictures: all different.
platform::RgbImage distinctPixels(int width, int height)
{
    // Rows run top down, with three bytes per pixel in red, green, blue order. For 5 x 3 the blue
    // byte x + y * 5 is the pixel index 0 to 14, so every pixel differs.
    platform::RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image.pixels.push_back(uint8_t(10 * x + 1));
            image.pixels.push_back(uint8_t(20 * y + 2));
            image.pixels.push_back(uint8_t(x + y * width));
        }
    return image;
}

int colourRef(const platform::RgbImage& image, int x, int y)
{
    // Packs red into the low byte, green into the second and blue into the third, the layout
    // GetPixel returns.
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 3];
    return p[0] | p[1] << 8 | p[2] << 16;
}

std::unique_ptr<TOLEImage> filled(bool with32Bits, int width, int height, int value)
{
    // The allocation is not checked, so callers pass only sizes AllocPicture accepts.
    auto image = TOLEImage::AllocPicture(with32Bits, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->SetPixel(x, y, value);
    return image;
}

TEST(OleImage, PixelsPackRedLowAndKeepTheFourthByteOnlyIn32Bits)
{
    for (bool with32Bits : {false, true}) {
        auto image = TOLEImage::AllocPicture(with32Bits, 3, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->BitsPerPixel(), with32Bits ? 32 : 24);
        // 0xA1B2C3D4 carries a fourth byte; a 24-bit raster drops it and reads back 0x00B2C3D4,
        // while a 32-bit one keeps it. The int cast is needed because the literal exceeds INT_MAX.
        image->SetPixel(2, 1, int(0xA1B2C3D4));
        image->SetPixel(0, 0, 0x00010203);
        EXPECT_EQ(image->GetPixel(2, 1), with32Bits ? int(0xA1B2C3D4) : 0x00B2C3D4);
        EXPECT_EQ(image->GetPixel(0, 0), 0x00010203);
        // Outside the picture: the default colour, and writes there change nothing.
        for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
            image->SetPixel(x, y, 0x123456);
            EXPECT_EQ(image->GetPixel(x, y), TOLEImage::kDefaultColour) << x << "," << y;
        }
        // Rechecked after the outside writes, showing that none of them landed inside the picture.
        EXPECT_EQ(image->GetPixel(2, 1), with32Bits ? int(0xA1B2C3D4) : 0x00B2C3D4);
    }
}

TEST(OleImage, AllocationRefusesSizesThatAreNotPositiveOrTooLarge)
{
    // Zero width, negative height and 65536 x 65536, that is 2^32 pixels, all give null.
    EXPECT_FALSE(TOLEImage::AllocPicture(false, 0, 5));
    EXPECT_FALSE(TOLEImage::AllocPicture(true, 5, -1));
    EXPECT_FALSE(TOLEImage::AllocPicture(false, 1 << 16, 1 << 16));
    auto image = TOLEImage::AllocPicture(false, 5, 7);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 5);
    EXPECT_EQ(image->Height(), 7);
}

TEST(OleImage, LoadsAndTurnsQuarterTurnsWithoutResampling)
{
    testing_support::TempDir dir;
    const int w = 5, h = 3;
    const platform::RgbImage source = distinctPixels(w, h);
    const std::string path = dir.file("small.png");
    ASSERT_EQ(platform::writePicture(path, source), 0);

    struct Case {
        int angle;
        int width, height;
        // Where source pixel (x, y) is found in the loaded picture.
        std::pair<int, int> (*where)(int x, int y);
    };
    // 45 degrees loads the picture unturned. 90 swaps the sizes and sends (x, y) to (y, 4 - x), so
    // (0, 0) lands at (0, 4); -90 sends (0, 0) to (2, 0).
    const Case cases[] = {
        {0, w, h, [](int x, int y) { return std::pair{x, y}; }},
        {45, w, h, [](int x, int y) { return std::pair{x, y}; }},
        {90, h, w, [](int x, int y) { return std::pair{y, w - 1 - x}; }},
        {-90, h, w, [](int x, int y) { return std::pair{h - 1 - y, x}; }},
    };
    for (const Case& c : cases) {
        auto image = TOLEImage::LoadPicture(path, c.angle);
        ASSERT_TRUE(image) << c.angle;
        // Loaded pictures come back with 24 bits per pixel.
        EXPECT_EQ(image->BitsPerPixel(), 24);
        ASSERT_EQ(image->Width(), c.width) << c.angle;
        ASSERT_EQ(image->Height(), c.height) << c.angle;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [tx, ty] = c.where(x, y);
                EXPECT_EQ(image->GetPixel(tx, ty), colourRef(source, x, y)) << c.angle << ": " << x << "," << y;
            }
    }
    // Counter-clockwise: the top-left corner ends bottom-left.
    EXPECT_EQ(TOLEImage::LoadPicture(path, 90)->GetPixel(0, w - 1), colourRef(source, 0, 0));
}

TEST(OleImage, DecodesJpegTiffAndBmpFiles)
{
    testing_support::TempDir dir;
    platform::RgbImage plain{8, 8, std::vector<uint8_t>(8 * 8 * 3)};
    for (size_t i = 0; i < plain.pixels.size(); i += 3) {
        plain.pixels[i] = 200;
        plain.pixels[i + 1] = 100;
        plain.pixels[i + 2] = 50;
    }
    // JPEG and TIFF are compared within 2 per channel. The BMP, written by the library from
    // 0x326432 (red 50, green 100, blue 50), must read back exactly.
    ASSERT_EQ(platform::writePicture(dir.file("a.jpeg"), plain), 0);
    ASSERT_EQ(platform::writePicture(dir.file("a.tif"), plain), 0);
    ASSERT_EQ(filled(false, 8, 8, 0x326432)->SavePictureAsWindowsBMP(dir.file("a.bmp")), 0);
    for (const char* name : {"a.jpeg", "a.tif"}) {
        auto image = TOLEImage::LoadPicture(dir.file(name), 0);
        ASSERT_TRUE(image) << name;
        const int value = image->GetPixel(4, 4);
        EXPECT_NEAR(value & 0xFF, 200, 2) << name;
        EXPECT_NEAR((value >> 8) & 0xFF, 100, 2) << name;
        EXPECT_NEAR((value >> 16) & 0xFF, 50, 2) << name;
    }
    auto bmp = TOLEImage::LoadPicture(dir.file("a.bmp"), 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixel(7, 0), 0x326432);
}

TEST(OleImage, UndecodableOrMissingFilesGiveNull)
{
    testing_support::TempDir dir;
    std::ofstream(dir.file("bad.jpeg")) << "not a picture at all";
    std::ofstream(dir.file("empty.tif"));
    // A text file, an empty file and a missing file all give null, the empty one even with a turn
    // asked for.
    EXPECT_FALSE(TOLEImage::LoadPicture(dir.file("bad.jpeg"), 0));
    EXPECT_FALSE(TOLEImage::LoadPicture(dir.file("empty.tif"), 90));
    EXPECT_FALSE(TOLEImage::LoadPicture(dir.file("missing.jpeg"), 0));
}

TEST(OleImage, AverageBrightnessAndContrastUseRec709Luma)
{
    // Brightness is mean Rec. 709 luma on a 0-to-1 scale, 0.2126 R + 0.7152 G + 0.0722 B. White
    // gives 1, and 0x0000FF, red being the low byte, gives 0.2126.
    auto white = filled(false, 4, 3, 0xFFFFFF);
    EXPECT_DOUBLE_EQ(white->CalcAverageBrightness(), 1.0);
    // White lies 0.5 from the level 0.5 passed in and yields 0.25, the same as the halves below,
    // whose luminances lie 0.5 either side.
    EXPECT_DOUBLE_EQ(white->CalcAverageContrast(0.5), 0.25);
    auto red = filled(true, 2, 2, 0x0000FF);
    EXPECT_NEAR(red->CalcAverageBrightness(), 0.2126, 1e-12);
    // Half black, half white: mean 0.5, every luminance 0.5 away from it.
    auto halves = filled(false, 2, 2, 0);
    halves->SetPixel(0, 0, 0xFFFFFF);
    halves->SetPixel(1, 1, 0xFFFFFF);
    EXPECT_DOUBLE_EQ(halves->CalcAverageBrightness(), 0.5);
    EXPECT_DOUBLE_EQ(halves->CalcAverageContrast(0.5), 0.25);
}

TEST(OleImage, AdjustmentsTransformEveryChannelTruncatedAndLimited)
{
    struct Case {
        const char* what;
        void (*adjust)(TOLEImage&);
        int before, after;  // one channel value, the same in all three
        bool writes = true;
    };
    // Brightness multiplies and truncates: 201 * 0.5 = 100.5 becomes 100, and 200 * 2 is limited
    // to 255. Contrast works around 127.5: factor 0 gives 127, and factor 2 gives 127.5 + 2 * (37
    // - 127.5) = -53.5, limited to 0. Gamma 2 gives 255 * sqrt(64 / 255) = 127.75, which becomes
    // 127.
    const Case cases[] = {
        {"brightness 0 leaves it", [](TOLEImage& i) { i.AdjustBrightness(0.0); }, 200, 200, false},
        {"brightness -1 leaves it", [](TOLEImage& i) { i.AdjustBrightness(-1.0); }, 200, 200, false},
        {"brightness 2 limits at 255", [](TOLEImage& i) { i.AdjustBrightness(2.0); }, 200, 255},
        {"brightness 0.5 truncates", [](TOLEImage& i) { i.AdjustBrightness(0.5); }, 201, 100},
        {"contrast 1 leaves it", [](TOLEImage& i) { i.AdjustContrast(0.5, 1.0); }, 37, 37},
        {"contrast 0 flattens to the mean", [](TOLEImage& i) { i.AdjustContrast(0.5, 0.0); }, 37, 127},
        {"contrast 2 limits at 0", [](TOLEImage& i) { i.AdjustContrast(0.5, 2.0); }, 37, 0},
        {"gamma 1 leaves it", [](TOLEImage& i) { i.GammaCorrection(1.0); }, 64, 64},
        {"gamma 2", [](TOLEImage& i) { i.GammaCorrection(2.0); }, 64, 127},
    };
    for (const Case& c : cases)
        for (bool with32Bits : {false, true}) {
            const int grey = c.before * 0x010101;
            // The 0x7F fourth byte shows whether an adjustment rewrote the pixel; a 24-bit raster
            // never keeps it.
            auto image = filled(with32Bits, 3, 2, grey | int(0x7F000000));
            c.adjust(*image);
            // A 32-bit raster's fourth byte is cleared by every adjustment that writes.
            const int fourth = with32Bits && !c.writes ? 0x7F000000 : 0;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(image->GetPixel(x, y), c.after * 0x010101 | fourth) << c.what << (with32Bits ? " 32" : " 24");
        }
}

TEST(OleImage, BmpFilesReadBackAsWrittenAndAreNeverReplaced)
{
    testing_support::TempDir dir;
    for (bool with32Bits : {false, true}) {
        // An odd width so that 24-bit rows carry padding.
        auto image = TOLEImage::AllocPicture(with32Bits, 5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image->SetPixel(x, y, (x * 40) | (y * 70) << 8 | (x + y) * 20 << 16);
        const std::string path = dir.file(with32Bits ? "b32.bmp" : "b24.bmp");
        ASSERT_EQ(image->SavePictureAsWindowsBMP(path), 0);

        // Read and closed: Windows refuses to replace a file that is still open.
        const std::string text = testing_support::readText(path);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        const size_t rowBytes = with32Bits ? 20 : 16;
        // 54 bytes are the 14-byte file header plus the 40-byte information header, followed by
        // three rows.
        ASSERT_EQ(bytes.size(), 54 + rowBytes * 3);
        EXPECT_EQ(bytes[14], 40);                         // information header size
        EXPECT_EQ(bytes[28], with32Bits ? 32 : 24);       // bits per pixel
        // The low two bytes of the horizontal resolution. 3779 pixels per metre is about 96 dots
        // per inch.
        EXPECT_EQ(bytes[38] | bytes[39] << 8, 3779);      // pixels per metre

        platform::RgbImage back;
        ASSERT_EQ(platform::readPicture(path, back), 0);
        ASSERT_EQ(back.width, 5);
        ASSERT_EQ(back.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(colourRef(back, x, y), image->GetPixel(x, y) & 0xFFFFFF) << x << "," << y;

        // A second save replaces the picture: rectifying again must not leave the old one.
        auto other = filled(with32Bits, 2, 2, 0);
        EXPECT_EQ(other->SavePictureAsWindowsBMP(path), 0);
        platform::RgbImage again;
        ASSERT_EQ(platform::readPicture(path, again), 0);
        // A width of 2 shows that the 5 x 3 picture was replaced.
        EXPECT_EQ(again.width, 2);
    }
    // A folder that does not exist makes the save return a negative value.
    EXPECT_LT(filled(false, 2, 2, 0)->SavePictureAsWindowsBMP(dir.file("no/such/folder.bmp")), 0);
}

} // namespace
