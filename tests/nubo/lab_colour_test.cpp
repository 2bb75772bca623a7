// The lαβ conversions: colours come back from a round trip, greys carry no chroma, and the
// channels limit instead of wrapping.
#include "colour/lab_colour.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
