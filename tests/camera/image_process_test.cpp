// The development pipeline: hook answers, orientation codes, size refusals, white-balance
// gains on constructed mosaics, colour steps, contrast, and demosaicing at every binning
// against a hand-checked mosaic.
#include "camera/camera_codes.h"
#include "camera/image_process.h"
#include "camera/image_process_helper.h"
#include "camera/mosaic_kernels.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<int, 3>;

// Records what the hooks were handed and answers as told.
struct RecordingProcessor : QLSImageProcessor {
    // What raw answers decides what follows (see HookAnswers): 1 goes on to development, and 2
    // aborts with -1. Both 0 and 3 end with result 1 and no rgb call.
    int rawAnswer = 1;
    // Answers 0 and 1 both give result 1; answer 2 makes imageProcess return -3.
    int rgbAnswer = 0;
    int rawCalls = 0, rgbCalls = 0;
    std::vector<uint8_t> mosaic;
    int rawWidth = 0, rawHeight = 0;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, size = 0;
    // Overwritten by each hook call, so after a full development it holds what rgb received,
    // including any gains the white balance estimated.
    __QLSImageProcessOptions options{};

    int raw(void* data, int bytes, int w, int h, const __QLSImageProcessOptions& o) override
    {
        ++rawCalls;
        const auto* begin = static_cast<const uint8_t*>(data);
        mosaic.assign(begin, begin + bytes);
        rawWidth = w, rawHeight = h;
        options = o;
        return rawAnswer;
    }
    int rgb(void* data, int bytes, int w, int h, const __QLSImageProcessOptions& o) override
    {
        ++rgbCalls;
        const auto* begin = static_cast<const uint8_t*>(data);
        pixels.assign(begin, begin + bytes);
        width = w, height = h, size = bytes;
        options = o;
        return rgbAnswer;
    }
    // Pixels are three bytes each, stored row by row, using the width that rgb last received.
    Pixel at(int x, int y) const
    {
        const uint8_t* p = pixels.data() + (y * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// The flags replace the defaults outright, so a test that also wants the default bits must pass
// them, as the code 4 case does with ipDefaultBits.
__QLSImageProcessOptions optionsWith(uint32_t flags)
{
    __QLSImageProcessOptions options;
    cameraProcessDefaultOptions(options);
    options.flags = flags;
    return options;
}

// The orientation code sits in the low four bits (flags & 0xF). Codes 1, 2, 3, 8 and 12 develop
// upright, 0 and 4 turn the picture, and the remaining codes tested are refused.
constexpr uint32_t kUpright = 0x8;  // orientation code without any quarter turn

// A GRBG mosaic of constant colour.
std::vector<uint8_t> uniformMosaic(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Even rows alternate G, R and odd rows alternate B, G, starting at x = 0. For 4 × 2 with (50,
    // 100, 25) the rows are 100 50 100 50 and 25 100 25 100.
    std::vector<uint8_t> mosaic(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mosaic[y * width + x] = (y % 2 == 0) ? (x % 2 == 0 ? g : r) : (x % 2 == 0 ? b : g);
    return mosaic;
}

TEST(ImageProcess, HookAnswers)
{
    struct Case {
        int rawAnswer, rgbAnswer;
        int result;
        bool rgbCalled;
    };
    // Each case gives rawAnswer, rgbAnswer, the expected result and whether rgb ran; the raw hook
    // runs exactly once in every case.
    const Case cases[] = {
        {1, 0, 1, true}, {1, 1, 1, true}, {1, 2, -3, true}, {2, 0, -1, false}, {0, 0, 1, false}, {3, 0, 1, false},
    };
    const std::vector<uint8_t> mosaic = uniformMosaic(4, 2, 50, 100, 25);
    for (const Case& c : cases) {
        RecordingProcessor processor;
        processor.rawAnswer = c.rawAnswer;
        processor.rgbAnswer = c.rgbAnswer;
        EXPECT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &processor, optionsWith(kUpright)), c.result)
            << c.rawAnswer << "/" << c.rgbAnswer;
        EXPECT_EQ(processor.rawCalls, 1);
        EXPECT_EQ(processor.rgbCalls, c.rgbCalled ? 1 : 0);
    }
    // With no processor there is no hook to answer, and development still succeeds with 1.
    EXPECT_EQ(imageProcess(mosaic.data(), 8, 4, 2, nullptr, optionsWith(kUpright)), 1);
}

// The quarter turn of code 0 is made tile by tile as the pixels are developed (at full
// resolution): it must equal the upright picture turned afterwards, for sizes that end inside a
// band and a tile, with the colour steps, the channel swap and the mosaic's own turn, on one
// thread or two. Binned pictures are turned after their development.
TEST(ImageProcess, TurnedWhileDevelopedEqualsTurnedAfterwards)
{
    struct Case {
        int width, height;
        uint32_t flags;
    };
    const uint32_t colour = ipAutoWhiteBalance | ipContrast | ipGamma;
    // The sizes 130 × 70, 66 × 258 and 200 × 132 end part-way into a band or tile. The 258 × 130
    // case is binned by 2, so it is turned after development. 2 × 2 is the smallest mosaic
    // accepted.
    const Case cases[] = {{64, 64, 0},          {130, 70, colour},     {66, 258, ipSwapRB},
                          {200, 132, colour | ipSwapRB}, {258, 130, ipBinning2}, {2, 2, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> mosaic(size_t(c.width) * c.height);
        // Each sample is (i × 7919 + row × 31) >> 3 wrapped to a byte, so values vary from pixel
        // to pixel and a misplaced one would show.
        for (size_t i = 0; i < mosaic.size(); ++i)
            mosaic[i] = uint8_t((i * 7919 + i / size_t(c.width) * 31) >> 3);
        for (const int threads : {1, 2}) {
            // The mosaic's own turn (code 4) is cleared before development and then turned back.
            for (const uint32_t mosaicTurn : {0u, ipOrientationTurnMosaic}) {
                const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " flags " +
                                         std::to_string(c.flags | mosaicTurn) + " on " + std::to_string(threads);
                // A new workspace for each run, shared by the turned development and the upright
                // one that follows.
                platform::Workers workers(threads);
                DevelopmentWorkspace workspace(workers);
                RecordingProcessor upright, turned;
                __QLSImageProcessOptions options = optionsWith(c.flags | mosaicTurn);
                // Gamma and contrast amounts are set in every case but act only where their flags
                // are present.
                options.gamma = 0.8;
                options.contrast = 60;
                ASSERT_EQ(imageProcess(mosaic.data(), int(mosaic.size()), c.width, c.height, &turned, options,
                                       &workspace),
                          1)
                    << what;
                // Upright: the orientation code that turns nothing, with the turned mosaic as input
                // when code 4 turned it.
                const bool mosaicTurned = mosaicTurn != 0;
                // Only the orientation bits change to the upright code. Colour, swap and binning
                // flags stay, so the two runs differ in nothing else.
                options.flags = (options.flags & ~ipOrientationMask) | kUpright;
                // Under code 4 the raw hook saw the mosaic already turned, height × width. That
                // recorded mosaic is the upright run's input, with its dimensions swapped.
                ASSERT_EQ(imageProcess(mosaicTurned ? turned.mosaic.data() : mosaic.data(), int(mosaic.size()),
                                       mosaicTurned ? c.height : c.width, mosaicTurned ? c.width : c.height,
                                       &upright, options, &workspace),
                          1)
                    << what;
                ASSERT_EQ(turned.width, upright.height) << what;
                ASSERT_EQ(turned.height, upright.width) << what;
                int wrong = 0;
                for (int y = 0; y < upright.height; ++y)
                    for (int x = 0; x < upright.width; ++x)
                        wrong += turned.at(upright.height - 1 - y, x) != upright.at(x, y);
                EXPECT_EQ(wrong, 0) << what;
            }
        }
    }
}

TEST(ImageProcess, OrientationCodes)
{
    // Distinct samples, so that a quarter turn shows where each one went.
    const std::vector<uint8_t> mosaic = {10, 200, 30, 220, 50, 60, 70, 80};
    RecordingProcessor upright;
    // The reference picture: the same mosaic developed with the code that turns nothing.
    ASSERT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &upright, optionsWith(kUpright)), 1);
    ASSERT_EQ(upright.width, 4);

    // These codes all develop upright, giving pixels identical to code 8.
    for (uint32_t code : {1u, 2u, 3u, 8u, 12u}) {
        RecordingProcessor processor;
        ASSERT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &processor, optionsWith(code)), 1) << code;
        EXPECT_EQ(processor.width, 4) << code;
        EXPECT_EQ(processor.pixels, upright.pixels) << code;
    }

