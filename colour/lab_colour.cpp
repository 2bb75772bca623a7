// The lαβ conversions with the constants colourisation has always used, so that colours come
// out the same to the last bit.
#include "colour/lab_colour.h"

#include <cmath>

namespace {

uint8_t channelByte(double value)
{
    const double scaled = std::trunc(value * 256 - 1);
    if (!(scaled > 0))  // also NaN from a degenerate colour
        return 0;
    return scaled >= 255 ? 255 : static_cast<uint8_t>(scaled);
}

} // namespace

TLabColour labFromRgb(uint8_t red, uint8_t green, uint8_t blue)
{
    const double r = (red + 1) / 256.0, g = (green + 1) / 256.0, b = (blue + 1) / 256.0;
    const double L = std::log10(0.3811 * r + 0.5783 * g + 0.0402 * b);
    const double M = std::log10(0.1967 * r + 0.7244 * g + 0.0782 * b);
    const double S = std::log10(0.0241 * r + 0.1288 * g + 0.8444 * b);
    return {static_cast<float>((L + M + S) * 0.5773502691896258),
            static_cast<float>((L + M - 2 * S) * 0.4082482904638631),
            static_cast<float>((L - M) * 0.7071067811865475)};
}

TRgbBytes labToRgb(double l, double alpha, double beta)
{
    const double lScaled = l * 0.5773502691896257;
    const double alphaScaled = alpha * 0.40824829046386296;
    const double betaScaled = beta * 0.7071067811865476;
    const double L = std::pow(10.0, lScaled + alphaScaled + betaScaled);
    const double M = std::pow(10.0, lScaled + alphaScaled - betaScaled);
    const double S = std::pow(10.0, lScaled - 0.8164965809277259 * alpha);
    return {channelByte(4.4679 * L - 3.5873 * M + 0.1193 * S),
            channelByte(-1.2186 * L + 2.3809 * M - 0.1624 * S),
            channelByte(0.0497 * L - 0.2439 * M + 1.2045 * S)};
}

TLabMemo::TLabMemo() : entries_(size_t{1} << kSlotBits, TEntry{kEmpty, {}}) {}
