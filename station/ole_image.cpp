// The library's picture: decoding into the bottom-up raster, quarter turns and pixel access.
#include "station/ole_image.h"

#include "platform/picture_files.h"
#include "station/bmp_writer.h"

#include <new>
#include <utility>

namespace ImageIO {

namespace {

int paddedRowBytes(int width, int bitsPerPixel) { return (width * (bitsPerPixel / 8) + 3) & ~3; }

bool sizeAccepted(int width, int height)
{
    return width > 0 && height > 0 && int64_t{width} * height <= platform::maxPicturePixels;
}

// Where source pixel (x, y) of a w x h picture lands after the turn asked for; the turned
// picture is h x w. The turns move whole pixels, so they are exact inverses of each other.
struct QuarterTurn {
    int angle;
    int w, h;
    std::pair<int, int> target(int x, int y) const
    {
        if (angle == 90)
            return {y, w - 1 - x};  // counter-clockwise: the top-left corner ends bottom-left
        if (angle == -90)
            return {h - 1 - y, x};  // clockwise: the top-left corner ends top-right
        return {x, y};
    }
    bool turns() const { return angle == 90 || angle == -90; }
};

} // namespace

TOLEImage::TOLEImage(int width, int height, int bitsPerPixel)
    : width_(width), height_(height), bitsPerPixel_(bitsPerPixel),
      bytesPerRow_(paddedRowBytes(width, bitsPerPixel)),
      rows_(size_t(bytesPerRow_) * size_t(height))
{
}

std::unique_ptr<TOLEImage> TOLEImage::AllocPicture(bool with32Bits, int width, int height)
{
    if (!sizeAccepted(width, height))
        return nullptr;
    try {
        return std::unique_ptr<TOLEImage>(new TOLEImage(width, height, with32Bits ? 32 : 24));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TOLEImage> TOLEImage::LoadPicture(const std::string& path, int angle)
{
    platform::RgbImage decoded;
    if (platform::readPicture(path, decoded) != 0)
        return nullptr;
    const QuarterTurn turn{angle, decoded.width, decoded.height};
    std::unique_ptr<TOLEImage> image = turn.turns() ? AllocPicture(false, decoded.height, decoded.width)
                                                    : AllocPicture(false, decoded.width, decoded.height);
    if (!image)
        return nullptr;
    const uint8_t* in = decoded.pixels.data();
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x, in += 3) {
            const auto [tx, ty] = turn.target(x, y);
            uint8_t* out = image->pixelAddress(tx, ty);
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    return image;
}

void TOLEImage::SetPixel(int x, int y, int value)
{
    if (!contains(x, y))
        return;
    const auto v = uint32_t(value);
    uint8_t* p = pixelAddress(x, y);
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
    if (bitsPerPixel_ == 32)
        p[3] = uint8_t(v >> 24);
}

int TOLEImage::SavePictureAsWindowsBMP(const std::string& path) const
{
    return writeWindowsBmp(path, {width_, height_, bitsPerPixel_, bytesPerRow_, rows_.data()});
}

} // namespace ImageIO
