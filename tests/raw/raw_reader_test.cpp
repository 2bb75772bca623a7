// Tests of the raw scan reader on hand-built scans: callback order, every refusal, skipped
// columns, reverse order, cancellation, intensities, equalization, preview, the captured
// horizontal angle and the process-wide pulse-width state around a read.
#include "raw/raw_file_reader.h"

#include "raw_scan_bytes.h"
#include "support/failing_stream.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace raw_test;
using Phase = QLSRawFileReader::__QLSReadingPhase;
using Converted = QLSRawFileReader::__QLSConvertedPoint;

namespace {

constexpr TestPoint kValid10m = {100000, 20000};
constexpr TestPoint kNoEcho = {kRawDistanceNone, 0};
constexpr TestPoint kValid20m = {200000, 30000};

// Two columns of three points, the middle one without an echo.
TestScan smallScan()
{
    TestScan scan;
    TestColumn column;
    column.verticalStart = 45000;
    column.points = {kValid10m, kNoEcho, kValid20m};
    scan.columns = {column, column};
    scan.columns[1].horizontalAngle = 1000000;
    return scan;
}

// Writes every callback of the reader into a trace and keeps what it was handed.
class RecordingReader : public QLSRawFileReader {
public:
    using QLSRawFileReader::QLSRawFileReader;

    bool OnDescriptorRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&) override
    {
        return note("descriptor");
    }
    bool OnInstrumentRead(const __QLSRawFileInstrument&) override { return note("instrument"); }
    bool OnColumnHeaderRead(const __QLSRawFileColumnHeader& header) override
    {
        return note("header " + std::to_string(header.horizontalAngle));
    }
    bool OnColumnRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader& header,
                      int passIndex, const __QLSRawFilePoint*) override
    {
        headers.push_back(header);
        return note("column pass " + std::to_string(passIndex));
    }
    bool OnColumnRead2(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader&, int,
                       const __QLSRawFilePoint*, const Converted*) override
    {
        return note("converted");
    }
    bool OnPointRead(uint32_t flags, const __QLSRawFilePoint&) override
    {
        return note("point " + std::to_string(flags));
    }
    bool OnPhaseChanging(Phase from, Phase to) override
    {
        return note("phase " + std::to_string(from) + ">" + std::to_string(to));
    }
    bool OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t flags,
                   const __QLSRawFilePoint&, const Converted& converted) override
    {
        if (flags == 0)
            measures.push_back(converted);
        return note("measure");
    }
    bool OnReadEnd(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&) override { return note("end"); }

    std::vector<std::string>* trace = nullptr;
    std::vector<__QLSRawFileColumnHeader> headers;
    std::vector<Converted> measures;  // valid ones

private:
    bool note(const std::string& line)
    {
        if (trace != nullptr)
            trace->push_back(line);
        return true;
    }
};

class RecordingObserver : public QLSRawFileReaderObserver {
public:
    explicit RecordingObserver(std::vector<std::string>* trace = nullptr) : trace_(trace) {}

    void FileInfo(const __QLSRawFileInfo& info) override
    {
        note(std::string("info ") + info.serialNumber + " " + std::to_string(info.columnCount) + "x" +
             std::to_string(info.pointsPerColumn));
    }
    bool Progress(Phase phase, int current, int total) override
    {
        note("progress " + std::to_string(phase) + " " + std::to_string(current) + "/" + std::to_string(total));
        return ++progressCalls != cancelAtCall;
    }
    void UsingPulseWidthParameters(int order, const double*) override { note("pw " + std::to_string(order)); }
    void EqualizationDone(double low, double high, double lowScaled, double highScaled) override
    {
        equalization = {low, high, lowScaled, highScaled};
        note("equalized");
    }

    int cancelAtCall = 0;  // the 1-based Progress call that answers false; 0: none
    int progressCalls = 0;
    std::vector<double> equalization;

private:
    void note(const std::string& line)
    {
        if (trace_ != nullptr)
            trace_->push_back(line);
    }
    std::vector<std::string>* trace_;
};

