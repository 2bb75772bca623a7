// Windows BMP writing for the library's pictures.
#include "station/bmp_writer.h"

#include "platform/pending_file.h"


namespace ImageIO {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 3779;  // 96 dots per inch

void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

} // namespace

int writeWindowsBmp(const std::string& path, const BmpRaster& raster)
{
    const uint32_t imageSize = uint32_t(raster.bytesPerRow) * uint32_t(raster.height);
    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {'B', 'M'};
    put32(header + 2, kFileHeaderSize + kInfoHeaderSize + imageSize);
    put32(header + 10, kFileHeaderSize + kInfoHeaderSize);
    uint8_t* info = header + kFileHeaderSize;
    put32(info, kInfoHeaderSize);
    put32(info + 4, uint32_t(raster.width));
    put32(info + 8, uint32_t(raster.height));  // positive: rows stored bottom-up
    put16(info + 12, 1);
    put16(info + 14, uint16_t(raster.bitsPerPixel));
    put32(info + 16, 0);  // uncompressed
    put32(info + 20, imageSize);
    put32(info + 24, kPixelsPerMetre);
    put32(info + 28, kPixelsPerMetre);

    // Written beside the target and moved over it once complete: a rectification run again
    // replaces its earlier pictures, and a failed write never leaves a damaged one under path.
    platform::PendingFile output;
    if (const int error = output.create(path); error != 0)
        return -error;
    output.writer().write(header, sizeof header);
    output.writer().write(raster.rows, imageSize);
    return -output.finish();
}

} // namespace ImageIO
