// Whole-picture statistics and adjustments of the library's picture: luminance averages,
// brightness, contrast and gamma.
#include "station/ole_image.h"

#include <cmath>

namespace ImageIO {

namespace {

// Rec. 709 luma of a 0x00BBGGRR value, limited to 0 ... 1.
double luminance(int value)
{
    const double l = (value & 0xFF) / 255.0 * 0.2126 + ((value >> 8) & 0xFF) / 255.0 * 0.7152 +
                     ((value >> 16) & 0xFF) / 255.0 * 0.0722;
    return l > 1.0 ? 1.0 : l < 0.0 ? 0.0 : l;
}

// Truncated toward zero, then limited to a channel's range; NaN counts as 0.
uint8_t channelByte(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : uint8_t(value);
}

} // namespace

template <typename ChannelTransform>
void TOLEImage::transformChannels(ChannelTransform transform)
{
    if (bitsPerPixel_ != 24 && bitsPerPixel_ != 32)
        return;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const int value = GetPixel(x, y);
            uint8_t* p = pixelAddress(x, y);
            p[0] = channelByte(transform((value >> 16) & 0xFF));
            p[1] = channelByte(transform((value >> 8) & 0xFF));
            p[2] = channelByte(transform(value & 0xFF));
            if (bitsPerPixel_ == 32)
                p[3] = 0;
        }
}

double TOLEImage::CalcAverageBrightness() const
{
    double sum = 0.0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            sum += luminance(GetPixel(x, y));
    if (height_ < 1)
        return sum / (double(width_) * height_);  // NaN for an empty picture, as the average of nothing
    return sum / height_ / width_;
}

double TOLEImage::CalcAverageContrast(double mean) const
{
    double sum = 0.0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const double d = luminance(GetPixel(x, y)) - mean;
            sum += d * d;
        }
    return sum / height_ / width_;
}

void TOLEImage::AdjustBrightness(double factor)
{
    if (!(factor > 0.0))
        return;
    transformChannels([factor](int channel) { return channel * factor; });
}

void TOLEImage::AdjustContrast(double mean, double factor)
{
    const double m = mean * 255.0;
    transformChannels([m, factor](int channel) { return (channel - m) * factor + m; });
}

void TOLEImage::GammaCorrection(double gamma)
{
    const double exponent = 1.0 / gamma;
    transformChannels([exponent](int channel) { return std::pow(channel / 255.0, exponent) * 255.0; });
}

} // namespace ImageIO
