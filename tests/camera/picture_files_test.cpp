// Picture files: PNG and TIFF written and read back pixel for pixel, JPEG within its loss,
// hand-built BMP files, damaged input of every format, and saves that fail without leaving a file.
#include "platform/picture_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace platform;
using testing_support::TempDir;

// Odd sizes, so that rows of 3 × width bytes are not a multiple of 4.
RgbImage pattern(int width = 37, int height = 23)
{
    // The raster is row-major with three bytes per pixel and no row padding, so it holds width ×
    // height × 3 bytes. At the default 37 × 23 that is 2553 bytes, and each row is 111 bytes, 3
    // more than a multiple of 4.
    RgbImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.pixels.data() + (y * width + x) * 3;
            // The casts wrap values modulo 256, giving sharp jumps that a lossless format must
            // still reproduce exactly. At x = 3, y = 2 the pixel is 313 → 57, then 6, then 240.
            p[0] = static_cast<uint8_t>(x * 37 + y * 101);
            p[1] = static_cast<uint8_t>(x * y);
            p[2] = static_cast<uint8_t>(255 - x * 5);
        }
    return image;
}

// Smooth, as photographs mostly are; JPEG's loss is judged on this one.
RgbImage gradient()
{
    // No channel wraps: red reaches at most 235, green at most 217, and blue stays between 97 and
    // 175. Neighbouring samples therefore differ by at most 7.
    RgbImage image{48, 32, std::vector<uint8_t>(48 * 32 * 3)};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = image.pixels.data() + (y * 48 + x) * 3;
            p[0] = static_cast<uint8_t>(x * 5);
            p[1] = static_cast<uint8_t>(y * 7);
            p[2] = static_cast<uint8_t>(128 + x - y);
        }
    return image;
}

struct Differences {
    int largest = 0;
    double mean = 0;
};

// Takes the largest and the mean absolute difference over every byte of a. b must hold at least as
// many bytes, which is why the JPEG test asserts width and height before calling it.
Differences differences(const RgbImage& a, const RgbImage& b)
{
    Differences d;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // Both bytes are promoted to int, so the subtraction can go negative before std::abs
        // instead of wrapping.
        const int difference = std::abs(a.pixels[i] - b.pixels[i]);
        d.largest = std::max(d.largest, difference);
        d.mean += difference;
    }
    d.mean /= static_cast<double>(a.pixels.size());
    return d;
}

