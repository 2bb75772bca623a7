// The library's picture: an uncompressed 24- or 32-bit bottom-up raster with pixel values in the
// 0x00BBGGRR layout (bits 24-31: the fourth stored byte of a 32-bit pixel), read from JPEG, TIFF
// or BMP files, written as BMP, with whole-picture brightness, contrast and gamma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ImageIO {

class TOLEImage {
public:
    // Value of a pixel outside the picture or of a raster of another depth.
    static constexpr int kDefaultColour = 255;

    // Decodes the picture file at path (UTF-8) and turns it by angle: -90 a clockwise quarter
    // turn, 90 a counter-clockwise one, any other value none. Null when it cannot be read.
    static std::unique_ptr<TOLEImage> LoadPicture(const std::string& path, int angle);
    // An empty raster of 32 or 24 bits per pixel; null for a size that is not positive or
    // too large.
    static std::unique_ptr<TOLEImage> AllocPicture(bool with32Bits, int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }

    // Inline: colourisation reads a pixel per sample.
    int GetPixel(int x, int y) const
    {
        if (!contains(x, y) || (bitsPerPixel_ != 24 && bitsPerPixel_ != 32))
            return kDefaultColour;
        const uint8_t* p = rows_.data() + pixelOffset(x, y);
        const uint32_t fourth = bitsPerPixel_ == 32 ? uint32_t{p[3]} << 24 : 0;
        return int(fourth | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]});
    }
    // Stores the value's blue, green and red bytes (and bits 24-31 as the fourth byte of a
    // 32-bit pixel); outside the picture nothing.
    void SetPixel(int x, int y, int value);

    double CalcAverageBrightness() const;
    double CalcAverageContrast(double mean) const;
    void AdjustBrightness(double factor);
    void AdjustContrast(double mean, double factor);
    void GammaCorrection(double gamma);

    // 0, or a negative platform error code.
    int SavePictureAsWindowsBMP(const std::string& path) const;

private:
    TOLEImage(int width, int height, int bitsPerPixel);

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Where the first stored byte of pixel (x, y) lies; the pixel must be inside the picture.
    size_t pixelOffset(int x, int y) const
    {
        return size_t(height_ - 1 - y) * size_t(bytesPerRow_) + size_t(x) * size_t(bitsPerPixel_ / 8);
    }
    uint8_t* pixelAddress(int x, int y) { return rows_.data() + pixelOffset(x, y); }
    // Every pixel through GetPixel, each channel through transform (then truncated and limited
    // to 0 ... 255), written back with a fourth byte of 0; rasters of other depths unchanged.
    template <typename ChannelTransform>
    void transformChannels(ChannelTransform transform);

    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int bytesPerRow_ = 0;
    // Stored last row first, each row padded to 4 bytes, pixels blue, green, red (, fourth).
    std::vector<uint8_t> rows_;
};

} // namespace ImageIO
