// Range noise of the synthetic scanner: the normal draws are the same numbers everywhere, and
// each measure moves along its own ray by an error of the asked standard deviation.
#include "tools/q4sim/lib/random.h"
#include "tools/q4sim/lib/scan_model.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace q4sim;

namespace {

TEST(Random, NormalDrawsAreTheSameNumbersOnEveryMachineAndStandardNormal)
{
    // Worked out apart from this code, with the generator and the transform written again
    // in another language.
    Random fixed(20261214);
    for (double expected : {0.2508610151427736, 1.4434280338836007, 0.548770748704291, -1.649906128385906})
        EXPECT_NEAR(fixed.normal(), expected, 1e-14);

    Random random(7);
    const int n = 200000;
    double sum = 0, squares = 0;
    int beyondTwo = 0;
    for (int i = 0; i < n; ++i) {
        const double x = random.normal();
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        squares += x * x;
        beyondTwo += std::fabs(x) > 2;
    }
    const double mean = sum / n, deviation = std::sqrt(squares / n - mean * mean);
    EXPECT_NEAR(mean, 0, 0.01);  // four standard errors
    EXPECT_NEAR(deviation, 1, 0.01);
    // A normal tail, not a uniform or a triangle with the same spread: 4.55 % beyond two.
    EXPECT_NEAR(beyondTwo / double(n), 0.0455, 0.002);
}

TEST(ScanModel, RangeNoiseMovesEachPointAlongItsRayWithTheAskedSpread)
{
    ScanSettings clean;
    clean.columns = 200;
    clean.pointsPerColumn = 100;
    clean.pose.heading = 0.7;
    ScanSettings noisy = clean;
    noisy.rangeNoise = 0.005;
    const ScanModel withoutNoise(clean), withNoise(noisy);
    ASSERT_EQ(withNoise.error(), nullptr);

    int n = 0;
    double sum = 0, squares = 0;
    int offRay = 0;
    for (int32_t c = 0; c < clean.columns; ++c)
        for (int32_t j = 0; j < clean.pointsPerColumn; ++j) {
            const ExpectedMeasure a = withoutNoise.measure(c, j), b = withNoise.measure(c, j);
            ASSERT_EQ(a.surface, b.surface);
            if (a.flags != 0 || b.flags != 0)
                continue;
            // The rays start within 3 cm of the instrument frame's origin, so the point's own
            // direction is the ray's to 0.03 / distance radians.
            const double distance = length(a.point);
            const Vec3 along = a.point * (1 / distance), moved = b.point - a.point;
            const double error = dot(moved, along);
            offRay += length(moved - along * error) > std::fabs(error) * 0.03 / distance + 1e-6;
            sum += error;
            squares += error * error;
            ++n;
        }
    ASSERT_GT(n, 19000);
    const double mean = sum / n, deviation = std::sqrt(squares / n - mean * mean);
    EXPECT_NEAR(mean, 0, 1.5e-4);         // four standard errors of 5 mm over 20 000 measures
    EXPECT_NEAR(deviation, 0.005, 1.5e-4);  // beyond five standard errors of the spread
    EXPECT_EQ(offRay, 0);

    noisy.rangeNoise = -0.001;
    EXPECT_STREQ(ScanModel(noisy).error(), "the range noise must be 0 to 1000 millimetres");
}

} // namespace