// The process-wide pulse-width state starts each test without a function and with the initial limits.
class RawReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        psPulseWidthResetParameters();
        RezAV90::MinimumRange(RezAV90::kInitialMinimumRange);
        RezAV90::MaximumRange(RezAV90::kInitialMaximumRange);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(RawReaderTest, HeaderOnlyReadStopsAfterTheInstrumentBlock)
{
    TestScan scan = smallScan();
    const auto stream = memoryStreamOf(rawScanBytes(scan));
    std::vector<std::string> trace;
    RecordingObserver observer(&trace);
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.trace = &trace;
    reader.observer = &observer;
    reader.SetFlags(QLSRawFileReader::rfClearGps);

    EXPECT_EQ(reader.Read(true), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"progress 0 0/2", "pw 0", "phase 0>1", "descriptor", "instrument"}));
    EXPECT_EQ(reader.GetVersion(), 13u);
    EXPECT_EQ(reader.GetPhase(), QLSRawFileReader::rpHeader);
    EXPECT_EQ(stream->GetPosition(), int64_t(kV13FirstColumn));
    __QLSRawFileDescriptor descriptor;
    EXPECT_FALSE(reader.GetDescriptor(descriptor));  // answered false while the phase is rpHeader
    EXPECT_STREQ(descriptor.serialNumber, "Q410PS300123");
    EXPECT_EQ(descriptor.columnCount, 2);
    EXPECT_EQ(descriptor.pointsPerColumn, 3);
    EXPECT_EQ(descriptor.gpsFirst, 0.0);
    EXPECT_EQ(descriptor.gpsAltitude, 0.0);
    __QLSRawFileInstrument instrument;
    reader.GetInstrument(instrument);
    EXPECT_EQ(instrument.maximumRange, 5000000);
    EXPECT_EQ(RezAV90::MaximumRange(), RezAV90::kInitialMaximumRange);
}

TEST_F(RawReaderTest, FullReadCallsBackInItsFixedOrder)
{
    const auto stream = memoryStreamOf(rawScanBytes(smallScan()));
    std::vector<std::string> trace;
    RecordingObserver observer(&trace);
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.trace = &trace;
    reader.observer = &observer;

    ASSERT_EQ(reader.Read(false), 0);
    const std::vector<std::string> column = {"column pass 0", "phase 3>7", "point 0", "measure", "point 1", "measure",
                                             "point 0", "measure", "converted", "phase 7>4"};
    std::vector<std::string> expected = {"progress 0 0/2", "pw 0", "phase 0>1", "descriptor", "instrument",
                                         "info Q410PS300123 2x3", "progress 1 0/2", "phase 1>3", "progress 3 0/2",
                                         "header 0"};
    expected.insert(expected.end(), column.begin(), column.end());
    expected.insert(expected.end(), {"progress 4 1/2", "phase 4>3", "progress 3 1/2", "header 1000000"});
    expected.insert(expected.end(), column.begin(), column.end());
    expected.insert(expected.end(), {"progress 4 2/2", "end", "phase 4>0", "progress 0 2/2"});
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(reader.GetPhase(), QLSRawFileReader::rpIdle);
    EXPECT_EQ(reader.measures.size(), 4u);
}

struct FailureCase {
    const char* what;
    uint32_t version;
    size_t cutAt;  // bytes kept; 0 keeps all
    void (*corrupt)(TestScan&);
    uint32_t flags;
    int expected;
    std::string reason = "";  // the reader's words for a range it could not read; empty for none
};

void keep(TestScan&) {}

std::string beyondEnd(const std::string& what, size_t offset, size_t length, size_t size)
{
    return what + " ends beyond the file (offset " + std::to_string(offset) + ", length " + std::to_string(length) +
           ", file size " + std::to_string(size) + ")";
}

