// The lαβ conversions: colours come back from a round trip, greys carry no chroma, and the
// channels limit instead of wrapping.
#include "colour/lab_colour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(LabColour, ColoursSurviveTheRoundTrip)
{
    const TRgbBytes colours[] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                 {0, 0, 255},   {10, 20, 30},    {200, 60, 40}, {128, 128, 128},
                                 {17, 250, 99}, {254, 1, 127}};
    for (const TRgbBytes& colour : colours) {
        const TLabColour lab = labFromRgb(colour.red, colour.green, colour.blue);
        const TRgbBytes back = labToRgb(lab.l, lab.alpha, lab.beta);
        SCOPED_TRACE(testing::Message() << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue));
        // Truncation may lose one step.
        EXPECT_LE(std::abs(back.red - colour.red), 1);
        EXPECT_LE(std::abs(back.green - colour.green), 1);
        EXPECT_LE(std::abs(back.blue - colour.blue), 1);
    }
}

TEST(LabColour, GreysHaveNoChromaAndBrightnessOrdersL)
{
    const TLabColour dark = labFromRgb(30, 30, 30), light = labFromRgb(220, 220, 220);
    EXPECT_LT(dark.l, light.l);
    for (const TLabColour& grey : {dark, light}) {
        EXPECT_NEAR(grey.alpha, 0, 2e-3);
        EXPECT_NEAR(grey.beta, 0, 2e-3);
    }
    // White: r = g = b = 1, so the cone sums are the rows' sums of coefficients.
    EXPECT_NEAR(labFromRgb(255, 255, 255).l, -9.538e-4, 1e-6);
}

TEST(LabColour, ChannelsAreLimitedToBytes)
{
    const TRgbBytes bright = labToRgb(3, 0, 0), dark = labToRgb(-8, 0, 0);
    EXPECT_EQ(bright.red, 255);
    EXPECT_EQ(bright.blue, 255);
    EXPECT_EQ(dark.red, 0);
    EXPECT_EQ(dark.green, 0);
}

// The memo answers labFromRgb's bits whether a colour is met first, again, or after another
// colour took its slot: every red and green with a few blues, in two passes of different orders.
TEST(LabColour, TheMemoAnswersTheComputedValuesBitForBit)
{
    TLabMemo memo;
    const auto expectSame = [&](int red, int green, int blue) {
        const TLabColour remembered = memo(uint8_t(red), uint8_t(green), uint8_t(blue));
        const TLabColour computed = labFromRgb(uint8_t(red), uint8_t(green), uint8_t(blue));
        if (std::memcmp(&remembered, &computed, sizeof computed) != 0)
            ADD_FAILURE() << red << "," << green << "," << blue;
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int blue : {0, 1, 127, 254, 255})
            for (int red = 0; red < 256; ++red)
                for (int green = 0; green < 256; ++green)
                    pass == 0 ? expectSame(red, green, blue) : expectSame(255 - green, red, blue);
}

} // namespace
