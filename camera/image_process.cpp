// The development pipeline: orientation, hooks, colour corrections in force, demosaicing,
// channel swap and the final quarter turn.
#include "camera/image_process.h"

#include "camera/camera_codes.h"
#include "camera/image_process_helper.h"
#include "camera/mosaic_kernels.h"
#include "core/debug.h"
#include "platform/byte_range.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr int kDebugContext = 300;
// Columns turned by one thread at a time.
constexpr int kTurnBand = 32;

bool orientationContradicts(uint32_t flags)
{
    return (flags & ipOrientationLowBits) != 0 && (flags & ipOrientationHighBits) != 0;
}

int checkSizes(const void* mosaic, int size, int width, int height, uint32_t flags)
{
    // The demosaic writes exactly (width / f) × (height / f) pixels only for such sizes.
    const int factor = ipBinningFactor(flags);
    const int step = std::max(2, factor);
    if (width <= 0 || height <= 0 || width % step != 0 || height % step != 0)
        return kImageProcessBadSize;
    // The rgb hook is given the image's byte count as an int.
    if (int64_t{width / factor} * (height / factor) * 3 > INT_MAX)
        return kImageProcessBadSize;
    if (mosaic == nullptr || !platform::checkedArrayRange(size, 0, width, height))
        return kImageProcessShortMosaic;
    return 0;
}

// Colour corrections the options ask for, in the order later ones override earlier ones.
void takeCorrections(ImageProcessHelper& helper)
{
    __QLSImageProcessOptions& options = helper.options;
    const uint32_t flags = options.flags;
    if ((flags & ipBasicOnly) == 0) {
        if (flags & ipRawGamma) {
            unsigned char* mosaic = helper.rawData;
            wb_grbg_gamma(mosaic, helper.mosaicWidth, helper.mosaicHeight, mosaic, options.rawGammaR,
                          options.rawGammaG, options.rawGammaB);
        }
        if (flags & ipAutoWhiteBalance) {
            int* gains = helper.gains;
            helper.gainsOn = true;
            helper.auto_gbrg(helper.rawData, gains);
            dbg::show3(kDebugContext, "- - - - Calculated gains: %d, %d, %d", gains[0], gains[1], gains[2]);
            if ((flags & ipKeepGains) == 0) {
                int sorted[3] = {gains[0], gains[1], gains[2]};
                std::sort(sorted, sorted + 3);
                const int median = sorted[1];
                if (median != ipUnityGain) {
                    for (int c = 0; c < 3; ++c)
                        gains[c] = static_cast<int>(int64_t{gains[c]} * ipUnityGain / median);
                    dbg::show3(kDebugContext, "- - - - Corrected gains: %d, %d, %d", gains[0], gains[1], gains[2]);
                }
            }
            options.gainR = gains[0];
            options.gainG = gains[1];
            options.gainB = gains[2];
        }
        if (flags & ipChannelGamma) {
            helper.gammaOn = true;
            helper.gammas[0] = options.gammaR;
            helper.gammas[1] = options.gammaG;
            helper.gammas[2] = options.gammaB;
        }
        if (flags & ipChannelLevels) {
            helper.levelsOn = true;
            const int32_t levels[3] = {options.levelR, options.levelG, options.levelB};
            for (int c = 0; c < 3; ++c)
                helper.levels[c] = static_cast<int>(std::clamp<int64_t>(int64_t{levels[c]} + 1024, INT32_MIN, INT32_MAX));
        }
    }
    if (flags & ipGamma) {
        helper.gammaOn = true;
        helper.gammas[0] = helper.gammas[1] = helper.gammas[2] = options.gamma;
    }
}

void swapRedAndBlue(unsigned char* pixels, int count)
{
    for (int i = 0; i < count; ++i, pixels += 3)
        std::swap(pixels[0], pixels[2]);
}

// Pixel (x, y) of an image h rows high goes to column h - 1 - y, row x; sizes are swapped.
bool turnRgbClockwise(ImageProcessHelper& helper)
{
    const int width = helper.outputWidth, height = helper.outputHeight;
    unsigned char* target = helper.workspace.turned(size_t(helper.outputPixels) * 3);
    if (target == nullptr)
        return false;
    const unsigned char* source = helper.rgbData;
    // A band of source columns at a time, so that reads and writes both stay within a few
    // cache lines per row; bands are independent.
    helper.workspace.workers().parallelFor((width + kTurnBand - 1) / kTurnBand, [&](int band) {
        const int first = band * kTurnBand, last = std::min(width, first + kTurnBand);
        // Three byte assignments, not a copy of 3 bytes: that became a library call per pixel.
        for (int y = 0; y < height; ++y)
            for (int x = first; x < last; ++x) {
                const unsigned char* from = source + (int64_t{y} * width + x) * 3;
                unsigned char* to = target + (int64_t{x} * height + (height - 1 - y)) * 3;
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
    });
    helper.rgbData = target;
    std::swap(helper.outputWidth, helper.outputHeight);
    return true;
}

} // namespace

int imageProcess(const void* mosaic, int size, int width, int height, QLSImageProcessor* processor,
                 const __QLSImageProcessOptions& options, DevelopmentWorkspace* workspace)
{
    if (processor == nullptr)
        return kImageProcessDone;
    if (orientationContradicts(options.flags))
        return kImageProcessBadOrientation;
    if (const int result = checkSizes(mosaic, size, width, height, options.flags); result < 0)
        return result;

    WorkspaceInUse inUse(workspace);
    ImageProcessHelper helper(mosaic, size, width, height, processor, options, inUse.get());
    if (!helper.createRawData())
        return kImageProcessNoMemory;
    const int rawAnswer = processor->raw(helper.rawData, size, helper.outputWidth, helper.outputHeight,
                                         helper.options);
    if (rawAnswer == 2)
        return kImageProcessRawStopped;
    if (rawAnswer != 1)
        return kImageProcessDone;

    takeCorrections(helper);
    if (helper.gammaOn)
        helper.calculateGammaTables();
    helper.prepareFinishing();

    // At full resolution the quarter turn is made as the pixels are developed, a tile at a time.
    const bool turn = (helper.options.flags & ipOrientationMask) == 0;
    if (turn && helper.binning == 1) {
        if (!helper.debayerTurnedClockwise())
            return kImageProcessNoMemory;
    } else {
        if (!helper.createRgbData())
            return kImageProcessNoMemory;
        helper.debayer_GRBG();
        if (turn && !turnRgbClockwise(helper))
            return kImageProcessNoMemory;
    }
    // Pixel by pixel, so before or after the turn alike.
    if (helper.options.flags & ipSwapRB)
        swapRedAndBlue(helper.rgbData, helper.outputPixels);

    const int rgbAnswer = processor->rgb(helper.rgbData, helper.outputPixels * 3, helper.outputWidth,
                                         helper.outputHeight, helper.options);
    return rgbAnswer == 2 ? kImageProcessRgbStopped : kImageProcessDone;
}