TEST_F(RawReaderTest, EachBrokenScanFailsWithItsCode)
{
    constexpr uint32_t eq = QLSRawFileReader::rfEqualize;
    constexpr size_t points = kV13FirstColumn + 48;
    constexpr size_t record = 48 + 3 * 8;
    const std::string header0 = beyondEnd("the header of column 0", kV13FirstColumn, 48, kV13FirstColumn + 10);
    const std::string points0 = beyondEnd("column 0", points, 3 * 8, points + 5);
    const std::string v1header0 = beyondEnd("the header of column 0", 8 + 252, 44, 8 + 252 + 10);
    const FailureCase cases[] = {
        {"file header cut", 13, 5, keep, 0, kRawReadFileHeader,
         "the file header ends beyond the file (offset 0, length 8, file size 5)"},
        {"descriptor magic cut", 13, 10, keep, 0, kRawReadDescriptorMagic,
         beyondEnd("the descriptor's magic", 8, 4, 10)},
        {"scan mode cut", 13, kV13Descriptor + 6, keep, 0, kRawReadDescriptorField - 1,
         beyondEnd("the descriptor's field 1", kV13Descriptor + 4, 4, kV13Descriptor + 6)},
        {"points per column cut", 13, kV13Descriptor + 38, keep, 0, kRawReadDescriptorField - 9,
         beyondEnd("the descriptor's field 9", kV13Descriptor + 36, 4, kV13Descriptor + 38)},
        {"start time cut", 13, kV13Descriptor + 40, keep, 0, kRawReadDescriptorField - 10,
         beyondEnd("the descriptor's field 10", kV13Descriptor + 40, 8, kV13Descriptor + 40)},
        {"serial cut", 13, kV13Descriptor + 95, keep, 0, kRawReadDescriptorField - 18,
         beyondEnd("the descriptor's field 18", kV13Descriptor + 92, 16, kV13Descriptor + 95)},
        {"EDM firmware cut", 13, kV13Descriptor + 118, keep, 0, kRawReadDescriptorField - 20,
         beyondEnd("the descriptor's field 20", kV13Descriptor + 116, 8, kV13Descriptor + 118)},
        {"sixth reserved byte cut", 13, kV13Descriptor + 124 + 5, keep, 0, kRawReadDescriptorReserved - 6,
         beyondEnd("the descriptor's reserved byte 6", kV13Descriptor + 124 + 5, 1, kV13Descriptor + 124 + 5)},
        {"version 1 descriptor cut", 1, 8 + 100, keep, 0, kRawReadDescriptorBlock,
         beyondEnd("the descriptor", 8, 252, 8 + 100)},
        {"instrument header cut", 13, kV13Instrument + 3, keep, 0, kRawReadInstrumentHeader,
         beyondEnd("the instrument block's header", kV13Instrument, 16, kV13Instrument + 3)},
        {"instrument type 3", 13, 0, [](TestScan& s) { s.blockType = 3; }, 0, kRawReadInstrumentType},
        {"instrument data size 16129", 13, 0, [](TestScan& s) { s.dataSize = 16129; }, 0, kRawReadInstrumentSize},
        {"instrument data cut", 13, kV13Instrument + 100, keep, 0, kRawReadInstrumentData,
         beyondEnd("the instrument block", kV13Instrument + 16, kRawInstrumentDataSize, kV13Instrument + 100)},
        {"no points per column", 13, 0, [](TestScan& s) { s.pointsPerColumn = 0; }, 0, kRawReadPointsPerColumn},
        {"1001 points per column", 13, 0, [](TestScan& s) { s.pointsPerColumn = 1001; }, 0, kRawReadPointsPerColumn},
        {"negative column count", 13, 0, [](TestScan& s) { s.columnCount = -5; }, 0, kRawReadColumnCount},
        {"column header cut", 13, kV13FirstColumn + 10, keep, 0, kRawReadColumnHeader, header0},
        {"column header cut, equalizing", 13, kV13FirstColumn + 10, keep, eq, kRawReadEqualizationHeader, header0},
        {"version 1 column header cut", 1, 8 + 252 + 10, keep, 0, kRawReadColumnHeaderV1, v1header0},
        {"version 1 column header cut, equalizing", 1, 8 + 252 + 10, keep, eq, kRawReadEqualizationHeaderV1,
         v1header0},
        {"points cut", 13, points + 5, keep, 0, kRawReadColumnPoints, points0},
        {"points cut, equalizing", 13, points + 5, keep, eq, kRawReadEqualizationPoints, points0},
        {"second column's points cut", 13, points + record + 5, keep, 0, kRawReadColumnPoints,
         beyondEnd("column 1", points + record, 3 * 8, points + record + 5)},
        {"second column's points cut, reversed", 13, points + record + 5, keep, QLSRawFileReader::rfReverseColumns,
         kRawReadColumnPoints, beyondEnd("column 1", points + record, 3 * 8, points + record + 5)},
        {"more columns than stored", 13, 0, [](TestScan& s) { s.columnCount = 3; }, 0, kRawReadColumnHeader,
         beyondEnd("the header of column 2", kV13FirstColumn + 2 * record, 48, kV13FirstColumn + 2 * record)},
        {"span 80000 before version 14", 13, 0, [](TestScan& s) { s.columns[1].verticalSpan = 80000; }, 0,
         kRawReadVerticalSpan},
        {"span 80000, equalizing", 13, 0, [](TestScan& s) { s.columns[1].verticalSpan = 80000; }, eq,
         kRawReadVerticalSpan},
        {"span 80000 in version 14", 14, 0, [](TestScan& s) { s.columns[1].verticalSpan = 80000; }, 0, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestScan scan = smallScan();
        scan.version = c.version;
        c.corrupt(scan);
        std::string bytes = rawScanBytes(scan);
        if (c.cutAt != 0)
            bytes.resize(c.cutAt);
        const auto stream = memoryStreamOf(bytes);
        QLSRawFileReader reader(testing_support::twoWorkers(), stream.get());
        reader.SetFlags(c.flags);
        EXPECT_EQ(reader.Read(false), c.expected);
        EXPECT_EQ(reader.ReadFailure() ? reader.ReadFailure()->text() : "", c.reason);
    }
}

TEST_F(RawReaderTest, FailingStreamAndMissingStreamAreRefused)
{
    testing_support::FailingStream stream(0, rawScanBytes(smallScan()));
    stream.failReadsAfter(kV13Instrument + 16, testing_support::FailingStream::Failure::Error);
    QLSRawFileReader reader(testing_support::twoWorkers(), &stream);
    EXPECT_EQ(reader.Read(false), kRawReadInstrumentData);
    // The bytes are there, so the reason is the read, not the file's length.
    ASSERT_TRUE(reader.ReadFailure());
    EXPECT_EQ(reader.ReadFailure()->text(), "the instrument block could not be read (offset " +
                                                std::to_string(kV13Instrument + 16) + ", length " +
                                                std::to_string(kRawInstrumentDataSize) + ")");
    // A later read that succeeds leaves no reason behind.
    stream.heal();
    stream.SetPosition(0);
    EXPECT_EQ(reader.Read(false), 0);
    EXPECT_FALSE(reader.ReadFailure());

    QLSRawFileReader noStream(testing_support::twoWorkers(), nullptr);
    EXPECT_EQ(noStream.Read(false), kRawReadNoStream);
}

// A column whose header is not "QCOL" is passed over with its points, so the columns after it
// are still found, in file order and in reverse.
TEST_F(RawReaderTest, ColumnWithoutMagicIsPassedOverWhole)
{
    for (uint32_t flags : {0u, 0x100u, 0x8u}) {
        SCOPED_TRACE(flags);
        TestScan scan = smallScan();
        scan.columns.push_back(scan.columns[1]);
        scan.columns[1].magic = 0x4C4F4358;  // "XCOL"
        scan.columns[1].horizontalAngle = 777;
        scan.columns[2].horizontalAngle = 2000000;
        const auto stream = memoryStreamOf(rawScanBytes(scan));
        std::vector<std::string> trace;
        RecordingObserver observer(&trace);
        RecordingReader reader(testing_support::twoWorkers(), stream.get());
        reader.observer = &observer;
        reader.SetFlags(flags);

        ASSERT_EQ(reader.Read(false), 0);
        ASSERT_EQ(reader.headers.size(), 2u);
        const bool reversed = flags == 0x100;
        EXPECT_EQ(reader.headers[0].horizontalAngle, reversed ? 2000000u : 0u);
        EXPECT_EQ(reader.headers[1].horizontalAngle, reversed ? 0u : 2000000u);
        EXPECT_EQ(reader.measures.size(), 4u);
        // The skipped column (index 1) is announced but never reported done.
        const auto count = [&](const std::string& line) { return std::count(trace.begin(), trace.end(), line); };
        EXPECT_EQ(count("progress 3 1/3"), 1);
        EXPECT_EQ(count("progress 4 2/3"), 0);
        EXPECT_EQ(count("progress 4 3/3"), 1);
    }
}

TEST_F(RawReaderTest, ReverseOrderDeliversLastColumnFirstAndEndsAfterTheColumns)
{
    for (uint32_t version : {1u, 13u}) {
        SCOPED_TRACE(version);
        TestScan scan = smallScan();
        scan.version = version;
        scan.columns.push_back(scan.columns[1]);
        scan.columns[2].horizontalAngle = 2000000;
        const std::string bytes = rawScanBytes(scan);
        const auto stream = memoryStreamOf(bytes + "trailing bytes");
        RecordingReader reader(testing_support::twoWorkers(), stream.get());
        reader.SetFlags(QLSRawFileReader::rfReverseColumns);

        ASSERT_EQ(reader.Read(false), 0);
        ASSERT_EQ(reader.headers.size(), 3u);
        EXPECT_EQ(reader.headers[0].horizontalAngle, 2000000u);
        EXPECT_EQ(reader.headers[1].horizontalAngle, 1000000u);
        EXPECT_EQ(reader.headers[2].horizontalAngle, 0u);
        EXPECT_EQ(reader.headers[0].magic, kRawColumnMagic);  // set in memory for version 1
        EXPECT_EQ(stream->GetPosition(), int64_t(bytes.size()));
    }
}

TEST_F(RawReaderTest, ObserverRefusingItsFirstProgressStopsBeforeAnyCallback)
{
    const auto stream = memoryStreamOf(rawScanBytes(smallScan()));
    std::vector<std::string> trace;
    RecordingObserver observer(&trace);
    observer.cancelAtCall = 1;
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.trace = &trace;
    reader.observer = &observer;

    EXPECT_EQ(reader.Read(false), kRawReadCancelled);
    EXPECT_EQ(trace, std::vector<std::string>{"progress 0 0/2"});
}

TEST_F(RawReaderTest, PulseWidthIntensityIgnoresScalingAndEqualization)
{
    const auto stream = memoryStreamOf(rawScanBytes(smallScan()));
    std::vector<std::string> trace;
    RecordingObserver observer(&trace);
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.trace = &trace;
    reader.observer = &observer;
    reader.SetFlags(QLSRawFileReader::rfPulseWidthIntensity | QLSRawFileReader::rfScale255 |
                    QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma);
    reader.gammaExponent = 0.5;

    ASSERT_EQ(reader.Read(false), 0);
    ASSERT_EQ(reader.measures.size(), 4u);
    EXPECT_EQ(reader.measures[0].intensity, 20000.0);
    EXPECT_EQ(reader.measures[1].intensity, 30000.0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "phase 1>2"), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "equalized"), 0);
}

