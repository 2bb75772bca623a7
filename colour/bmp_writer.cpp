// Windows BMP writing for the library's pictures.
#include "colour/bmp_writer.h"

#include "platform/file_io.h"
#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>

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

    // Written beside the target and renamed over it: a rectification run again replaces its
    // earlier pictures, and a failed write never leaves a damaged one under path.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string temporary = platform::createTempFile(folder, ".bmp-");
    if (temporary.empty())
        return -(platform::lastError() ? platform::lastError() : EIO);
    const int file = platform::openFile(temporary.c_str(), platform::Access::Write, platform::Creation::OpenExisting);
    if (file == platform::invalidFile) {
        const int error = platform::lastError();
        platform::deleteFile(temporary.c_str());
        return -error;
    }
    int result = 0;
    if (platform::writeFile(file, header, sizeof header) != int64_t(sizeof header) ||
        platform::writeFile(file, raster.rows, imageSize) != int64_t(imageSize))
        result = -(platform::lastError() ? platform::lastError() : EIO);
    if (platform::closeFile(file) != 0 && result == 0)
        result = -platform::lastError();
    if (result == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        result = -errno;
    if (result != 0)
        platform::deleteFile(temporary.c_str());
    return result;
}

} // namespace ImageIO
