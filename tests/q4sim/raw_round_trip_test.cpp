// The synthetic scanner against the raw scan reader: every measure written comes back where the
// scene put it, with its reflectance, or flagged the way it was spoiled.
#include "raw/raw_file_reader.h"
#include "core/qls_memory_stream.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <vector>

using namespace q4sim;

namespace {

// Keeps what the reader hands out for each measure and the pass it gives each column.
class CollectingReader : public QLSRawFileReader {
public:
    using QLSRawFileReader::QLSRawFileReader;

    // Reflectance is NaN for flagged measures, because it is only converted when flags are 0.
    struct Measure {
        uint32_t flags;
        __QLSRawFilePoint raw;
        __QLSConvertedPoint converted;
        double reflectance;
    };

    bool OnDescriptorRead(const __QLSRawFileDescriptor& d, const __QLSRawAdvInfo& passes) override
    {
        // Kept for DescriptorFieldsComeBackAsWritten and for the pass count check.
        descriptor = d;
        advInfo = passes;
        return false;
    }
    bool OnColumnRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader&,
                      int passIndex, const __QLSRawFilePoint*) override
    {
        // One entry is added per column in reading order, so the index is the column.
        passIndexes.push_back(passIndex);
        return false;
    }
    bool OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t flags,
                   const __QLSRawFilePoint& point, const __QLSConvertedPoint& converted) override
    {
        measures.push_back({flags, point, converted, flags == 0 ? convertPulseWidthToReflectance(point) : NAN});
        return false;
    }

    __QLSRawFileDescriptor descriptor{};
    __QLSRawAdvInfo advInfo{};
    std::vector<int> passIndexes;
    std::vector<Measure> measures;
};

// If adjust is nullptr, the settings keep their defaults apart from version, mode and passes.
struct Case {
    const char* what;
    uint32_t version;
    int32_t mode;
    int32_t passes;
    void (*adjust)(ScanSettings&);
};

// Where passes is 0 the case gives no count of its own; the checks compare with model.passes(),
// not with the case's value.
const Case kCases[] = {
    {"version 1, one pass", 1, 1, 0, nullptr},
    {"version 4, two passes of mode 5, 100 instrument bytes", 4, 5, 0,
     [](ScanSettings& s) { s.instrument.dataSize = 100; }},
    {"version 5, mode 4, zero offset mark", 5, 4, 0,
     [](ScanSettings& s) { s.instrument.verticalZeroOffset = kRawVerticalZeroOffsetMark, s.verticalStart = 80000; }},
    {"version 8, four passes, tilted", 8, 6, 4,
     [](ScanSettings& s) { s.pose.tilted = true, s.pose.aboutX = 0.03, s.pose.aboutY = -0.02; }},
    {"version 9, two passes, linear function", 9, 4, 2,
     [](ScanSettings& s) {
         s.instrument.pulseWidthOrder = 2;
         s.instrument.pulseWidthCoefficients = {-0.0078, 512, 0, 0, 0};
     }},
    {"version 13, four passes with their own offsets, failures", 13, 7, 4,
     [](ScanSettings& s) {
         s.instrument.passVerticalStartOffset = {3, -8, 12, 5};
         s.invalid = {0.04, 0.04, 0.04, 0.04, 0.04, 0.04};
     }},
    {"version 14, mode 6 with the captured angle, tilted, failures", 14, 6, 4,
     [](ScanSettings& s) {
         s.pose.tilted = true, s.pose.aboutY = 0.05;
         s.invalid = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02};
     }},
    {"version 14, mode 5, zero offset and cubic function", 14, 5, 2,
     [](ScanSettings& s) {
         s.instrument.verticalZeroOffset = -7000;
         s.instrument.pulseWidthOrder = 4;
         s.instrument.pulseWidthCoefficients = {-2e-12, 2.4e-7, -0.0158, 530, 0};
     }},
    {"version 14, wide span from near the zenith", 14, 0, 1,
     [](ScanSettings& s) { s.verticalStart = 20000, s.verticalSpan = 150000; }},
};

