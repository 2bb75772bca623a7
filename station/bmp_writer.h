// Uncompressed Windows BMP files (file header, 40-byte information header, bottom-up rows
// padded to 4 bytes) written from a raster already in that row layout.
#pragma once

#include <cstdint>
#include <string>

namespace ImageIO {

struct BmpRaster {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;  // 24 or 32
    int bytesPerRow = 0;    // a multiple of 4
    const uint8_t* rows = nullptr;  // bytesPerRow x height bytes, last picture row first
};

// Creates or replaces the file: 0, or the negated error code of the failed creation or write,
// which leaves an existing file as it was.
int writeWindowsBmp(const std::string& path, const BmpRaster& raster);

} // namespace ImageIO
