// Tests of the raw scan text export: lines byte for byte against the C formats, one line per
// valid measure, the reader settings the conversion passes on, and the file form's refusals.
#include "raw/raw_text_export.h"

#include "core/qls_file_stream.h"
#include "raw_scan_bytes.h"
#include "support/printed_fixed.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace raw_test;
using Converted = QLSRawFileReader::__QLSConvertedPoint;

namespace {

// Keeps the lines instead of writing them.
class LineCatcher : public QLSRawFileToAscii {
public:
    // The catcher is given only the worker pool and no source stream, so the tests drive OnMeasure
    // by hand and never run a read.
    LineCatcher() : QLSRawFileToAscii(testing_support::twoWorkers()) {}
    // Copies exactly length bytes of each line the export hands over, rather than reading up to a
    // terminator, and returns true for every line.
    bool OnString(const char* text, int length) override
    {
        lines.emplace_back(text, size_t(length));
        return true;
    }
    // The line of one measure, or "" when none was made.
    std::string lineOf(uint32_t lineFlags, const Converted& converted, uint32_t validity = 0)
    {
        // The flags are set before every call so one catcher serves all three line formats in
        // turn, and clearing the lines makes lines[0] belong to this measure alone.
        SetFlags(lineFlags);
        lines.clear();
        // The descriptor, column header and raw point are passed empty: only the validity flags
        // and the converted values decide the line.
        OnMeasure({}, {}, validity, {}, converted);
        // A measure with nonzero validity, such as psNoEcho below, makes no line, so the empty
        // string stands for "no line".
        return lines.empty() ? "" : lines[0];
    }
    std::vector<std::string> lines;
};

// Builds the expected line: three coordinates with six decimals, then the floored integer
// intensity, or no intensity when only coordinates are asked for, or the intensity with six
// decimals; every line ends in CR LF.
std::string printed(uint32_t lineFlags, const Converted& p)
{
    using testing_support::printedFixed;
    std::string text = printedFixed(p.x, 6) + "," + printedFixed(p.y, 6) + "," + printedFixed(p.z, 6);
    // This flag is tested first, so when both flags are set the integer intensity is written
    // rather than dropped.
    if (lineFlags & kRawAscIntegerIntensity)
        text += "," + std::to_string(long(std::floor(p.intensity)));
    else if (!(lineFlags & kRawAscCoordinatesOnly))
        text += "," + printedFixed(p.intensity, 6);
    return text + "\r\n";
}

TEST(RawTextExportTest, LinesOfAKnownPoint)
{
    LineCatcher catcher;
    // The fields are x, y, z and intensity; 0.5 prints as "0.500000" as a decimal and as "0" once
    // floored.
    const Converted point = {1, -2.5, 0.25, 0.5};
    EXPECT_EQ(catcher.lineOf(kRawAscCoordinatesOnly, point), "1.000000,-2.500000,0.250000\r\n");
    EXPECT_EQ(catcher.lineOf(0, point), "1.000000,-2.500000,0.250000,0.500000\r\n");
    EXPECT_EQ(catcher.lineOf(kRawAscIntegerIntensity, point), "1.000000,-2.500000,0.250000,0\r\n");
    // 30000.99 is floored to 30000, not rounded to 30001.
    EXPECT_EQ(catcher.lineOf(kRawAscIntegerIntensity, {1, 2, 3, 30000.99}), "1.000000,2.000000,3.000000,30000\r\n");
    EXPECT_EQ(catcher.lineOf(0, point, psNoEcho), "");
}

// The lines are built without printf; every value must still print as "%0.6f" prints it,
// rounding of exact halves, negative zero, huge and non-finite values included.
TEST(RawTextExportTest, LinesMatchTheCFormatsByteForByte)
{
    // The fixed values cover ties of the sixth decimal (0.0000005, 2.5), a negative zero, integer
    // parts too long for six decimals (1e300), the smallest subnormal, and infinities and NaN of
    // both signs.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {-0.0,      0.0,       0.0000005, -0.0000005, 0.0000015,        0.0000025,
                                  1.0000005, 0.1234565, 2.5,       -999.9999995, 1e15 + 0.5,     123456789.123456789,
                                  1e300,     -1e300,    5e-324,    inf,        -inf,             nan,
                                  -nan,      4294967295.0};
    // A fixed seed makes every run check the same values, so a failing index can be reproduced.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> plausible(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(plausible(random));
        // Rounding to multiples of 1/2e6, that is 5e-7, puts many values on or next to a tie of
        // the sixth decimal, such as 0.0000015.
        values.push_back(std::round(plausible(random) * 2e6) / 2e6);  // many exact halves of the last digit
        // Random 64-bit patterns read as doubles reach every exponent, subnormals, infinities and
        // NaN payloads that the range above never gives.
        const uint64_t bits = random();
        double anything;
        std::memcpy(&anything, &bits, sizeof anything);
        values.push_back(anything);
    }
    LineCatcher catcher;
    for (size_t i = 0; i < values.size(); ++i) {
        // Each point takes four consecutive values and wraps at the end, so every value is tried
        // as x, y, z and intensity.
        const Converted point = {values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()],
                                 values[(i + 3) % values.size()]};
        // The assertion stops at the first mismatch, and the streamed index names the point that
        // failed.
        ASSERT_EQ(catcher.lineOf(0, point), printed(0, point)) << i;
        ASSERT_EQ(catcher.lineOf(kRawAscCoordinatesOnly, point), printed(kRawAscCoordinatesOnly, point)) << i;
    }
    // "%li" of intensities the readers produce: raw pulse widths and scaled values.
    for (double intensity : {0.0, 0.999, 1.0, 254.5, 255.0, 65534.9999, 4294967295.0}) {
        const Converted point = {1, 2, 3, intensity};
        EXPECT_EQ(catcher.lineOf(kRawAscIntegerIntensity, point), printed(kRawAscIntegerIntensity, point));
    }
}