std::vector<uint8_t> encoded(const RgbImage& image, PictureFormat format)
{
    std::vector<uint8_t> bytes;
    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot return from a
    // function that returns a value. On failure the test is marked and whatever bytes were
    // produced are returned.
    EXPECT_EQ(encodePicture(image, format, bytes), 0);
    return bytes;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted to let callers compare
    // them against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PictureFiles, FormatsByExtensionWithoutCase)
{
    EXPECT_EQ(pictureFormatFromPath("a/b.JPG"), PictureFormat::Jpeg);
    EXPECT_EQ(pictureFormatFromPath("b.jpeg"), PictureFormat::Jpeg);
    EXPECT_EQ(pictureFormatFromPath("c.Png"), PictureFormat::Png);
    EXPECT_EQ(pictureFormatFromPath("d.tif"), PictureFormat::Tiff);
    EXPECT_EQ(pictureFormatFromPath("e.TIFF"), PictureFormat::Tiff);
    EXPECT_EQ(pictureFormatFromPath("f.bmp"), PictureFormat::Bmp);
    EXPECT_EQ(pictureFormatFromPath("g.gif"), PictureFormat::Unknown);
    // A bare name with no dot gives no format, even when it spells an extension.
    EXPECT_EQ(pictureFormatFromPath("png"), PictureFormat::Unknown);
}

TEST(PictureFiles, LosslessFormatsRoundTripExactly)
{
    TempDir dir;
    const RgbImage image = pattern();
    // The names mix case, so the extension lookup is exercised without case on both writing and
    // reading.
    for (const char* name : {"a.PNG", "b.png", "c.TIFF", "d.tif"}) {
        ASSERT_EQ(writePicture(dir.file(name), image), 0) << name;
        RgbImage back;
        ASSERT_EQ(readPicture(dir.file(name), back), 0) << name;
        EXPECT_EQ(back.width, 37) << name;
        EXPECT_EQ(back.height, 23) << name;
        EXPECT_EQ(back.pixels, image.pixels) << name;
    }
}

TEST(PictureFiles, JpegStaysWithinItsLoss)
{
    // Quality 100 with full-resolution chroma: on a smooth picture no sample is off by more than
    // 3 (colour conversion and rounding), and samples are off by less than 1 on average.
    TempDir dir;
    const RgbImage image = gradient();
    ASSERT_EQ(writePicture(dir.file("g.Jpg"), image), 0);
    RgbImage back;
    ASSERT_EQ(readPicture(dir.file("g.Jpg"), back), 0);
    ASSERT_EQ(back.width, 48);
    ASSERT_EQ(back.height, 32);
    // The sizes are asserted first because differences walks every byte of the original and reads
    // the copy at the same positions.
    const Differences d = differences(image, back);
    EXPECT_LE(d.largest, 3);
    EXPECT_LT(d.mean, 1.0);
}

// A 2 × 2 picture: top row red, green; bottom row blue, white.
std::string bmpFile(int bitsPerPixel, bool topDown)
{
    const bool masked = bitsPerPixel == 32;
    // 24-bit rows are 2 × 3 = 6 bytes padded to 8; 32-bit rows are 2 × 4 = 8 already, so both use
    // 8.
    constexpr int stride = 8;  // two pixels of 3 or 4 bytes, padded to a multiple of 4
    // A 14-byte file header and a 40-byte info header, plus three 4-byte masks when compressed as
    // bit fields. That gives 54 or 66 bytes, so the whole files are 70 or 82 bytes long.
    const uint32_t offset = 14 + 40 + (masked ? 12 : 0);
    std::string bytes;
    // Fields are little-endian: the low byte is appended first, and u32 writes its low half before
    // its high half.
    auto u16 = [&](uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
    bytes += "BM";                      // magic
    u32(offset + 2 * stride);           // file size
    u32(0);                             // reserved
    u32(offset);                        // offset of the pixels
    u32(40);                            // info header size
    u32(2);                             // width
    // uint32_t(-2) holds the bits of −2, which a reader taking the field as signed sees as a
    // height of −2.
    u32(topDown ? uint32_t(-2) : 2u);   // height, negative for rows from the top
    u16(1);                             // planes
    u16(uint16_t(bitsPerPixel));        // bits per pixel
    u32(masked ? 3 : 0);                // compression: bit fields or none
    u32(2 * stride);                    // image size
    u32(3779), u32(3779), u32(0), u32(0);  // resolution, colours used and important
    if (masked)
        u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF);  // red, green, blue masks
    const std::string top = masked ? std::string("\0\0\xFF\0\0\xFF\0\0", 8) : std::string("\0\0\xFF\0\xFF\0\0\0", 8);
    const std::string bottom =
        masked ? std::string("\xFF\0\0\0\xFF\xFF\xFF\0", 8) : std::string("\xFF\0\0\xFF\xFF\xFF\0\0", 8);
    // Bottom-up files store the bottom row first. BmpReading expects rows top to bottom either
    // way, so it checks that the reader flips them.
    bytes += topDown ? top + bottom : bottom + top;
    return bytes;
}

TEST(PictureFiles, BmpReading)
{
    // Rows run top to bottom, each pixel as red, green, blue, whatever the file's row order or
    // pixel size.
    const std::vector<uint8_t> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (auto [bits, topDown] : {std::pair{24, false}, std::pair{24, true}, std::pair{32, false}, std::pair{32, true}}) {
        const std::string bytes = bmpFile(bits, topDown);
        RgbImage image;
        ASSERT_EQ(decodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image), 0)
            << bits << (topDown ? " top-down" : " bottom-up");
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.pixels, expected) << bits << (topDown ? " top-down" : " bottom-up");
    }
}