// With the function P = 1677.6704..., a measure at 4 m has reflectance r with r x 32767.5 = 1600
// exactly: the bottom of histogram bin 100. A measure at 4.04 m falls in the same bin.
TEST_F(RawReaderTest, EqualizationOverOneBinStretchesThatBin)
{
    TestScan scan;
    TestColumn column;
    column.verticalStart = 45000;
    column.points = {{40000, 5000}, {40400, 5000}, kNoEcho};
    scan.columns = {column};
    const auto stream = memoryStreamOf(rawScanBytes(scan));
    QLSMemoryStream log;
    RecordingObserver observer;
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.observer = &observer;
    reader.temperatureLog = &log;
    reader.pulseWidthOverride.use = true;
    reader.pulseWidthOverride.order = 2;
    reader.pulseWidthOverride.coefficients[0] = 0;
    reader.pulseWidthOverride.coefficients[1] = 1677.670400390625;
    reader.gammaExponent = 1 / 2.2;
    reader.SetFlags(0x188);  // the preview's: equalization, gamma, reverse order

    ASSERT_EQ(reader.Read(false), 0);
    const std::vector<double> range = {1600 / 32767.5, 1615 / 32767.5, 1600 / 32767.5, 1615 / 32767.5};
    EXPECT_EQ(observer.equalization, range);
    ASSERT_EQ(reader.measures.size(), 2u);
    EXPECT_EQ(reader.measures[0].intensity, 0.0);
    const double scaled = std::sqrt(4.04 / 1677.670400390625) * 32767.5;
    EXPECT_NEAR(reader.measures[1].intensity, std::pow((scaled - 1600) / 15, 1 / 2.2), 1e-12);

    std::string text(size_t(log.GetSize()), '\0');
    log.SetPosition(0);
    log.Read(text.data(), int64_t(text.size()));
    EXPECT_EQ(text, "Column #00000    EDM Temp: 23.5  TotPt:     3  NoEcho:     1  LowEcho:     0  "
                    "WrongPulse:     0  DistShort:     0  DistLong:     0\r\n");
}

