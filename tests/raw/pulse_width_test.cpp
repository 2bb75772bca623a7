// Pulse width to reflectance: installing functions, the cubic's straight continuations, the
// fixed formula, validity flags and range limits.
#include "raw/pulse_width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Marks a gap among coefficients, and fills limits that continue nothing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// P(x) = (x-5)^3 - 3(x-5) + 10: extremes at 4 (P = 12) and 6 (P = 8).
constexpr double kCubic[4] = {1, -15, 72, -100};

// Every test starts and ends with no function in force and the initial range limits.
class PulseWidthTest : public testing::Test {
protected:
    // Runs both before and after each test, since the installed function and the range limits are
    // process-wide and would leak into the next test.
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        psPulseWidthResetParameters();
        RezAV90::MinimumRange(RezAV90::kInitialMinimumRange);
        RezAV90::MaximumRange(RezAV90::kInitialMaximumRange);
    }
};

TEST_F(PulseWidthTest, InstalledLinearFunctionGivesReflectanceAndIsReportedBack)
{
    // Coefficients run from the highest power down: P(x) = -0.002 x + 40.
    const double linear[2] = {-0.002, 40};
    psPulseWidthSetParameters(2, linear);
    // P(10000) = 20 at 10 m: sqrt(10 / 20).
    EXPECT_NEAR(psPulseWidthToUnit(10000, 100000), std::sqrt(0.5), 1e-12);
    // 0.7071 comes back as 708 thousandths.
    EXPECT_EQ(psPulseWidthToPerThousands(10000, 100000), 708u);

    int order = -1;
    double c[5] = {};
    // The getter reports the order and its coefficients; the unused slots up to five become NaN.
    ASSERT_TRUE(psPulseWidthGetParameters(order, c));
    EXPECT_EQ(order, 2);
    EXPECT_EQ(c[0], -0.002);
    EXPECT_EQ(c[1], 40);
    EXPECT_TRUE(std::isnan(c[2]) && std::isnan(c[3]) && std::isnan(c[4]));

    psPulseWidthResetParameters();
    // With nothing installed, the getter answers false and the order is 0.
    EXPECT_FALSE(psPulseWidthGetParameters(order, c));
    EXPECT_EQ(order, 0);
    // The fixed formula at pulse width 0 and 1 m.
    EXPECT_NEAR(psPulseWidthToUnit(0, 10000), 0.5008 / 68811.75, 1e-15);
}

TEST_F(PulseWidthTest, FunctionNeedsTwoLeadingNumbers)
{
    const double gap[3] = {3, kNaN, 5};
    // The NaN in second place makes the set call install nothing.
    psPulseWidthSetParameters(3, gap);
    int order = -1;
    double c[5] = {7, 7, 7, 7, 7};
    EXPECT_FALSE(psPulseWidthGetParameters(order, c));
    EXPECT_EQ(order, 0);
    EXPECT_EQ(c[0], 7);  // untouched
    // The fixed formula stays in use: sqrt(1 m) x e^0 x scale.
    EXPECT_NEAR(psPulseWidthToUnit(0, 10000), 7.2778268e-6, 1e-12);

    const double six[6] = {1, 2, 3, 4, 5, 6};
    // Order 7 with six numbers installs the first five as an order 5 function.
    psPulseWidthSetParameters(7, six);  // an order above 5 takes all five
    ASSERT_TRUE(psPulseWidthGetParameters(order, c));
    EXPECT_EQ(order, 5);
    EXPECT_EQ(c[4], 5);

    // Order 0 drops the order 5 function installed just before.
    psPulseWidthSetParameters(0, six);
    EXPECT_FALSE(psPulseWidthGetParameters(order, c));
}

TEST_F(PulseWidthTest, CubicLimitsAreItsExtremesAndPointsAFifteenthInwards)
{
    double limits[8];
    // The eight values in order: the two extremes, their values, the points a fifteenth of the way
    // inwards between them, and the cubic's values there, e.g. P(4 + 2/15) = (-13/15)^3 + 39/15 +
    // 10 = 11.9490.
    psPulseWidthCalcLimits(4, kCubic, limits);
    const double expected[8] = {4, 6, 12, 8, 4 + 2.0 / 15, 6 - 2.0 / 15, 11.949037037037, 8.050962962963};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(limits[i], expected[i], 1e-9) << "limit " << i;

    struct Case {
        const char* what;
        int count;
        double c[4];
        bool allNaN;  // else untouched
    };
    // x^3 + 3x rises everywhere and has no extremes, and a zero leading term is no real cubic;
    // both leave the output as it was, while a three-term function sets all eight values to NaN.
    const Case cases[] = {
        {"monotone cubic", 4, {1, 0, 3, 0}, false},
        {"zero leading term", 4, {0, 1, 2, 3}, false},
        {"quadratic", 3, {1, -2, 1, 0}, true},
    };
    for (const Case& tc : cases) {
        double out[8] = {99, 99, 99, 99, 99, 99, 99, 99};
        psPulseWidthCalcLimits(tc.count, tc.c, out);
        for (double v : out)
            EXPECT_TRUE(tc.allNaN ? std::isnan(v) : v == 99) << tc.what;
    }
}