    // Code 0: the finished 4 × 2 image arrives as 2 × 4, turned clockwise.
    RecordingProcessor turned;
    // The raw hook still receives the unturned 4 × 2 mosaic. Only the finished picture is turned:
    // 2 wide, 4 high, and 2 × 4 × 3 = 24 bytes.
    ASSERT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &turned, optionsWith(0)), 1);
    EXPECT_EQ(turned.rawWidth, 4);
    EXPECT_EQ(turned.rawHeight, 2);
    ASSERT_EQ(turned.width, 2);
    ASSERT_EQ(turned.height, 4);
    EXPECT_EQ(turned.size, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(turned.at(2 - 1 - y, x), upright.at(x, y)) << x << "," << y;

    // Code 4: the mosaic is turned counter-clockwise first, then the image back clockwise.
    RecordingProcessor mosaicFirst;
    ASSERT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &mosaicFirst, optionsWith(ipDefaultBits | 4)), 1);
    // Rows 10 200 30 220 and 50 60 70 80, turned counter-clockwise, become their columns read
    // right to left: 220 80, 30 70, 200 60, 10 50, two wide and four high.
    EXPECT_EQ(mosaicFirst.mosaic, (std::vector<uint8_t>{220, 80, 30, 70, 200, 60, 10, 50}));
    EXPECT_EQ(mosaicFirst.rawWidth, 2);
    EXPECT_EQ(mosaicFirst.rawHeight, 4);
    // The raw hook's options have the orientation bits cleared but every default bit kept, and the
    // picture comes back at 4 × 2.
    EXPECT_EQ(mosaicFirst.options.flags & 0xF, 0u);
    EXPECT_EQ(mosaicFirst.options.flags & ipDefaultBits, ipDefaultBits);
    EXPECT_EQ(mosaicFirst.width, 4);
    EXPECT_EQ(mosaicFirst.height, 2);

    for (uint32_t code : {5u, 6u, 7u, 9u, 13u, 15u}) {
        RecordingProcessor processor;
        // These codes are refused with -99 before the raw hook runs.
        EXPECT_EQ(imageProcess(mosaic.data(), 8, 4, 2, &processor, optionsWith(code)), -99) << code;
        EXPECT_EQ(processor.rawCalls, 0) << code;
    }
}