// The fixed reflectance of 150 m at pulse width 10000 is 0.25; gamma and scaling act on it.
TEST_F(RawReaderTest, GammaAndScalingShapeTheReflectance)
{
    constexpr uint32_t gamma = QLSRawFileReader::rfGamma;
    struct Case {
        const char* what;
        uint32_t flags;
        double member;
        double instrumentGamma;
        double intensity;
    };
    const Case cases[] = {
        {"no gamma", 0, 0.5, 2.2, 0.25},
        {"exponent set by the owner", gamma, 0.5, 2.2, 0.5},
        {"instrument gamma inverted", gamma, -1, 4, std::pow(0.25, 0.25)},
        {"default gamma 2.2", gamma, -1, -1, std::pow(0.25, 1 / 2.2)},
        {"instrument gamma 0: none", gamma, -1, 0, 0.25},
        {"exponent never set: none", gamma, kNaN, 2.2, 0.25},
        {"scaled to 255", gamma | QLSRawFileReader::rfScale255, 0.5, 2.2, 0.5 * 255},
        {"scaled to 65535", QLSRawFileReader::rfScale65535, 0.5, 2.2, 0.25 * 65535},
        {"both scales: none", QLSRawFileReader::rfScale255 | QLSRawFileReader::rfScale65535, 0.5, 2.2, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestScan scan;
        scan.gamma = c.instrumentGamma;
        TestColumn column;
        column.points = {{1500000, 10000}};
        scan.columns = {column};
        const auto stream = memoryStreamOf(rawScanBytes(scan));
        RecordingReader reader(testing_support::twoWorkers(), stream.get());
        reader.SetFlags(c.flags | QLSRawFileReader::rfFixedReflectance);
        reader.gammaExponent = c.member;
        ASSERT_EQ(reader.Read(false), 0);
        ASSERT_EQ(reader.measures.size(), 1u);
        EXPECT_NEAR(reader.measures[0].intensity, c.intensity, 1e-12);
    }
}

struct PreviewCase {
    int32_t verticalResolution;
    int32_t columns;
    int32_t points;
    uint32_t width;
    uint32_t height;
};

TEST_F(RawReaderTest, PreviewTakesEveryFourthPointOfEveryKthColumn)
{
    // 4 passes make k = 64: 2000 / 64 = 31 pixels across, 1000 / 4 = 250 down.
    const PreviewCase cases[] = {
        {3, 2000, 4, 31, 1},
        {3, 64, 1000, 1, 250},
        {2, 31, 8, 1, 2},
        {1, 3, 8, 0, 2},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.columns);
        TestScan scan;
        scan.verticalResolution = c.verticalResolution;
        TestColumn column;
        column.points.assign(size_t(c.points), kValid10m);
        scan.columns.assign(size_t(c.columns), column);
        const auto stream = memoryStreamOf(rawScanBytes(scan));
        QLSRawFileReader reader(testing_support::twoWorkers(), stream.get());
        __QLSRawFilePreview preview;
        ASSERT_EQ(reader.ReadPreview(preview), 0);
        EXPECT_EQ(preview.width, c.width);
        EXPECT_EQ(preview.height, c.height);
        EXPECT_EQ(preview.pixels == nullptr, c.width * c.height == 0);
        delete[] preview.pixels;
    }
}

