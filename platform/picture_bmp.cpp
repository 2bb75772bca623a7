// Windows BMP reading: uncompressed 24- and 32-bit rasters (32-bit also with the usual
// bit fields), bottom-up or top-down; every offset checked against the bytes present.
#include "platform/picture_codecs.h"

#include "platform/byte_range.h"

namespace platform::picture_codecs {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;  // the smallest header carrying what is read here
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t load32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// 32-bit pixels with bit fields are read only when they hold the plain B, G, R byte order.
bool plainMasks(const uint8_t* data, size_t size)
{
    // Right after the 40-byte header, or inside the longer ones at the same place.
    const size_t masks = kFileHeaderSize + kInfoHeaderSize;
    if (!checkedByteRange(size, masks, 12))
        return false;
    return load32(data + masks) == 0x00FF0000 && load32(data + masks + 4) == 0x0000FF00 &&
           load32(data + masks + 8) == 0x000000FF;
}

} // namespace

int decodeBmp(const uint8_t* data, size_t size, RgbImage& image)
{
    if (!checkedByteRange(size, 0, kFileHeaderSize + kInfoHeaderSize))
        return pictureDecodeFailed;
    const uint32_t pixelOffset = load32(data + 10);
    const uint8_t* info = data + kFileHeaderSize;
    const uint32_t headerSize = load32(info);
    const auto width = static_cast<int32_t>(load32(info + 4));
    const auto storedHeight = static_cast<int32_t>(load32(info + 8));
    const uint16_t bitsPerPixel = load16(info + 14);
    const uint32_t compression = load32(info + 16);
    if (headerSize < kInfoHeaderSize || !checkedByteRange(size, kFileHeaderSize, headerSize) || load16(info + 12) != 1)
        return pictureDecodeFailed;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return pictureDecodeFailed;
    const bool masked = compression == kBitFields && bitsPerPixel == 32;
    if (compression != kUncompressed && !(masked && plainMasks(data, size)))
        return pictureDecodeFailed;

    // A negative height stores rows from the top.
    const bool topDown = storedHeight < 0;
    const int64_t height = topDown ? -int64_t{storedHeight} : storedHeight;
    if (const int result = checkRasterSize(width, height); result < 0)
        return result == pictureBadRaster ? pictureDecodeFailed : result;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    // Every row but the last is padded to its stride.
    const std::optional<ByteRange> paddedRows = checkedArrayRange(size, pixelOffset, height - 1, stride);
    if (!paddedRows || !checkedArrayRange(size, paddedRows->end(), width, bytesPerPixel))
        return pictureDecodeFailed;

    if (!allocateRaster(image, width, static_cast<int>(height)))
        return pictureTooLarge;
    for (int64_t y = 0; y < height; ++y) {
        const int64_t storedRow = topDown ? y : height - 1 - y;
        const uint8_t* in = data + pixelOffset + static_cast<size_t>(storedRow) * stride;
        uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int32_t x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return 0;
}

} // namespace platform::picture_codecs