// Collects the converted valid measures of a read, to check the export against.
class MeasureCollector : public QLSRawFileReader {
public:
    using QLSRawFileReader::QLSRawFileReader;
    // Only measures with zero flags are kept, the ones the export turns into lines; returning true
    // lets the read go on.
    bool OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t flags,
                   const __QLSRawFilePoint&, const Converted& converted) override
    {
        if (flags == 0)
            measures.push_back(converted);
        return true;
    }
    std::vector<Converted> measures;
};

// A version 14 scan of two columns with valid and invalid measures and an instrument function.
TestScan exportScan()
{
    TestScan scan;
    scan.version = 14;
    // Order 2 with two coefficients gives the scan its own instrument function, which the override
    // in the export test replaces.
    scan.pulseWidthOrder = 2;
    scan.coefficients[0] = -0.002;
    scan.coefficients[1] = 90;
    TestColumn column;
    column.verticalStart = 45000;
    // Each column has two ranged points, one without a distance and one invalid, so a column gives
    // two valid measures.
    column.points = {{100000, 20000}, {kRawDistanceNone, 0}, {250000, 26000}, {kRawDistanceInvalid, 100}};
    scan.columns = {column, column};
    scan.columns[1].horizontalAngle = 30000000;
    // The second column is turned horizontally and its missing point gets a distance, which gives
    // 2 + 3 = 5 valid measures in all, the count the export test asserts.
    scan.columns[1].points[1] = {40000, 35000};
    return scan;
}

// Runs the stream form of the conversion with gamma 2.2 and vertical correction 0.5, hands back
// its result code through result, and returns every byte written.
std::string exportOf(const std::string& bytes, uint32_t flags, QrlPWFnCoeffsOverrideInfo* override, int& result)
{
    const auto source = memoryStreamOf(bytes);
    QLSMemoryStream destination;
    result = convertRawFileToAscFile(testing_support::twoWorkers(), source.get(), &destination, flags, 2.2, nullptr, 0.5, override);
    std::string text(size_t(destination.GetSize()), '\0');
    // The destination is read back from its start so that the whole written text is returned.
    destination.SetPosition(0);
    destination.Read(text.data(), int64_t(text.size()));
    return text;
}