TEST(ImageProcess, SizesItCannotDevelopAreRefused)
{
    struct Case {
        const char* what;
        int width, height, size;
        uint32_t binning;
        int code;
    };
    // The 32768 × 32768 case passes the mosaic check (2^30 samples fit within 0x7FFFFFFF), but its
    // RGB picture at three bytes per pixel would exceed 2 GiB. The 6 × 8 case fails binning 4 on
    // its width, and the 8 × 12 case fails binning 8 on its height. A mosaic larger than needed is
    // accepted.
    const Case cases[] = {
        {"odd width", 5, 4, 20, 0, kImageProcessBadSize},
        {"odd height", 4, 3, 12, 0, kImageProcessBadSize},
        {"width 0", 0, 4, 16, 0, kImageProcessBadSize},
        {"negative height", 4, -4, 16, 0, kImageProcessBadSize},
        {"width not a multiple of 4", 6, 8, 48, ipBinning4, kImageProcessBadSize},
        {"height not a multiple of 8", 8, 12, 96, ipBinning8, kImageProcessBadSize},
        {"RGB image beyond 2 GiB", 32768, 32768, 0x7FFFFFFF, 0, kImageProcessBadSize},
        {"mosaic smaller than the image", 4, 4, 15, 0, kImageProcessShortMosaic},
        {"negative size", 4, 4, -1, 0, kImageProcessShortMosaic},
        {"multiple of the binning", 8, 8, 64, ipBinning8, 1},
        {"mosaic larger than the image", 4, 4, 20, 0, 1},
    };
    const std::vector<uint8_t> mosaic(96, 7);
    for (const Case& c : cases) {
        RecordingProcessor processor;
        // The sizes are refused before any byte is read, so the short buffer is never overrun.
        EXPECT_EQ(imageProcess(mosaic.data(), c.size, c.width, c.height, &processor,
                               optionsWith(kUpright | c.binning)),
                  c.code)
            << c.what;
        // Only accepted sizes reach the raw hook.
        EXPECT_EQ(processor.rawCalls, c.code == 1 ? 1 : 0) << c.what;
    }
    RecordingProcessor processor;
    // A null mosaic with a positive size is answered as a short mosaic.
    EXPECT_EQ(imageProcess(nullptr, 16, 4, 4, &processor, optionsWith(kUpright)), kImageProcessShortMosaic);
}

