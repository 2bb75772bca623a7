// The final passes on hand-made samples: per-picture statistics weighted by each point's sample
// count, and the transfer onto a reference picture with its limit and centre weighting.
#include "colour/colour_blending.h"

#include "colour/lab_colour.h"
#include "station/picture_set.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct Pictures {
    explicit Pictures(int count) : statistics(count), list(count)
    {
        for (int i = 0; i < count; ++i)
            list[i] = {100, 100, statistics[i].data()};
    }
    std::vector<std::array<double, kPictureStatisticCount>> statistics;
    std::vector<TSampledPicture> list;
};

TPictureSample sample(uint32_t point, int px, int py, TRgbBytes colour)
{
    return {point, static_cast<uint32_t>(py * 100 + px), colour.blue, colour.green, colour.red};
}

TEST(ColourStatistics, WeighEachSampleByItsPointsCount)
{
    const TRgbBytes a{200, 60, 40}, b{30, 90, 160};
    TColourSamples samples(3, 3);
    samples.Add(0, sample(0, 1, 1, a));
    samples.Add(0, sample(2, 1, 1, b));
    samples.Add(1, sample(0, 5, 5, b));
    Pictures pictures(3);
    std::fill(pictures.statistics[2].begin(), pictures.statistics[2].end(), 7.0);

    colourComputeStatistics(testing_support::twoWorkers(), samples, pictures.list);

    const TLabColour labA = labFromRgb(a.red, a.green, a.blue), labB = labFromRgb(b.red, b.green, b.blue);
    const double* first = pictures.statistics[0].data();
    EXPECT_DOUBLE_EQ(first[kTotalWeight], 1.5);
    const double meanL = (0.5 * labA.l + 1.0 * labB.l) / 1.5;
    const double betaA = labA.beta, betaB = labB.beta;
    const double meanSquareBeta = (0.5 * betaA * betaA + betaB * betaB) / 1.5;
    const double meanBeta = (0.5 * labA.beta + labB.beta) / 1.5;
    EXPECT_NEAR(first[kMeanL], meanL, 1e-12);
    EXPECT_NEAR(first[kMeanSquareBeta], meanSquareBeta, 1e-12);
    EXPECT_NEAR(first[kVarianceBeta], meanSquareBeta - meanBeta * meanBeta, 1e-12);

    const double* second = pictures.statistics[1].data();
    EXPECT_DOUBLE_EQ(second[kTotalWeight], 0.5);
    EXPECT_NEAR(second[kMeanAlpha], labB.alpha, 1e-7);
    EXPECT_NEAR(second[kVarianceAlpha], 0, 1e-12);
    // A picture without samples is cleared, not divided.
    for (double value : pictures.statistics[2])
        EXPECT_EQ(value, 0.0);
}

TEST(ColourAveraging, TruncatedMeansOfTheSamples)
{
    TColourSamples samples(3, 2);
    samples.Add(0, sample(1, 0, 0, {10, 20, 30}));
    samples.Add(1, sample(1, 0, 0, {20, 40, 61}));
    samples.Add(1, sample(2, 0, 0, {1, 2, 3}));
    TColouredGrid out(1, 3);

    colourAverageSamples(testing_support::twoWorkers(), samples, out);

    EXPECT_FALSE(out.colours[0].coloured);
    const TPointColour& mixed = out.colours[1];
    EXPECT_TRUE(mixed.coloured);
    EXPECT_EQ(mixed.red, 15);
    EXPECT_EQ(mixed.green, 30);
    EXPECT_EQ(mixed.blue, 45);
    EXPECT_EQ(out.colours[2].red, 1);
    EXPECT_EQ(out.colours[2].blue, 3);
}

// Picture 2 is the reference. Point 0 is seen near the centre of picture 0 and in the corner
// of picture 1, point 1 only in picture 1, point 2 only in the reference.
TEST(ColourEqualisation, MovesSamplesOntoTheReferenceWithCentreWeights)
{
    const TRgbBytes seen{120, 80, 60};
    const TLabColour lab = labFromRgb(seen.red, seen.green, seen.blue);
    TColourSamples samples(3, 3);
    samples.Add(0, sample(0, 50, 50, seen));
    samples.Add(1, sample(0, 0, 0, seen));
    samples.Add(1, sample(1, 10, 10, seen));
    samples.Add(2, sample(2, 50, 50, seen));
    Pictures pictures(3);
    const double referenceMean[3] = {-1.0, 0.05, 0.01};
    for (int channel = 0; channel < 3; ++channel) {
        const float value = channel == 0 ? lab.l : channel == 1 ? lab.alpha : lab.beta;
        // Picture 0 sees the colour above its mean and is moved to the upper limit; picture 1
        // below its mean with a variance twice the reference's.
        pictures.statistics[0][kMeanL + channel] = value - 0.5;
        pictures.statistics[0][kVarianceL + channel] = 1.0;
        pictures.statistics[1][kMeanL + channel] = value + 0.5;
        pictures.statistics[1][kVarianceL + channel] = 20.0;
        pictures.statistics[2][kMeanL + channel] = referenceMean[channel];
        pictures.statistics[2][kVarianceL + channel] = 10.0;
    }
    TColouredGrid out(1, 3);

    colourEqualiseSamples(testing_support::twoWorkers(), samples, pictures.list, 2, out);

    const auto expect = [&](const TPointColour& colour, const TRgbBytes& wanted) {
        EXPECT_TRUE(colour.coloured);
        EXPECT_EQ(colour.red, wanted.red);
        EXPECT_EQ(colour.green, wanted.green);
        EXPECT_EQ(colour.blue, wanted.blue);
    };
    // Weights 0.5 / 0.001 at the centre and 0.5 / 0.501 in the corner; t = 5 limited to 1 in
    // picture 0, t = -0.5 * 10 / 20 in picture 1.
    const double centre = 0.5 / 0.001, corner = 0.5 / 0.501;
    const double blend = (centre - 0.25 * corner) / (centre + corner);
    {
        SCOPED_TRACE("two samples");
        expect(out.colours[0], labToRgb(referenceMean[0] + blend, referenceMean[1] + blend, referenceMean[2] + blend));
    }
    {
        SCOPED_TRACE("one sample of another picture");
        expect(out.colours[1], labToRgb(referenceMean[0] - 0.25, referenceMean[1] - 0.25, referenceMean[2] - 0.25));
    }
    {
        SCOPED_TRACE("one sample of the reference");
        expect(out.colours[2], labToRgb(lab.l, lab.alpha, lab.beta));
    }
}

} // namespace