std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t offset, std::initializer_list<uint8_t> values)
{
    // Overwrites in place without growing the vector, so offset plus the count of values must stay
    // within bytes.
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The offset of a JPEG's frame header (after its marker and length), where height and width are.
size_t jpegFrame(const std::vector<uint8_t>& jpeg)
{
    // Scans for the first 0xFF 0xC0 pair; the +4 skips that marker and its two-byte length.
    // Returns 0 when there is none, which the test asserts against before patching.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            return i + 4;
    return 0;
}

TEST(PictureFiles, DamagedInputGivesAnError)
{
    const RgbImage image = gradient();
    const std::vector<uint8_t> png = encoded(image, PictureFormat::Png);
    const std::vector<uint8_t> jpeg = encoded(image, PictureFormat::Jpeg);
    const std::vector<uint8_t> tiff = encoded(image, PictureFormat::Tiff);
    const std::string bmpText = bmpFile(24, false);
    const std::vector<uint8_t> bmp(bmpText.begin(), bmpText.end());
    // Without a frame header, the patch at jpegFrame(jpeg) + 1 would land near the start of the
    // file rather than on the size fields.
    ASSERT_NE(jpegFrame(jpeg), 0u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    // Offsets into bmp follow bmpFile's layout: 10 is the pixel offset, 18 the width, 28 the bits
    // per pixel and 30 the compression.
    const Case cases[] = {
        {"nothing", {}, pictureUnknownFormat},
        {"no picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, pictureUnknownFormat},
        {"PNG cut in half", cut(png, png.size() / 2), pictureDecodeFailed},
        {"PNG signature only", cut(png, 8), pictureDecodeFailed},
        {"PNG data with a wrong checksum", patched(png, png.size() - 30, {0x5A}), pictureDecodeFailed},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), pictureDecodeFailed},
        {"JPEG of 60000 × 60000", patched(jpeg, jpegFrame(jpeg) + 1, {0xEA, 0x60, 0xEA, 0x60}), pictureTooLarge},
        {"TIFF cut in half", cut(tiff, tiff.size() / 2), pictureDecodeFailed},
        {"TIFF header only", cut(tiff, 8), pictureDecodeFailed},
        {"BMP pixels cut short", cut(bmp, bmp.size() - 3), pictureDecodeFailed},
        {"BMP header cut short", cut(bmp, 30), pictureDecodeFailed},
        {"BMP of 2^31 - 1 columns", patched(bmp, 18, {0xFF, 0xFF, 0xFF, 0x7F}), pictureTooLarge},
        {"BMP with 8 bits per pixel", patched(bmp, 28, {8}), pictureDecodeFailed},
        {"BMP compressed", patched(bmp, 30, {1}), pictureDecodeFailed},
        {"BMP pixels beyond the file", patched(bmp, 10, {0xF0, 0xFF, 0xFF, 0xFF}), pictureDecodeFailed},
    };
    for (const Case& c : cases) {
        RgbImage out;
        EXPECT_EQ(decodePicture(c.bytes.data(), c.bytes.size(), out), c.code) << c.what;
        // A failed decode must leave the output empty, with no partial size or pixels.
        EXPECT_TRUE(out.pixels.empty() && out.width == 0 && out.height == 0) << c.what;
    }
}

TEST(PictureFiles, RastersThatCannotBeEncoded)
{
    // One byte short of width × height × 3 (2552 of 2553) makes the raster disagree with its size.
    RgbImage shortRaster = pattern();
    shortRaster.pixels.pop_back();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(encodePicture(shortRaster, PictureFormat::Png, bytes), pictureBadRaster);
    EXPECT_EQ(encodePicture(RgbImage{}, PictureFormat::Jpeg, bytes), pictureBadRaster);
    // BMP is read but not written, so asking to encode it gives the unknown-format code.
    EXPECT_EQ(encodePicture(pattern(), PictureFormat::Bmp, bytes), pictureUnknownFormat);
    // None of the three failures appends anything to bytes.
    EXPECT_TRUE(bytes.empty());
}

TEST(PictureFiles, FailedSavesLeaveNoFile)
{
    TempDir dir;
    // A folder named like a target makes that write fail while the name exists, and the folder
    // must still be empty afterwards.
    std::filesystem::create_directory(dir.file("taken.png"));
    struct Case {
        const char* what;
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"missing folder", dir.file("missing/a.png"), pictureWriteFailed},
        {"a folder under that name", dir.file("taken.png"), pictureWriteFailed},
        {"unknown extension", dir.file("a.gif"), pictureUnknownFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writePicture(c.path, pattern()), c.code) << c.what;
        // After each failure only the folder remains, so no partial or temporary file is left
        // behind.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken.png"}) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("taken.png"))) << c.what;
    }
    RgbImage image;
    EXPECT_EQ(readPicture(dir.file("absent.png"), image), pictureReadFailed);
}

TEST(PictureFiles, SaveReplacesAnExistingFile)
{
    TempDir dir;
    std::ofstream(dir.file("p.tif")) << "old contents";
    const RgbImage image = pattern(4, 2);
    ASSERT_EQ(writePicture(dir.file("p.tif"), image), 0);
    RgbImage back;
    ASSERT_EQ(readPicture(dir.file("p.tif"), back), 0);
    EXPECT_EQ(back.pixels, image.pixels);
    // Only the replaced file remains, with no temporary or backup copy beside it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"p.tif"});
}

} // namespace
