// The development's working state: buffers, white-balance estimate and pixel finishing.
#include "camera/image_process_helper.h"

#include "camera/mosaic_kernels.h"
#include "core/debug.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDebugContext = 300;
// White balance reads one 2 × 2 cell every this many samples each way, away from the edges.
constexpr int kBalanceStep = 64;
// Automatic gains are held between a quarter and four times, that is 1024 to 16384 in units of
// ipUnityGain.
constexpr double kMinimumGain = 0.25;
constexpr double kMaximumGain = 4.0;

} // namespace

ImageProcessHelper::ImageProcessHelper(const void* mosaic, int size, int width, int height,
                                       QLSImageProcessor* processor, const __QLSImageProcessOptions& options,
                                       DevelopmentWorkspace& workspace)
    : input(static_cast<const unsigned char*>(mosaic)), inputSize(size), mosaicWidth(width), mosaicHeight(height),
      processor(processor), options(options), workspace(workspace), binning(ipBinningFactor(options.flags)),
      contrastOn((options.flags & ipContrast) != 0 && options.contrast != 0)
{
    // The division is exact for the sizes imageProcess accepts: a 4000 × 3000 mosaic at binning 4
    // gives 1000 × 750.
    outputWidth = width / binning;
    outputHeight = height / binning;
    outputPixels = outputWidth * outputHeight;
    // The tables exist from the start with the neutral exponents; imageProcess rebuilds them once
    // a gamma correction switches gammaOn.
    calculateGammaTables();
}

void ImageProcessHelper::calculateGammaTables()
{
    for (int c = 0; c < 3; ++c)
        makeGammaTable(gammas[c], gammaTables[c]);
}

bool ImageProcessHelper::createRawData()
{
    // The workspace buffer may be larger than inputSize and holds stale bytes; the copy below
    // fills the first inputSize of them, which covers the width × height mosaic.
    rawData = workspace.workingMosaic(static_cast<size_t>(inputSize));
    if (rawData == nullptr)
        return false;
    std::memcpy(rawData, input, static_cast<size_t>(inputSize));
    if ((options.flags & ipOrientationHighBits) != ipOrientationTurnMosaic)
        return true;

    // Sample (x, y) goes to column y, row width - 1 - x of an image height samples wide.
    const int width = mosaicWidth, height = mosaicHeight;
    // This reads from input, not rawData, so no sample is overwritten before it is read. With
    // width 4 and height 2, sample (0, 0) lands at index 3 × 2 + 0 = 6, row 3 of an image 2 wide.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rawData[int64_t{width - 1 - x} * height + y] = input[int64_t{y} * width + x];
    std::swap(mosaicWidth, mosaicHeight);
    std::swap(outputWidth, outputHeight);
    // With the high bits cleared and the low bits already zero, the orientation code becomes 0, so
    // imageProcess also turns the finished image clockwise.
    options.flags &= ~ipOrientationHighBits;
    return true;
}

bool ImageProcessHelper::createRgbData()
{
    // Not cleared: the demosaic writes every pixel of the sizes imageProcess accepts.
    rgbData = workspace.developed(static_cast<size_t>(outputPixels) * 3);
    return rgbData != nullptr;
}

void ImageProcessHelper::auto_gbrg(const unsigned char* mosaic, int* gains)
{
    const int width = mosaicWidth, height = mosaicHeight;
    // Too small to sample: all three gains stay at 1.0.
    if (width < kBalanceStep || height < kBalanceStep) {
        gains[0] = gains[1] = gains[2] = ipUnityGain;
        return;
    }
    // Counts start at 1 so that a mosaic without sampled cells divides by something.
    uint64_t sums[3] = {0, 0, 0};
    uint64_t counts[3] = {1, 1, 1};
    // Rows stop short of height - 65 so that the row below exists. For a height of 256, only rows
    // 64 and 128 are read. Each cell is read as G R over B G, so green gets two samples per cell;
    // x is even and the width is even, so x + 1 stays inside the row.
    for (int y = kBalanceStep; y < height - (kBalanceStep + 1); y += kBalanceStep) {
        const unsigned char* row = mosaic + int64_t{y} * width;
        const unsigned char* below = row + width;
        for (int x = 0; x < width; x += kBalanceStep) {
            sums[0] += row[x + 1];
            sums[1] += row[x] + below[x + 1];
            sums[2] += below[x];
            counts[0] += 1;
            counts[1] += 2;
            counts[2] += 1;
        }
    }
    uint64_t means[3];
    for (int c = 0; c < 3; ++c)
        means[c] = sums[c] / counts[c];

    // Green wins ties with either, blue a tie with red.
    int reference = 1;
    // For example, means R 120, G 200, B 200 keep green as the reference, and the others are
    // scaled towards it: red by 200 / 120.
    if (means[0] > means[1] && means[0] > means[2])
        reference = 0;
    else if (means[2] > means[1])
        reference = 2;

    for (int c = 0; c < 3; ++c) {
        double gain = 1.0;
        if (c != reference) {
            gain = safeDiv(static_cast<double>(means[reference]), static_cast<double>(means[c]), 1.0);
            gain = std::clamp(gain, kMinimumGain, kMaximumGain);
        }
        // Truncated to units of 4096: a gain of 1.6667 becomes 6826.
        gains[c] = static_cast<int>(std::floor(gain * ipUnityGain));
    }
    dbg::show3(kDebugContext, "Calculated gains: R[%i] G[%i] B[%i]", gains[0], gains[1], gains[2]);
}

int ImageProcessHelper::wbApply(int value, int channel) const
{
    // Gain, then level (levels hold 1024 + level), then the clamp to a byte before the gamma table
    // lookup. For example, value 200 with gain 8192 gives 400, which is clamped to 255.
    double v = value;
    if (gainsOn)
        v = v * gains[channel] / ipUnityGain;
    if (levelsOn)
        v = v * levels[channel] / 1024.0;
    const int byte = static_cast<int>(std::clamp(std::floor(v), 0.0, 255.0));
    return gammaOn ? gammaTables[channel][byte] : byte;
}

int ImageProcessHelper::contrastValue(int value, int maxPlusMin) const
{
    const double k = std::clamp(options.contrast, -255, 255);
    // For contrast 80: 259 × 335 / (255 × 179) ≈ 1.90. A value of 200 around lightness 100 becomes
    // about 290, which is clamped to 255.
    const double factor = 259.0 * (k + 255.0) / (255.0 * (259.0 - k));
    const double lightness = maxPlusMin / 2.0;
    return static_cast<int>(std::clamp(std::floor((value - lightness) * factor + lightness), 0.0, 255.0));
}

void ImageProcessHelper::prepareFinishing()
{
    for (int c = 0; c < 3; ++c)
        for (int value = 0; value < kByteValues; ++value)
            channelTables[c][value] = static_cast<uint8_t>(wbApply(value, c));
    contrastTable.clear();
    if (!contrastOn)
        return;
    // There are 511 sums × 256 values = 130 816 entries, indexed sum × 256 + value. When contrast
    // is off the table stays empty, and that emptiness is what contrastPixel tests.
    contrastTable.resize(size_t{kSumsOfTwoBytes} * kByteValues);
    for (int sum = 0; sum < kSumsOfTwoBytes; ++sum)
        for (int value = 0; value < kByteValues; ++value)
            contrastTable[size_t(sum) * kByteValues + size_t(value)] = static_cast<uint8_t>(contrastValue(value, sum));
}