// The conversion sets flags, gamma 1 / 2.2, the vertical correction and the override; a reader
// given the same settings directly must see the very values the lines hold.
TEST(RawTextExportTest, ExportWritesOneLinePerValidMeasureWithTheReadersValues)
{
    QrlPWFnCoeffsOverrideInfo override;
    override.use = true;
    override.order = 2;
    override.coefficients[0] = -0.001;
    override.coefficients[1] = 60;
    const std::string bytes = rawScanBytes(exportScan());
    // Three flag sets, each run with no override and with the override, make six conversions.
    for (uint32_t flags : {0x20000088u, 0x88u, 0x80000011u}) {
        for (QrlPWFnCoeffsOverrideInfo* chosen : {static_cast<QrlPWFnCoeffsOverrideInfo*>(nullptr), &override}) {
            SCOPED_TRACE(testing::Message() << std::hex << flags << (chosen ? " with override" : ""));
            int result = -1;
            const std::string text = exportOf(bytes, flags, chosen, result);
            ASSERT_EQ(result, 0);

            const auto source = memoryStreamOf(bytes);
            MeasureCollector reference(testing_support::twoWorkers(), source.get());
            reference.SetFlags(flags);
            // The conversion is given 2.2 but the reader is set to its reciprocal, about 0.4545,
            // the exponent the conversion hands on.
            reference.gammaExponent = 1 / 2.2;
            reference.verticalAngleCorrection = 0.5;
            if (chosen != nullptr)
                reference.pulseWidthOverride = *chosen;
            ASSERT_EQ(reference.Read(false), 0);
            ASSERT_EQ(reference.measures.size(), 5u);
            std::string expected;
            for (const Converted& measure : reference.measures)
                expected += printed(flags, measure);
            // The whole text is compared, so the order, count and line endings of the lines must
            // all match.
            EXPECT_EQ(text, expected);
        }
    }
}

TEST(RawTextExportTest, FileFormRefusesAMissingSourceAndAnExistingDestination)
{
    testing_support::TempDir folder;
    const std::string source = folder.file("scan.q4r");
    const std::string destination = folder.file("scan.txt");
    // The scan bytes are written in binary mode so that they reach the file unchanged.
    std::ofstream(source, std::ios::binary) << rawScanBytes(exportScan());

    // A path that was never written gives kRawAscSourceNotOpened.
    EXPECT_EQ(convertRawFileToAscFile(testing_support::twoWorkers(), folder.file("none.q4r").c_str(), destination.c_str(), 0x88, 2.2, nullptr, 0.5,
                                      nullptr),
              kRawAscSourceNotOpened);
    ASSERT_EQ(convertRawFileToAscFile(testing_support::twoWorkers(), source.c_str(), destination.c_str(), 0x88, 2.2, nullptr, 0.5, nullptr), 0);
    std::stringstream written;
    written << std::ifstream(destination, std::ios::binary).rdbuf();
    int result = -1;
    // The file form must write the same bytes as the stream form given equal settings.
    EXPECT_EQ(written.str(), exportOf(rawScanBytes(exportScan()), 0x88, nullptr, result));

    // A second conversion to the now existing file is refused, and the check below shows the
    // earlier file's content was left as it was.
    EXPECT_EQ(convertRawFileToAscFile(testing_support::twoWorkers(), source.c_str(), destination.c_str(), 0x88, 2.2, nullptr, 0.5, nullptr),
              kRawAscDestinationNotCreated);
    std::stringstream kept;
    kept << std::ifstream(destination, std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), written.str());
}

} // namespace