TEST_F(RawReaderTest, PreviewPixelsAreGreyReflectances)
{
    // Fixed reflectance (distance / 300 m)^2 at pulse width 10000: 300 m gives 1, 150 m 0.25.
    // Pixel (column, row) comes from column 4 x column and point 4 x row.
    TestScan scan;
    TestColumn column;
    column.points.assign(8, {0, 10000});
    scan.columns.assign(8, column);
    scan.columns[0].points[0].distance = 3000000;
    scan.columns[4].points[0].distance = 1500000;
    scan.columns[0].points[4].distance = 30000;
    scan.columns[4].points[4].distance = kRawDistanceNone;
    const auto stream = memoryStreamOf(rawScanBytes(scan));
    QLSRawFileReader reader(testing_support::twoWorkers(), stream.get());
    reader.SetFlags(QLSRawFileReader::rfFixedReflectance);
    __QLSRawFilePreview preview;

    ASSERT_EQ(reader.ReadPreview(preview), 0);
    ASSERT_EQ(preview.width, 2u);
    ASSERT_EQ(preview.height, 2u);
    EXPECT_EQ(std::vector<int>(preview.pixels, preview.pixels + 4), (std::vector<int>{255, 63, 0, 0}));
    delete[] preview.pixels;

    // Counts that promise more column records than the stream holds allocate nothing.
    scan.columnCount = 100000;
    const auto shortStream = memoryStreamOf(rawScanBytes(scan));
    QLSRawFileReader shortReader(testing_support::twoWorkers(), shortStream.get());
    EXPECT_EQ(shortReader.ReadPreview(preview), kRawReadPreviewBeyondEnd);
    EXPECT_EQ(preview.pixels, nullptr);
}

TEST_F(RawReaderTest, MeasureBeforeVersion14TurnsWithTheHeadAndItsOpticalCentre)
{
    // Horizontal angle 0, vertical start 90 degrees: the beam runs along +y.
    TestScan scan;
    scan.offsetX = 1000000;  // 1 m
    scan.offsetZ = 500000;   // 0.5 m
    scan.firstCorrection = 500;
    TestColumn column;
    column.verticalStart = 90000;
    column.points = {{100000, 20000}};
    scan.columns = {column};
    const auto stream = memoryStreamOf(rawScanBytes(scan));
    RecordingReader reader(testing_support::twoWorkers(), stream.get());
    reader.SetFlags(QLSRawFileReader::rfClearTilt);

    ASSERT_EQ(reader.Read(false), 0);
    ASSERT_EQ(reader.measures.size(), 1u);
    EXPECT_NEAR(reader.measures[0].x, 0.0, 1e-12);
    EXPECT_NEAR(reader.measures[0].y, 9.9995 + 1.0, 1e-12);  // 10 m less the 0.5 mm correction
    EXPECT_NEAR(reader.measures[0].z, 0.5, 1e-12);
    EXPECT_EQ(reader.headers[0].tiltX, kRawTiltNone);
    EXPECT_EQ(reader.headers[0].tiltZ, kRawTiltNone);
}