TEST_F(PulseWidthTest, InstalledCubicIsContinuedByStraightLinesBeyondItsExtremes)
{
    // Reflectance is sqrt(d / P) with d in metres, 10000 being 1 m: P(5) = 10 gives sqrt(0.1) =
    // 0.3162.
    psPulseWidthSetParameters(4, kCubic);
    struct Case {
        unsigned pulseWidth;
        double reflectance;  // at 1 m
    };
    const Case cases[] = {
        {3, 0.2841847068},  // line through P(4) = 12 and P(4 + 2/15): 12.3822 (the cubic: 14)
        {5, 0.3162277660},  // the cubic itself: P(5) = 10
        {7, 0.3623146128},  // line through P(6) = 8 and P(6 - 2/15): 7.6178 (the cubic: 6)
    };
    for (const Case& tc : cases)
        EXPECT_NEAR(psPulseWidthToUnit(tc.pulseWidth, 10000), tc.reflectance, 1e-9) << tc.pulseWidth;

    // Installing another function drops the cubic's limits.
    const double quadratic[3] = {1, -15, 72};
    psPulseWidthSetParameters(3, quadratic);
    // P(3) = 9 - 45 + 72 = 36, the plain quadratic without any continuation.
    EXPECT_NEAR(psPulseWidthToUnit(3, 10000), std::sqrt(1.0 / 36), 1e-12);
}

TEST_F(PulseWidthTest, ConvertMarksValuesItCannotComputeWith1Point1)
{
    // With NaN limits, Convert takes the function as it is; its distance is in metres here.
    const double nanLimits[8] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    const double c[5] = {0, 0, 0, 0, 0.0001};
    const double big[2] = {0, 100};
    struct Case {
        const char* what;
        double d;
        int count;
        const double* c;
        double expected;
    };
    // P(50) = 0.0001 is treated like no coefficients and yields the 1.1 mark; with P = 100,
    // sqrt(125/100) = 1.118 is capped to 1.1, while sqrt(120/100) = 1.095 passes.
    const Case cases[] = {
        {"polynomial value 0.0001", 1, 5, c, 1.1},
        {"no coefficients", 1, 0, c, 1.1},
        {"result of 1.1 or more", 125, 2, big, 1.1},
        {"result just below 1.1", 120, 2, big, std::sqrt(1.2)},
    };
    for (const Case& tc : cases)
        EXPECT_DOUBLE_EQ(psPulseWidthConvert(50, tc.d, tc.count, tc.c, nanLimits), tc.expected) << tc.what;
    // Six coefficients give NaN, not the 1.1 mark.
    EXPECT_TRUE(std::isnan(psPulseWidthConvert(50, 1, 6, c, nanLimits)));
}

TEST_F(PulseWidthTest, PerThousandsStaysDefinedWhenTheFixedFormulaOverflows)
{
    // A pulse width of 4e9 sends the fixed formula beyond any unsigned value; the result saturates
    // at the maximum.
    EXPECT_EQ(psPulseWidthToPerThousands(4000000000u, 100000), std::numeric_limits<unsigned>::max());
    // A distance of 0 gives 0.
    EXPECT_EQ(psPulseWidthToPerThousands(0, 0), 0u);
}

TEST_F(PulseWidthTest, DataFlags)
{
    struct Case {
        unsigned pulseWidth;
        unsigned distance;
        unsigned minPulseWidth;
        uint32_t flags;
    };
    // With the initial limits in force, distances from 27000 to 3300000 pass; a pulse width below
    // the minimum is a low echo, while 3072 against a minimum of 3072 is not.
    const Case cases[] = {
        {0, 0x80000000, 0, psNoEcho},
        {5, 0x80000000, 0, psLowEcho},
        {0, 0x80000000, 3072, psNoEcho | psLowEcho},
        {0x7FFFFFFF, 0x80000000, 0, psLowEcho | psWrongPulse},
        {0x7FFFFFFF, 100000, 0xFFFFFFFF, psWrongPulse},  // a wrong pulse is not also a low one
        {0xFFFFFFFF, 100000, 0, psWrongPulse},
        {1000, 100000, 3072, psLowEcho},
        {3072, 100000, 3072, 0},
        {1000, 0x7FFFFFFF, 0, psInvalidDistance},
        {1000, 20000, 0, psDistShort},
        {1000, 26999, 0, psDistShort},
        {1000, 27000, 0, 0},
        {1000, 3300000, 0, 0},
        {1000, 3300001, 0, psDistLong},
        {1000, 3400000, 0, psDistLong},
    };
    for (const Case& tc : cases) {
        EXPECT_EQ(psGetDataFlags(tc.pulseWidth, tc.distance, tc.minPulseWidth), tc.flags)
            << tc.pulseWidth << " " << tc.distance << " " << tc.minPulseWidth;
        EXPECT_EQ(psIsValidData(tc.pulseWidth, tc.distance, tc.minPulseWidth), tc.flags == 0);
    }
    // A point with pulse width 5 gets the same flag as the table's second row.
    EXPECT_EQ(calcPointFlags(__QLSRawFilePoint{0x80000000, 5}, 0), psLowEcho);
    // Two more arguments replace the range limits for this call: 20000 is past a maximum of 15000,
    // yet it passes within 10000 to 25000.
    EXPECT_EQ(psGetDataFlags(1000, 20000, 0, 10000, 15000), psDistLong);
    EXPECT_TRUE(psIsValidData(1000, 20000, 0, 10000, 25000));
}

