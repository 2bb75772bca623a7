// The forward model of the synthetic scanner on its own: what it stores in column headers,
// how it inverts the vertical start corrections, the tilt it reports and the failures it draws.
#include "tools/q4sim/lib/scan_model.h"

#include "geometry/matrices.h"
#include "geometry/vectors.h"
#include "raw/pulse_width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using namespace q4sim;

namespace {

// 40 columns of 50 points give 2000 measures. The version and mode are chosen by each test.
ScanSettings smallScan(uint32_t version, int32_t mode)
{
    ScanSettings settings;
    settings.version = version;
    settings.mode = mode;
    settings.columns = 40;
    settings.pointsPerColumn = 50;
    return settings;
}

TEST(ScanModel, HorizontalAnglesAreEncoderCountsBeforeVersion9AndMicrodegreesFrom9)
{
    // 40 single-pass columns over a full turn: column 10 looks at 90 degrees.
    ScanSettings settings = smallScan(8, 2);
    ScanModel counts(settings);
    ASSERT_EQ(counts.error(), nullptr);
    // Before version 9 a turn is 32000 counts, counted the other way: 90 degrees is 32000 - 8000 =
    // 24000.
    EXPECT_EQ(counts.columnHeader(0).horizontalAngle, 0u);
    EXPECT_EQ(counts.columnHeader(10).horizontalAngle, 24000u);  // counted the other way round
    EXPECT_EQ(counts.columnHeader(30).horizontalAngle, 8000u);
    settings.version = 9;
    ScanModel micro(settings);
    // From version 9 angles are in microdegrees. Column 39 of 40 is 39 * 9 = 351 degrees.
    EXPECT_EQ(micro.columnHeader(10).horizontalAngle, 90000000u);
    EXPECT_EQ(micro.columnHeader(39).horizontalAngle, 351000000u);
}

TEST(ScanModel, VerticalStartsAreStoredSoThatTheReadersCorrectionGivesThemBack)
{
    // The model stores whatever value the reader's correction turns into the asked start.
    struct Case {
        uint32_t version;
        int32_t zeroOffset;
        int32_t start;
        uint32_t stored;  // of the first pass
    } cases[] = {
        {5, 1000, 45000, 45000},    // below 65000 nothing is added
        {5, 1000, 80000, 78000},    // twice the offset is added on reading
        {5, kRawVerticalZeroOffsetMark, 80000, 120000},  // the mark stands for -20000
        {6, 1000, 80000, 80000},    // later versions store the angle itself
        {2, 1000, 80000, 80000},    // no instrument block: the offset read is 0
    };
    for (const Case& c : cases) {
        ScanSettings settings = smallScan(c.version, 1);
        settings.instrument.verticalZeroOffset = c.zeroOffset;
        settings.verticalStart = c.start;
        ScanModel model(settings);
        ASSERT_EQ(model.error(), nullptr) << c.version;
        // In version 5, with offset 1000 and start 80000, the stored value is 80000 - 2 * 1000 =
        // 78000. With the mark, standing for -20000, it is 80000 + 40000 = 120000.
        EXPECT_EQ(model.columnHeader(0).verticalStart, c.stored) << c.version << " " << c.start;
    }
    // 70000 can be neither stored as is (the reader adds 20000) nor 20000 lower (nothing added).
    ScanSettings impossible = smallScan(5, 1);
    impossible.instrument.verticalZeroOffset = 10000;
    impossible.verticalStart = 70000;
    EXPECT_NE(ScanModel(impossible).error(), nullptr);
}

TEST(ScanModel, PassesFollowEachOtherAtTheirVerticalStepsAndShareAGridColumn)
{
    // Mode 6 in version 13 gives 4 passes. Pass k starts 23 * k above 45000, and column c belongs
    // to pass c % 4.
    ScanSettings settings = smallScan(13, 6);
    ScanModel model(settings);
    ASSERT_EQ(model.passes(), 4);
    for (int32_t column = 0; column < 8; ++column)
        EXPECT_EQ(model.columnHeader(column).verticalStart, 45000u + 23 * (column % 4)) << column;
    settings.passes = 2;
    settings.mode = 2;
    // With mode 2 and 2 passes the second pass starts at 45045, and the descriptor reports
    // vertical resolution 2.
    EXPECT_EQ(ScanModel(settings).columnHeader(1).verticalStart, 45045u);
    EXPECT_EQ(ScanModel(settings).descriptor().verticalResolution, 2);
}

TEST(ScanModel, TiltReadingsRebuildThePoseTiltAsTheGridConversionAveragesThem)
{
    for (uint32_t version : {8u, 9u, 14u}) {
        ScanSettings settings = smallScan(version, 2);
        settings.pose.tilted = true;
        settings.pose.aboutX = 0.02;
        settings.pose.aboutY = -0.015;
        ScanModel model(settings);
        // The level vector's y component is sin(aboutX), which checks the pose's own convention
        // first.
        const Vec3 level = settings.pose.levelVector();
        EXPECT_NEAR(level.y, std::sin(0.02), 1e-15);
        for (int32_t column : {0, 7, 23}) {
            const __QLSRawFileColumnHeader h = model.columnHeader(column);
            // Tilt components are fixed point with 2^29 = 536870912 per unit.
            QLSVector3D v(h.tiltX / 536870912.0, h.tiltY / 536870912.0, h.tiltZ / 536870912.0);
            // Before version 14 the reading is taken in the turned head's frame. Rotating it about
            // X by the column's horizontal angle (counts over -32000 of a turn, or microdegrees)
            // brings it back to the level frame.
            if (version < 14) {
                const double angle = version < 9 ? h.horizontalAngle * std::numbers::pi * 2 / -32000.0
                                                 : h.horizontalAngle * std::numbers::pi / 180000000;
                v = v * QLSMatrix3D::RotationX(angle);
            }
            EXPECT_NEAR(v.x, level.x, 1e-8) << version;
            EXPECT_NEAR(v.y, level.y, 1e-8) << version;
            EXPECT_NEAR(v.z, level.z, 1e-8) << version;
        }
    }
    ScanModel level(smallScan(14, 2));
    // An untilted version 14 pose marks tiltX with kRawTiltNone instead of writing a vector.
    EXPECT_EQ(level.columnHeader(0).tiltX, kRawTiltNone);
}

TEST(ScanModel, FailedMeasuresComeInTheirSharesWithTheirMarks)
{
    // Each of the six failure kinds gets 5%, leaving about 70% of the measures sound.
    ScanSettings settings = smallScan(13, 1);
    settings.invalid = {0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    ScanModel model(settings);
    ASSERT_EQ(model.error(), nullptr);
    std::map<Defect, int> counts;
    for (int32_t c = 0; c < settings.columns; ++c)
        for (int32_t j = 0; j < settings.pointsPerColumn; ++j) {
            const ExpectedMeasure m = model.measure(c, j);
            ++counts[m.defect];
            // The flags are recomputed from the raw pulse width and distance with the instrument's
            // range limits. They must match the model's, and the point is NaN exactly when the
            // measure is flagged.
            const uint32_t flags = psGetDataFlags(m.raw.pulseWidth, m.raw.distance, 0, settings.instrument.minimumRange,
                                                  settings.instrument.maximumRange);
            EXPECT_EQ(flags, m.flags) << c << "/" << j;
            EXPECT_EQ(std::isnan(m.point.x), m.flags != 0);
        }
    // 2000 measures, 5% each: 100 expected, 60 to 140 is beyond four standard deviations.
    for (Defect d : {Defect::noEcho, Defect::weakEcho, Defect::invalidDistance, Defect::wrongPulse, Defect::tooShort,
                     Defect::tooLong})
        EXPECT_TRUE(counts[d] > 60 && counts[d] < 140) << int(d) << ": " << counts[d];
    // About 1400 sound measures are expected from 2000 * 0.7.
    EXPECT_GT(counts[Defect::none], 1300);
}

TEST(ScanModel, SettingsThatCannotBeWrittenAreRefusedWithAReason)
{
    // Each case makes one change to smallScan(14, 1), which is itself accepted at the end.
    struct Case {
        const char* what;
        void (*change)(ScanSettings&);
    } cases[] = {
        {"version 15", [](ScanSettings& s) { s.version = 15; }},
        {"mode 8", [](ScanSettings& s) { s.mode = 8; }},
        {"three passes", [](ScanSettings& s) { s.passes = 3; }},
        {"passes against the mode before version 7", [](ScanSettings& s) { s.version = 6, s.mode = 1, s.passes = 2; }},
        {"columns not a multiple of the passes", [](ScanSettings& s) { s.passes = 4, s.columns = 42; }},
        {"1001 points", [](ScanSettings& s) { s.pointsPerColumn = 1001; }},
        {"another span before version 14", [](ScanSettings& s) { s.version = 13, s.verticalSpan = 80000; }},
        {"a span through the zenith in version 14", [](ScanSettings& s) { s.verticalStart = 500, s.verticalSpan = 1000; }},
        {"shares above 1", [](ScanSettings& s) { s.invalid.noEcho = 0.7, s.invalid.tooLong = 0.4; }},
        {"a short correction table", [](ScanSettings& s) { s.instrument.distanceCorrection.resize(10); }},
        {"the scanner in a pillar", [](ScanSettings& s) { s.pose.position = s.scene.obstacles[0].min + Vec3{0.1, 0.1, 1}; }},
        {"a serial of 16 characters", [](ScanSettings& s) { s.serialNumber = "Q410PS3000001234"; }},
        {"a rising and falling function", [](ScanSettings& s) { s.instrument.pulseWidthCoefficients = {0, 0, 0, 0, 0}; }},
        {"too-short measures without a minimum range", [](ScanSettings& s) { s.instrument.minimumRange = 0, s.invalid.tooShort = 0.1; }},
    };
    for (const Case& c : cases) {
        ScanSettings settings = smallScan(14, 1);
        c.change(settings);
        EXPECT_NE(ScanModel(settings).error(), nullptr) << c.what;
    }
    // The pass count the columns must be a multiple of is named, as the mode or option gave it.
    for (const int passes : {2, 4}) {
        ScanSettings settings = smallScan(14, 1);
        settings.passes = passes;
        // 37 columns are a multiple of neither 2 nor 4, and the error must name the count, as in
        // "pass count, 4".
        settings.columns = 4 * 9 + 1;
        const char* error = ScanModel(settings).error();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find("pass count, " + std::to_string(passes)), std::string::npos) << error;
    }
    EXPECT_EQ(ScanModel(smallScan(14, 1)).error(), nullptr);
}

} // namespace