// The pass of a column is its vertical start above the lowest one, which only the equalization
// pass finds; the pass picks the instrument's start offset, except in scan mode 5, whose passes
// are stored closer together than they were taken.
TEST_F(RawReaderTest, PassesComeFromTheVerticalStartAboveTheLowest)
{
    struct Case {
        const char* what;
        int32_t scanMode;
        int32_t verticalResolution;
        uint32_t flags;
        std::vector<int> passIndexes;
        std::vector<double> verticalAngles;  // millidegrees
    };
    const Case cases[] = {
        {"four passes", 4, 3, 0x8, {1, 2, 3, 0}, {45123, 45246, 45369, 45000}},
        {"scan mode 5", 5, 2, 0x8, {1, 0, 1, 0}, {45046, 45090, 45135, 45000}},
        {"without equalization", 4, 3, 0, {0, 0, 0, 0}, {45023, 45046, 45069, 45000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestScan scan;
        scan.scanMode = c.scanMode;
        scan.verticalResolution = c.verticalResolution;
        scan.passOffsets[1] = 100;
        scan.passOffsets[2] = 200;
        scan.passOffsets[3] = 300;
        // The lowest vertical start comes last: the whole pass is needed to find it.
        for (uint32_t start : {45023u, 45046u, 45069u, 45000u}) {
            TestColumn column;
            column.verticalStart = start;
            column.points = {kValid10m};
            scan.columns.push_back(column);
        }
        const auto stream = memoryStreamOf(rawScanBytes(scan));
        RecordingReader reader(testing_support::twoWorkers(), stream.get());
        reader.SetFlags(c.flags);
        std::vector<std::string> trace;
        reader.trace = &trace;

        ASSERT_EQ(reader.Read(false), 0);
        ASSERT_EQ(reader.measures.size(), 4u);
        std::vector<int> passIndexes;
        for (const std::string& line : trace)
            if (line.rfind("column pass ", 0) == 0)
                passIndexes.push_back(std::stoi(line.substr(12)));
        EXPECT_EQ(passIndexes, c.passIndexes);
        for (size_t i = 0; i < 4; ++i) {
            // Horizontal angle 0: the measure lies in the y-z plane at its vertical angle from +z.
            const double angle = std::atan2(reader.measures[i].y, reader.measures[i].z) * 180000 / std::numbers::pi;
            EXPECT_NEAR(angle, c.verticalAngles[i], 1e-6) << "column " << i;
        }
    }
}

// In scan mode 6 a column at vertical start 45000 gives its horizontal angle to every column
// after it until the next such column; other modes turn each column by its own angle.
TEST_F(RawReaderTest, ScanMode6ConvertsWithTheCapturedHorizontalAngle)
{
    struct Case {
        int32_t scanMode;
        std::vector<double> azimuths;
    };
    const Case cases[] = {{6, {10, 10, 10, 40, 40}}, {4, {10, 20, 30, 40, 50}}};
    const uint32_t starts[] = {45000, 45023, 45045, 45000, 45023};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanMode);
        TestScan scan;
        scan.version = 14;
        scan.scanMode = c.scanMode;
        for (int i = 0; i < 5; ++i) {
            TestColumn column;
            column.verticalStart = starts[i];
            column.horizontalAngle = uint32_t(10000000 * (i + 1));  // 10, 20, ... degrees
            column.points = {kValid10m};
            scan.columns.push_back(column);
        }
        const auto stream = memoryStreamOf(rawScanBytes(scan));
        RecordingReader reader(testing_support::twoWorkers(), stream.get());
        ASSERT_EQ(reader.Read(false), 0);
        ASSERT_EQ(reader.measures.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const double azimuth = std::atan2(reader.measures[i].x, reader.measures[i].y) * 180 / std::numbers::pi;
            EXPECT_NEAR(azimuth, c.azimuths[i], 1e-9) << "column " << i;
        }
    }
}

