// Developing camera raw images into picture files: the pixels the pipeline delivers reach the
// file, the name rules of the saver, and every failure answered without a file left behind.
#include "camera/camera_codes.h"
#include "camera/camera_raw_header.h"
#include "camera/camera_raw_to_jpeg.h"
#include "camera/image_process.h"
#include "camera/jpeg_saver.h"
#include "core/qls_memory_stream.h"
#include "platform/picture_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testing_support::TempDir;

// Both sizes are even, as development requires: the "odd width" case below shows a 3-wide mosaic
// refused. 8 × 4 gives a 32-byte mosaic.
constexpr int kWidth = 8, kHeight = 4;

std::vector<uint8_t> mosaic()
{
    // One byte per mosaic sample, 32 in all. i × 29 + 7 wraps modulo 256, so i = 9 gives 268,
    // stored as 12, and neighbouring samples differ.
    std::vector<uint8_t> samples(kWidth * kHeight);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 29 + 7);
    return samples;
}

// A form 1 image: its mosaic is turned before development and the picture turned back.
std::string rawImage(int32_t width = kWidth, int32_t height = kHeight, size_t mosaicBytes = kWidth * kHeight)
{
    // Zero-initialised, so every field but these four stays 0. dataSize always claims the full
    // width × height mosaic even when mosaicBytes cuts the bytes short, which is how the truncated
    // case is built.
    __QLSRawImageHeader header{};
    header.magic = kCameraRawMagicV1;
    header.width = width;
    header.height = height;
    header.dataSize = static_cast<uint32_t>(width * height);
    const std::vector<uint8_t> head = cameraRawEncodeHeader(header);
    const std::vector<uint8_t> samples = mosaic();
    // mosaicBytes may be at most 32, the length of mosaic(), whatever width and height are given.
    return std::string(head.begin(), head.end()) + std::string(samples.begin(), samples.begin() + mosaicBytes);
}

std::string writeRawFile(const TempDir& dir, const std::string& bytes)
{
    // Always the same file name, so each directory holds this one raw file and nothing else until
    // development writes a picture.
    const std::string path = dir.file("image.q4i");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// What the development hands its processor for rawImage().
struct Capture : QLSImageProcessor {
    platform::RgbImage image;
    // Copies the delivered bytes and answers 0, the rgb answer under which imageProcess reports
    // success with 1.
    int rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions&) override
    {
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        image = {width, height, std::vector<uint8_t>(bytes, bytes + size)};
        return 0;
    }
};

platform::RgbImage developed()
{
    __QLSRawImageHeader header{};
    header.magic = kCameraRawMagicV1;
    __QLSImageProcessOptions options;
    // Options come from a form 1 header with only the magic set, giving the upright picture that
    // the files written from rawImage() are compared against.
    cameraRawHeaderToOptions(header, options);
    Capture capture;
    const std::vector<uint8_t> samples = mosaic();
    EXPECT_EQ(imageProcess(samples.data(), kWidth * kHeight, kWidth, kHeight, &capture, options), 1);
    return capture.image;
}