TEST_F(PulseWidthTest, RangeLimitsAreProcessWideAndNeverNegative)
{
    RezAV90::MinimumRange(10000);
    RezAV90::MaximumRange(15000);
    EXPECT_EQ(psGetDataFlags(1000, 20000, 0), psDistLong);
    EXPECT_EQ(psGetDataFlags(1000, 9999, 0), psDistShort);

    // Negative limits are stored as 0; with a maximum of 0, even distance 1 is too long.
    RezAV90::MinimumRange(-5);
    RezAV90::MaximumRange(-1);
    EXPECT_EQ(RezAV90::MinimumRange(), 0);
    EXPECT_EQ(RezAV90::MaximumRange(), 0);
    EXPECT_EQ(psGetDataFlags(1000, 1, 0), psDistLong);
}

TEST_F(PulseWidthTest, ToUnitIfValidRejectsWrongPulsesAndFlaggedMeasures)
{
    struct Case {
        unsigned pulseWidth;
        unsigned distance;
        bool valid;
    };
    // At 10 m, 3999 is refused where 4000 passes, so ToUnitIfValid holds to a minimum between
    // them; refused measures give -1.
    const Case cases[] = {
        {4000, 100000, true},       {3999, 100000, false}, {0x7FFFFFFF, 100000, false},
        {4000, 20000, false},       {4000, 0x80000000, false},
    };
    for (const Case& tc : cases) {
        const double expected = tc.valid ? psPulseWidthToUnit(tc.pulseWidth, tc.distance) : -1.0;
        EXPECT_EQ(psPulseWidthToUnitIfValid(tc.pulseWidth, tc.distance), expected) << tc.pulseWidth;
    }
}

// The looked-up reflectance is psPulseWidthToUnit's double to the last bit, for the fixed formula
// and installed functions (the cubic's continuations and values too small to use included),
// below and above the looked-up pulse widths; an empty one only computes.
TEST_F(PulseWidthTest, LookedUpUnitsAreTheComputedOnesBitForBit)
{
    // P = 0.5 x - 2000 is negative below 4000, so small pulse widths test values too small to use.
    const double linear[2] = {0.5, -2000};
    const double bigCubic[4] = {1e-9, -1e-4, 3, 10};
    const struct {
        const char* name;
        int order;
        const double* coefficients;
    } functions[] = {{"fixed formula", 0, nullptr}, {"cubic", 4, kCubic}, {"linear", 2, linear},
                     {"wide cubic", 4, bigCubic}};
    const unsigned pulseWidths[] = {0, 1, 3, 5, 7, 3071, 4000, 40000, 65535, 65536, 70000, 0x7FFFFFFE};
    const unsigned distances[] = {0, 1, 9999, 10000, 123456, 4000000, 0xFFFFFFFE};
    for (const auto& function : functions) {
        SCOPED_TRACE(function.name);
        if (function.order == 0)
            psPulseWidthResetParameters();
        else
            psPulseWidthSetParameters(function.order, function.coefficients);
        // Built for the function in force right now, so it is built again after each install.
        const PulseWidthUnits units = PulseWidthUnits::ofFunctionInForce();
        const PulseWidthUnits empty;
        for (unsigned pulseWidth : pulseWidths) {
            for (unsigned distance : distances) {
                const double computed = psPulseWidthToUnit(pulseWidth, distance);
                // Compared with memcmp, so NaN results count as equal when their bits are, which
                // EXPECT_EQ on doubles would never do.
                for (const double found : {units(pulseWidth, distance), empty(pulseWidth, distance)}) {
                    EXPECT_TRUE(std::memcmp(&found, &computed, sizeof found) == 0)
                        << pulseWidth << " " << distance << ": " << found << " vs " << computed;
                }
            }
        }
    }
}

TEST(PulseWidthPolynomial, PowersAndSums)
{
    const double c[3] = {1, 2, 3};
    // Highest power first: 1*2^2 + 2*2 + 3 = 11; no coefficients give 0.
    EXPECT_EQ(calcValueFromPolynomial(2, 3, c), 11);
    EXPECT_EQ(calcValueFromPolynomial(2, 0, c), 0);
    EXPECT_EQ(ipow(2, 10), 1024);
    EXPECT_EQ(ipow(2, 0), 1);
    // A negative exponent gives 1.
    EXPECT_EQ(ipow(2, -3), 1);
}

TEST(PulseWidthOverride, StartsUnusedWithoutCoefficients)
{
    const QrlPWFnCoeffsOverrideInfo info;
    EXPECT_FALSE(info.use);
    EXPECT_EQ(info.order, 0);
    for (double c : info.coefficients)
        EXPECT_TRUE(std::isnan(c));
}

} // namespace