// A 128 × 194 mosaic whose four sampled cells (columns 0 and 64, rows 64 and 128) hold the
// given samples; everything else is 255, which the estimate must not see.
std::vector<uint8_t> sampledMosaic(const std::array<uint8_t, 4>& red, const std::array<uint8_t, 8>& green,
                                   const std::array<uint8_t, 4>& blue)
{
    // Each cell is one GRBG quad: green top-left, red top-right, blue bottom-left, green
    // bottom-right. Cells are filled row by row at (0, 64), (64, 64), (0, 128) and (64, 128),
    // indexing red and blue by cell and green by 2 × cell.
    constexpr int width = 128;
    std::vector<uint8_t> mosaic(width * 194, 255);
    int cell = 0;
    for (int y : {64, 128})
        for (int x : {0, 64}) {
            uint8_t* top = mosaic.data() + y * width + x;
            top[0] = green[2 * cell];
            top[1] = red[cell];
            top[width] = blue[cell];
            top[width + 1] = green[2 * cell + 1];
            ++cell;
        }
    return mosaic;
}

TEST(ImageProcess, AutomaticWhiteBalanceGains)
{
    // Counts start at 1: four cells give means sum / 5 for red and blue, sum / 9 for green.
    const std::array<uint8_t, 4> red50 = {62, 62, 63, 63};                        // 250 / 5
    const std::array<uint8_t, 8> green100 = {112, 112, 112, 112, 113, 113, 113, 113};  // 900 / 9
    const std::array<uint8_t, 4> blue25 = {31, 31, 31, 32};                       // 125 / 5
    const std::array<uint8_t, 4> red200 = {250, 250, 250, 250};                   // 1000 / 5
    const std::array<uint8_t, 4> blue100 = {125, 125, 125, 125};                  // 500 / 5
    const std::array<uint8_t, 4> zero = {0, 0, 0, 0};
    const std::array<uint8_t, 4> ten = {12, 12, 13, 13};                          // 50 / 5
    struct Case {
        const char* what;
        std::vector<uint8_t> mosaic;
        bool keepGains;
        std::array<int, 3> gains;
    };
    // Gains are fixed point, with 4096 as 1.0. The reference channel, here the one with the
    // largest mean, gets 4096, and each other channel gets reference / mean. With means 50, 100,
    // 25, red gets 2.0 = 8192 and blue 4.0 = 16384. Without ipKeepGains these gains are halved,
    // bringing the median 8192 to 4096. Means 200, 100, 100 give 4096, 8192, 8192. A mean of 10
    // would ask for 10.0, which is stopped at 16384.
    const Case cases[] = {
        {"green reference, kept", sampledMosaic(red50, green100, blue25), true, {8192, 4096, 16384}},
        {"green reference, median 8192", sampledMosaic(red50, green100, blue25), false, {4096, 2048, 8192}},
        {"red reference", sampledMosaic(red200, green100, blue100), true, {4096, 8192, 8192}},
        {"a mean of 0 keeps gain 1.0", sampledMosaic(zero, green100, blue25), true, {4096, 4096, 16384}},
        {"gains stop at 4.0", sampledMosaic(ten, green100, blue25), true, {16384, 4096, 16384}},
    };
    for (const Case& c : cases) {
        RecordingProcessor processor;
        // ipKeepGains decides whether the estimated gains are kept or scaled by the median.
        const uint32_t flags = kUpright | ipAutoWhiteBalance | (c.keepGains ? ipKeepGains : 0);
        ASSERT_EQ(imageProcess(c.mosaic.data(), 128 * 194, 128, 194, &processor, optionsWith(flags)), 1) << c.what;
        // Read from the options rgb received, so these are the gains handed on to the finished
        // picture.
        EXPECT_EQ(processor.options.gainR, c.gains[0]) << c.what;
        EXPECT_EQ(processor.options.gainG, c.gains[1]) << c.what;
        EXPECT_EQ(processor.options.gainB, c.gains[2]) << c.what;
    }

    // Below 64 samples either way nothing is estimated; the mosaic would otherwise need gains.
    for (auto [width, height] : {std::pair{62, 200}, std::pair{200, 62}}) {
        const std::vector<uint8_t> mosaic = uniformMosaic(width, height, 20, 200, 20);
        RecordingProcessor processor;
        ASSERT_EQ(imageProcess(mosaic.data(), width * height, width, height, &processor,
                               optionsWith(kUpright | ipAutoWhiteBalance)),
                  1);
        EXPECT_EQ(processor.options.gainR, 4096);
        EXPECT_EQ(processor.options.gainG, 4096);
        EXPECT_EQ(processor.options.gainB, 4096);
        // Pixel (1, 1) keeps the mosaic's own colours exactly, so no gain was applied.
        EXPECT_EQ(processor.at(1, 1), (Pixel{20, 200, 20}));
    }
}