// prefix + "img_" + at least eight upper-case hexadecimal digits.
bool isMadeUpName(const std::string& path, const std::string& prefix)
{
    const std::string start = prefix + "img_";
    // min() keeps substr from throwing when the path is shorter than the expected start.
    // rfind(start, 0) == 0 then checks that the path really begins with it, so "out/img_0012ABCD"
    // passes and "out/img_12ab" does not.
    const std::string digits = path.substr(std::min(path.size(), start.size()));
    return path.rfind(start, 0) == 0 && digits.size() >= 8 &&
           digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

platform::RgbImage readBack(const std::string& path)
{
    platform::RgbImage image;
    // readPicture answers 0 on success; the path is printed on failure.
    EXPECT_EQ(platform::readPicture(path, image), 0) << path;
    return image;
}

TEST(CameraRawToJpeg, DevelopedPixelsReachTheFile)
{
    TempDir dir;
    const std::string raw = writeRawFile(dir, rawImage());
    const platform::RgbImage expected = developed();
    ASSERT_EQ(expected.width, kWidth);
    // PNG and TIFF are compared pixel for pixel, so both formats must be lossless. The upper-case
    // ".TIF" shows that extensions are matched in any case.
    for (const char* name : {"a.png", "b.TIF"}) {
        ASSERT_EQ(cameraRawToJpeg(raw.c_str(), dir.file(name).c_str()), 1) << name;
        const platform::RgbImage back = readBack(dir.file(name));
        EXPECT_EQ(back.width, kWidth) << name;
        EXPECT_EQ(back.height, kHeight) << name;
        EXPECT_EQ(back.pixels, expected.pixels) << name;
    }

    // The stream form reads from the stream's position; without an extension the file is JPEG.
    QLSMemoryStream stream;
    const std::string bytes = "skip" + rawImage();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The four "skip" bytes come before the image, so position 4 puts the header first.
    stream.SetPosition(4);
    ASSERT_EQ(cameraRawToJpeg(&stream, dir.file("c").c_str()), 1);
    std::ifstream jpeg(dir.file("c.jpeg"), std::ios::binary);
    // 0xFF 0xD8 is the JPEG start-of-image marker. Because JPEG is lossy, this file is checked
    // only for its width, not its pixels.
    ASSERT_EQ(jpeg.get(), 0xFF);
    ASSERT_EQ(jpeg.get(), 0xD8);
    EXPECT_EQ(readBack(dir.file("c.jpeg")).width, kWidth);

    // An extension in any case is kept as given.
    ASSERT_EQ(cameraRawToJpeg(raw.c_str(), dir.file("d.JPG").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("d.JPG")));
}

TEST(CameraRawToJpeg, ImagePaths)
{
    QLSIPWindowsJpegSaver saver;
    std::string path;
    // With no photos path and no image name set, the path is a made-up name alone.
    saver.GetImagePath(path);
    EXPECT_TRUE(isMadeUpName(path, "")) << path;

    saver.SetPhotosPath("out/");
    saver.GetImagePath(path);
    EXPECT_TRUE(isMadeUpName(path, "out/")) << path;

    // A set image name replaces the made-up name and is joined to the photos path exactly as
    // given, with no separator added.
    saver.SetImageName("x.png");
    saver.GetImagePath(path);
    EXPECT_EQ(path, "out/x.png");
}

TEST(CameraRawToJpeg, SaverTakesBlueGreenRedUnlessToldOtherwise)
{
    TempDir dir;
    // A 2 × 1 picture of six bytes. By default the saver reads each triple as blue, green, red, so
    // the file holds 3, 2, 1 and 6, 5, 4.
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    QLSIPWindowsJpegSaver saver;
    saver.SetImageName(dir.file("bgr.png"));
    EXPECT_EQ(saver.rgb(pixels, 6, 2, 1, {}), 1);
    EXPECT_EQ(readBack(dir.file("bgr.png")).pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

    saver.SetImageName(dir.file("rgb.png"));
    saver.SetRGBOrder(true);
    EXPECT_EQ(saver.rgb(pixels, 6, 2, 1, {}), 1);
    EXPECT_EQ(readBack(dir.file("rgb.png")).pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // After two successful saves, SaveResult answers 0.
    EXPECT_EQ(saver.SaveResult(), 0);
}

TEST(CameraRawToJpeg, FailuresLeaveNoPicture)
{
    struct Case {
        const char* what;
        std::string rawBytes;
        const char* output;
        int code;
    };
    // The truncated mosaic has 20 of the 32 bytes its header claims. The 3 × 2 image is refused
    // for its odd width. A missing folder and an unknown extension both fail at saving.
    const Case cases[] = {
        {"not a camera raw image", "just some text", "out.png", kCameraRawBadMagic},
        {"mosaic cut short", rawImage(kWidth, kHeight, 20), "out.png", kCameraRawTruncated},
        {"odd width", rawImage(3, 2, 6), "out.png", kImageProcessBadSize},
        {"folder missing", rawImage(), "missing/out.png", kCameraSaveFailed},
        {"format unknown", rawImage(), "out.gif", kCameraSaveFailed},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so a count of one entry means only the raw file is
        // there and no partial picture was left.
        TempDir dir;
        const std::string raw = writeRawFile(dir, c.rawBytes);
        EXPECT_EQ(cameraRawToJpeg(raw.c_str(), dir.file(c.output).c_str()), c.code) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    }

    TempDir dir;
    // An absent input file is answered with a negative errno. The two stream cases, an empty
    // source stream written to a stream target and a null stream, are each answered with -1.
    EXPECT_EQ(cameraRawToJpeg(dir.file("absent.q4i").c_str(), dir.file("out.png").c_str()), -ENOENT);
    QLSMemoryStream source, target;
    EXPECT_EQ(cameraRawToJpeg(&source, &target), -1);
    EXPECT_EQ(cameraRawToJpeg(static_cast<QLSStream*>(nullptr), dir.file("out.png").c_str()), -1);
    // The directory was empty before these three calls and must stay so.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
