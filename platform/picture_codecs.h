// The format-specific halves of picture_files, one source file per format; results are those
// of picture_files.h. Decoders check the declared size before they allocate.
#pragma once

#include "platform/picture_files.h"

namespace platform::picture_codecs {

// 0, or pictureBadRaster / pictureTooLarge for a raster that cannot be encoded or allocated.
int checkRasterSize(int64_t width, int64_t height);
// Sizes the raster for width × height pixels; false when that memory cannot be had.
bool allocateRaster(RgbImage& image, int width, int height);
// Appends without throwing; false when memory runs out. For codec callbacks called from C.
bool appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) noexcept;

int encodeJpeg(const RgbImage& image, std::vector<uint8_t>& out);
int encodePng(const RgbImage& image, std::vector<uint8_t>& out);
int encodeTiff(const RgbImage& image, std::vector<uint8_t>& out);

int decodeJpeg(const uint8_t* data, size_t size, RgbImage& image);
int decodePng(const uint8_t* data, size_t size, RgbImage& image);
int decodeTiff(const uint8_t* data, size_t size, RgbImage& image);
int decodeBmp(const uint8_t* data, size_t size, RgbImage& image);

} // namespace platform::picture_codecs