TEST(ImageProcess, ColourStepsOnAUniformMosaic)
{
    struct Case {
        const char* what;
        uint32_t flags;
        void (*set)(__QLSImageProcessOptions&);
        Pixel expected;
    };
    const auto none = [](__QLSImageProcessOptions&) {};
    // Levels scale a channel by 1 + level / 1024: red +1024 doubles 50 to 100, and blue −512
    // halves 25 to 12.5, kept as 12.
    const auto levels = [](__QLSImageProcessOptions& o) { o.levelR = 1024, o.levelB = -512; };
    const auto gamma2 = [](__QLSImageProcessOptions& o) { o.gamma = 2.0; };
    const auto channelGamma = [](__QLSImageProcessOptions& o) { o.gammaG = 2.0, o.gammaB = 0.5; };
    // A common gamma set alongside channel gamma replaces it, so green 100 becomes 39 rather than
    // the value an exponent of 0.5 would give.
    const auto bothGammas = [](__QLSImageProcessOptions& o) { o.gammaG = 0.5, o.gamma = 2.0; };
    // Levels act first: red is doubled to 100, and gamma 2 then gives floor((100 / 255)^2 × 255) =
    // 39.
    const auto levelsAndGamma = [](__QLSImageProcessOptions& o) { o.levelR = 1024, o.gamma = 2.0; };
    // Raw gamma acts on the mosaic's red sites, so red 50 becomes 9 while green and blue, at
    // exponent 1, stay as they are.
    const auto rawGamma = [](__QLSImageProcessOptions& o) { o.rawGammaR = 2.0, o.rawGammaG = o.rawGammaB = 1.0; };
    // Each channel becomes L + F × (value − L). Red: 62.5 − 1.90087 × 12.5 ≈ 38.7 gives 38. Green:
    // 62.5 + 1.90087 × 37.5 ≈ 133.8 gives 133. Blue ≈ −8.8 is held at 0.
    const auto contrast80 = [](__QLSImageProcessOptions& o) { o.contrast = 80; };
    // Gamma 2: floor((50 / 255)^2 × 255) = 9, 100 -> 39, 25 -> 2; gamma 0.5: 25 -> 79.
    // Contrast 80: F = 259 × 335 / (255 × 179) ≈ 1.90087 around L = (100 + 25) / 2 = 62.5.
    const Case cases[] = {
        {"nothing", 0, none, {50, 100, 25}},
        {"channel levels", ipChannelLevels, levels, {100, 100, 12}},
        {"common gamma", ipGamma, gamma2, {9, 39, 2}},
        {"channel gamma", ipChannelGamma, channelGamma, {50, 39, 79}},
        {"common gamma overrides channel gamma", ipChannelGamma | ipGamma, bothGammas, {9, 39, 2}},
        {"levels before gamma", ipChannelLevels | ipGamma, levelsAndGamma, {39, 39, 2}},
        {"gamma on the mosaic", ipRawGamma, rawGamma, {9, 100, 25}},
        {"basic only ignores levels", ipBasicOnly | ipChannelLevels, levels, {50, 100, 25}},
        {"basic only keeps common gamma", ipBasicOnly | ipGamma, gamma2, {9, 39, 2}},
        {"red and blue swapped", ipSwapRB, none, {25, 100, 50}},
        {"contrast", ipContrast, contrast80, {38, 133, 0}},
        {"contrast amount without its flag", 0, contrast80, {50, 100, 25}},
    };
    // A uniform mosaic develops to one colour everywhere, edges included, so every pixel is
    // checked against the same expectation.
    const std::vector<uint8_t> mosaic = uniformMosaic(4, 4, 50, 100, 25);
    for (const Case& c : cases) {
        __QLSImageProcessOptions options = optionsWith(kUpright | c.flags);
        c.set(options);
        RecordingProcessor processor;
        ASSERT_EQ(imageProcess(mosaic.data(), 16, 4, 4, &processor, options), 1) << c.what;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(processor.at(x, y), c.expected) << c.what << " at " << x << "," << y;
    }
}