// Lets gtest report each parameter by its description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RawRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RawRoundTrip, PointsLieOnTheSurfacesTheyWereCastAt)
{
    const Case& c = GetParam();
    ScanSettings settings;
    settings.version = c.version;
    settings.mode = c.mode;
    settings.passes = c.passes;
    settings.columns = 40;
    settings.pointsPerColumn = 50;
    settings.seed = 77;
    // The base is 40 columns of 50 points with a fixed seed, so failure draws repeat from run to
    // run.
    if (c.adjust)
        c.adjust(settings);
    ScanModel model(settings);
    ASSERT_EQ(model.error(), nullptr) << model.error();

    QLSMemoryStream stream;
    ASSERT_EQ(writeRawScan(model, stream), kWritten);
    // The written size must equal what rawScanSize predicts from the settings alone.
    ASSERT_EQ(stream.GetSize(), rawScanSize(settings));
    ASSERT_EQ(stream.SetPosition(0), 0);
    CollectingReader reader(testing_support::twoWorkers(), &stream);
    // The equalization pass finds the lowest vertical start, which tells the passes apart.
    reader.SetFlags(QLSRawFileReader::rfEqualize);
    ASSERT_EQ(reader.Read(false), 0);

    // Measures arrive column by column, so measure (column, point) sits at column *
    // pointsPerColumn + point.
    ASSERT_EQ(reader.measures.size(), size_t(settings.columns) * settings.pointsPerColumn);
    EXPECT_EQ(int32_t(reader.advInfo.passes), model.passes());
    ASSERT_EQ(reader.passIndexes.size(), size_t(settings.columns));
    // Version 1 reports pass 0 throughout. Later versions cycle through the passes, so with 4
    // passes column 6 is pass 2.
    for (int32_t column = 0; column < settings.columns; ++column)
        EXPECT_EQ(reader.passIndexes[column], c.version == 1 ? 0 : column % model.passes()) << column;

    // A written distance is within half its 0.1 mm step of the true one.
    const double quantisation = 0.05e-3 + 1e-9;
    std::set<Defect> defectsSeen;
    int valid = 0;
    for (int32_t column = 0; column < settings.columns; ++column)
        for (int32_t point = 0; point < settings.pointsPerColumn; ++point) {
            const ExpectedMeasure e = model.measure(column, point);
            const CollectingReader::Measure& m = reader.measures[size_t(column) * settings.pointsPerColumn + point];
            SCOPED_TRACE(testing::Message() << column << "/" << point);
            // Raw distance and pulse width must be written and read back unchanged, before any
            // conversion.
            ASSERT_EQ(m.raw.distance, e.raw.distance);
            ASSERT_EQ(m.raw.pulseWidth, e.raw.pulseWidth);
            ASSERT_EQ(m.flags, e.flags);
            defectsSeen.insert(e.defect);
            // A flagged measure gets no converted point; its x is NaN.
            if (m.flags != 0) {
                EXPECT_TRUE(std::isnan(m.converted.x));
                continue;
            }
            ++valid;
            // The converted point is in the instrument frame, so the pose carries it into the room
            // to compare with the scene's hit.
            const Vec3 inRoom = settings.pose.toRoom({m.converted.x, m.converted.y, m.converted.z});
            ASSERT_LE(length(inRoom - e.roomHit), quantisation);
            ASSERT_TRUE(settings.scene.liesOn(e.surface, inRoom, quantisation));
            EXPECT_NEAR(m.reflectance, e.reflectance, 1e-12);
            // The reader's conversion matches the model's to 1e-12, while the scene's own
            // reflectance is only met to 0.003.
            EXPECT_NEAR(m.reflectance, settings.scene.reflectance(e.surface), 0.003);
        }
    // Without failure shares every measure is valid. With them, all six failures plus sound
    // measures (seven defects) must occur.
    if (settings.invalid.total() == 0) {
        EXPECT_EQ(valid, settings.columns * settings.pointsPerColumn);
    } else {
        EXPECT_EQ(defectsSeen.size(), 7u);  // every failure and sound measures
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RawRoundTrip, testing::ValuesIn(kCases));

TEST(RawRoundTrip, DescriptorFieldsComeBackAsWritten)
{
    ScanSettings settings;
    settings.columns = 8;
    settings.pointsPerColumn = 10;
    settings.gps = {true, 47.25, 8.5, 412.5};
    settings.serialNumber = "Q205PS312345";
    ScanModel model(settings);
    QLSMemoryStream stream;
    ASSERT_EQ(writeRawScan(model, stream), kWritten);
    stream.SetPosition(0);
    CollectingReader reader(testing_support::twoWorkers(), &stream);
    ASSERT_EQ(reader.Read(false), 0);
    const __QLSRawFileDescriptor& d = reader.descriptor;
    // The defaults being checked are mode 6, a vertical range of 45000 to 135000 and 360000 for
    // the second horizontal angle.
    EXPECT_EQ(d.scanMode, 6);
    EXPECT_EQ(d.columnCount, 8);
    EXPECT_EQ(d.pointsPerColumn, 10);
    EXPECT_EQ(d.verticalStartAngle, 45000);
    EXPECT_EQ(d.verticalEndAngle, 135000);
    EXPECT_EQ(d.horizontalSecondAngle, 360000);
    // GPS degrees are stored multiplied by 3600e9, so 47.25 becomes 1.701e14. Altitude in metres
    // is multiplied by 1e6, so 412.5 becomes 412500000.
    EXPECT_DOUBLE_EQ(d.gpsFirst, 47.25 * 3600e9);
    EXPECT_DOUBLE_EQ(d.gpsSecond, 8.5 * 3600e9);
    EXPECT_DOUBLE_EQ(d.gpsAltitude, 412.5e6);
    EXPECT_STREQ(d.serialNumber, "Q205PS312345");
    // Only the first five characters of the firmware field are compared.
    EXPECT_EQ(std::string(d.scanFirmware, 5), "2.4.1");
    EXPECT_EQ(d.horizontalColumns, 16000);
}

} // namespace