// Version 14 has no coordinates for a measure at a vertical angle of zero (its head path divides
// by the sine of half that angle): the reader hands it on as an invalid point, never as NaN or inf.
TEST_F(RawReaderTest, MeasureWithoutFiniteCoordinatesIsAnInvalidPoint)
{
    TestScan scan;
    scan.version = 14;
    TestColumn column;
    column.verticalStart = 0;
    column.points = {kValid10m, kValid10m};
    scan.columns = {column};
    const auto stream = memoryStreamOf(rawScanBytes(scan));

    struct FlagReader : RecordingReader {
        using RecordingReader::RecordingReader;
        bool OnMeasure(const __QLSRawFileDescriptor& d, const __QLSRawFileColumnHeader& h, uint32_t flags,
                       const __QLSRawFilePoint& p, const Converted& c) override
        {
            flags_.push_back(flags);
            return RecordingReader::OnMeasure(d, h, flags, p, c);
        }
        std::vector<uint32_t> flags_;
    } reader(testing_support::twoWorkers(), stream.get());
    ASSERT_EQ(reader.Read(false), 0);
    EXPECT_EQ(reader.flags_, (std::vector<uint32_t>{psNoCoordinates, 0}));
    ASSERT_EQ(reader.measures.size(), 1u);
    EXPECT_TRUE(std::isfinite(reader.measures[0].x) && std::isfinite(reader.measures[0].y) &&
                std::isfinite(reader.measures[0].z));
}

// Records the process-wide function and limits in force while the columns are read.
class StateProbe : public QLSRawFileReader {
public:
    using QLSRawFileReader::QLSRawFileReader;
    bool OnColumnHeaderRead(const __QLSRawFileColumnHeader&) override
    {
        activeDuringRead = psPulseWidthGetParameters(orderDuringRead, coefficientsDuringRead);
        minimumRangeDuringRead = RezAV90::MinimumRange();
        return true;
    }
    bool activeDuringRead = false;
    int orderDuringRead = 0;
    double coefficientsDuringRead[5] = {};
    int minimumRangeDuringRead = 0;
};

TEST_F(RawReaderTest, PulseWidthFunctionAndRangesArePutBackAfterEveryKindOfEnd)
{
    struct Case {
        const char* what;
        size_t cutAt;
        int cancelAtCall;
        bool headerOnly;
        int expected;
    };
    const Case cases[] = {
        {"success", 0, 0, false, 0},
        {"points cut", kV13FirstColumn + 48 + 10, 0, false, kRawReadColumnPoints},
        {"cancelled in the columns", 0, 4, false, kRawReadCancelled},
        {"header only", 0, 0, true, 1},
    };
    const double before[2] = {-0.001, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psPulseWidthSetParameters(2, before);
        RezAV90::MinimumRange(20000);
        TestScan scan = smallScan();
        scan.pulseWidthOrder = 2;
        scan.coefficients[0] = -0.002;
        scan.coefficients[1] = 40;
        std::string bytes = rawScanBytes(scan);
        if (c.cutAt != 0)
            bytes.resize(c.cutAt);
        const auto stream = memoryStreamOf(bytes);
        RecordingObserver observer;
        observer.cancelAtCall = c.cancelAtCall;
        StateProbe reader(testing_support::twoWorkers(), stream.get());
        reader.observer = &observer;

        EXPECT_EQ(reader.Read(c.headerOnly), c.expected);
        int order = 0;
        double after[5];
        ASSERT_TRUE(psPulseWidthGetParameters(order, after));
        EXPECT_EQ(order, 2);
        EXPECT_EQ(after[0], c.headerOnly ? -0.002 : -0.001);
        EXPECT_EQ(RezAV90::MinimumRange(), 20000);
        if (!c.headerOnly) {
            EXPECT_TRUE(reader.activeDuringRead);
            EXPECT_EQ(reader.coefficientsDuringRead[0], -0.002);
            EXPECT_EQ(reader.minimumRangeDuringRead, 10000);
        }
    }
}

TEST_F(RawReaderTest, ReadWithoutAFunctionBeforeLeavesNoneInForce)
{
    TestScan scan = smallScan();
    scan.pulseWidthOrder = 2;
    scan.coefficients[0] = -0.002;
    scan.coefficients[1] = 40;
    const auto stream = memoryStreamOf(rawScanBytes(scan));
    StateProbe reader(testing_support::twoWorkers(), stream.get());
    ASSERT_EQ(reader.Read(false), 0);
    EXPECT_TRUE(reader.activeDuringRead);
    int order = -1;
    double after[5];
    EXPECT_FALSE(psPulseWidthGetParameters(order, after));
}

} // namespace