TEST(ImageProcess, ContrastKeepsGreys)
{
    const __QLSImageProcessOptions options = optionsWith(kUpright | ipContrast);
    DevelopmentWorkspace workspace(testing_support::twoWorkers());
    // The helper is driven directly: it is built over no mosaic at 2 × 2, and its options and
    // contrastOn are set by hand.
    ImageProcessHelper helper(nullptr, 0, 2, 2, nullptr, options, workspace);
    for (int contrast : {-255, -80, 80, 255}) {
        helper.options.contrast = contrast;
        helper.contrastOn = true;
        // Called again after each contrast change and before contrastPixel, so the new amount
        // takes effect.
        helper.prepareFinishing();
        // A grey's lightness equals its own value, so stretching around it changes nothing, at
        // either end of the range or between, for every amount tried.
        for (int grey : {0, 1, 77, 128, 254, 255}) {
            const int in[3] = {grey, grey, grey};
            unsigned char out[3];
            helper.contrastPixel(out, in);
            EXPECT_EQ(out[0], grey);
            EXPECT_EQ(out[1], grey);
            EXPECT_EQ(out[2], grey);
        }
        // A colour is stretched away from its lightness (or pulled to it), never left alone.
        const int colour[3] = {40, 120, 200};
        // For 40, 120, 200 the lightness is (40 + 200) / 2 = 120, so green stays at 120. Red and
        // blue move away from it for positive amounts and towards it for negative ones.
        unsigned char out[3];
        helper.contrastPixel(out, colour);
        EXPECT_EQ(out[1], 120) << contrast;
        EXPECT_EQ(out[0] < 40, contrast > 0) << contrast;
        EXPECT_EQ(out[2] > 200, contrast > 0) << contrast;
    }
}

// The hand-checked mosaic: G = 100 + x² + 8y, R = 180 + 2x + y², B = 10 + 2x + y².
const uint8_t kMosaic[8 * 8] = {
    100, 182, 104, 186, 116, 190, 136, 194,  //
    11,  109, 15,  117, 19,  133, 23,  157,  //
    116, 186, 120, 190, 132, 194, 152, 198,  //
    19,  125, 23,  133, 27,  149, 31,  173,  //
    132, 198, 136, 202, 148, 206, 168, 210,  //
    35,  141, 39,  149, 43,  165, 47,  189,  //
    148, 218, 152, 222, 164, 226, 184, 230,  //
    59,  157, 63,  165, 67,  181, 71,  205,  //
};

// Develops the 8 × 8 hand-checked mosaic upright with the given binning and no other flag.
RecordingProcessor develop(uint32_t binning)
{
    RecordingProcessor processor;
    EXPECT_EQ(imageProcess(kMosaic, 64, 8, 8, &processor, optionsWith(kUpright | binning)), 1);
    return processor;
}

TEST(ImageProcess, DemosaicAtFullResolution)
{
    const RecordingProcessor image = develop(0);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    struct Expected {
        int x, y;
        Pixel rgb;
    };
    // Each colour missing at a site is the truncated mean of the neighbours of that colour present
    // in the mosaic. For example, green at (1, 0) is 313 / 3 = 104.33, kept as 104.
    const Expected expected[] = {
        // Top-left cell: no neighbours to the left or above.
        {0, 0, {182, 100, 11}},  // R 182 alone, B 11 alone
        {1, 0, {182, 104, 13}},  // G (100 + 109 + 104) / 3, B (11 + 15) / 2
        {0, 1, {184, 108, 11}},  // R (182 + 186) / 2, G (109 + 100 + 116) / 3
        {1, 1, {184, 109, 13}},  // R (182 + 186) / 2, B (11 + 15) / 2
        // Inner cell at (2, 2): every neighbour present.
        {2, 2, {188, 120, 19}},  // R (190 + 186) / 2, B (23 + 15) / 2
        {3, 2, {190, 125, 21}},  // G (120 + 133 + 117 + 132) / 4, B (23 + 27 + 15 + 19) / 4
        {2, 3, {194, 128, 23}},  // R (190 + 186 + 202 + 198) / 4, G (133 + 120 + 136 + 125) / 4
        {3, 3, {196, 133, 25}},  // R (190 + 202) / 2, B (23 + 27) / 2
        // Bottom-right cell: no neighbours to the right or below.
        {6, 6, {228, 184, 59}},  // R (230 + 226) / 2, B (71 + 47) / 2
        {7, 6, {230, 192, 59}},  // G (184 + 205 + 189) / 3, B (71 + 47) / 2
        {6, 7, {228, 190, 71}},  // R (230 + 226) / 2, G (205 + 184 + 181) / 3
        {7, 7, {230, 205, 71}},  // R 230 alone, B 71 alone
    };
    for (const Expected& e : expected)
        EXPECT_EQ(image.at(e.x, e.y), e.rgb) << e.x << "," << e.y;
}

TEST(ImageProcess, DemosaicBinned)
{
    // One green site per block: R from right and left, B from below and above, where present.
    const std::vector<Pixel> binnedBy2 = {
        {182, 100, 11}, {184, 104, 15}, {188, 116, 19}, {192, 136, 23},  //
        {186, 116, 15}, {188, 120, 19}, {192, 132, 23}, {196, 152, 27},  //
        {198, 132, 27}, {200, 136, 31}, {204, 148, 35}, {208, 168, 39},  //
        {218, 148, 47}, {220, 152, 51}, {224, 164, 55}, {228, 184, 59},  //
    };
    // Binned-by-2 block (1, 0) has its green site at mosaic (2, 0): G is 104, R is (186 + 182) / 2
    // = 184, and B comes only from below, 15.
    const std::vector<Pixel> binnedBy4 = {{182, 100, 11}, {188, 116, 19}, {198, 132, 27}, {204, 148, 35}};
    // Binning 4 yields the binned-by-2 pixels (0, 0), (2, 0), (0, 2) and (2, 2), and binning 8
    // yields only the first.
    const std::vector<Pixel> binnedBy8 = {{182, 100, 11}};
    struct Case {
        uint32_t binning;
        int side;
        const std::vector<Pixel>& expected;
    };
    // side is 8 divided by the binning: 4, 2 and 1 pixels a side.
    for (const Case& c : {Case{ipBinning2, 4, binnedBy2}, Case{ipBinning4, 2, binnedBy4}, Case{ipBinning8, 1, binnedBy8}}) {
        const RecordingProcessor image = develop(c.binning);
        ASSERT_EQ(image.width, c.side);
        ASSERT_EQ(image.height, c.side);
        for (int i = 0; i < c.side * c.side; ++i)
            EXPECT_EQ(image.at(i % c.side, i / c.side), c.expected[i]) << "binning " << c.side << " pixel " << i;
    }
}

TEST(MosaicKernels, EachPatternNamesTheColourOfItsSites)
{
    // One 2 × 2 cell of 200s; levels R +1024 (×2, beyond 255 -> 255), G -512 (×0.5), B 0.
    const unsigned char cell[4] = {200, 200, 200, 200};
    struct Case {
        void (*kernel)(const unsigned char*, int, int, unsigned char*, int, int, int);
        std::array<int, 4> expected;  // sites (0,0), (1,0), (0,1), (1,1)
    };
    // The kernel takes source, width, height, destination and the red, green and blue levels. Each
    // site gets the level of the colour its pattern names there, so grbg gives G 100 at (0, 0), R
    // 255 at (1, 0), B 200 at (0, 1) and G 100 at (1, 1).
    const Case cases[] = {
        {wb_grbg, {100, 255, 200, 100}},
        {wb_gbrg, {100, 200, 255, 100}},
        {wb_bggr, {200, 100, 100, 255}},
        {wb_rggb, {255, 100, 100, 200}},
    };
    for (const Case& c : cases) {
        unsigned char out[4];
        c.kernel(cell, 2, 2, out, 1024, -512, 0);
        EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}), c.expected);
    }
    unsigned char out[4];
    wb_grbg(cell, 2, 2, out, -2048, 0, 0);  // a negative product gives 255 too
    EXPECT_EQ(out[1], 255);

    // The gamma forms: red exponent 2 lands on the red site of each pattern, in place.
    unsigned char samples[4] = {100, 100, 100, 100};
    // Source and destination are the same buffer, so the kernel works in place. The GBRG red site
    // is (0, 1), index 2, where 100 becomes floor((100 / 255)^2 × 255) = 39.
    wb_gbrg_gamma(samples, 2, 2, samples, 2.0, 1.0, 1.0);
    EXPECT_EQ((std::array<int, 4>{samples[0], samples[1], samples[2], samples[3]}), (std::array<int, 4>{100, 100, 39, 100}));
    // wb_gammacorrect applies one exponent to every site, whatever its colour.
    wb_gammacorrect(cell, 2, 2, out, 2.0);
    EXPECT_EQ(out[3], 156);  // floor((200 / 255)^2 × 255)
}

TEST(MosaicKernels, SafeDivAndGammaTables)
{
    // safeDiv returns its third argument when the divisor's magnitude is below 0.001, on either
    // sign. At exactly 0.001 it divides: 10 / 0.001 = 10000.
    EXPECT_EQ(safeDiv(10.0, 0.0009, 1.0), 1.0);
    EXPECT_EQ(safeDiv(10.0, -0.0009, 7.0), 7.0);
    EXPECT_EQ(safeDiv(10.0, 0.001, 1.0), 10000.0);
    uint8_t table[256];
    // Exponent 1.0 maps each of the 256 entries to itself; exponent 0.5 keeps both ends fixed and
    // lifts the middle.
    makeGammaTable(1.0, table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
    makeGammaTable(0.5, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[64], 127);  // floor(sqrt(64 / 255) × 255)
    EXPECT_EQ(table[255], 255);
}

} // namespace
