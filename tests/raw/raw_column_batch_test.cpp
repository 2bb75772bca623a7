// The main pass reads columns in batches and converts them on the operation's threads: every
// callback, value and result must be those of a column-by-column read, on one thread or two,
// however the read ends (cut file, cancellation, a callback's StopRead) inside or between batches.
#include "raw/raw_file_reader.h"

#include "raw_scan_bytes.h"
#include "support/failing_stream.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Converted = QLSRawFileReader::__QLSConvertedPoint;
using Phase = QLSRawFileReader::__QLSReadingPhase;

// The column size of every scan here; the callbacks use it to index the last point.
constexpr int kPointsPerColumn = 1000;
// Batches hold 65 columns of 1000 points: three batches, the last one short (22 columns).
constexpr int kColumns = 152;

// %a writes the double's exact bits in hex, so trace lines differ whenever a value differs at all,
// where to_string would round to six decimals.
std::string hex(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Every callback and observer call as a line, measures with their exact values.
class TracingReader : public QLSRawFileReader, public QLSRawFileReaderObserver {
public:
    // The reader is its own observer, so callbacks and observer calls land in one trace in the
    // order they happen.
    TracingReader(platform::Workers& workers, QLSStream* stream) : QLSRawFileReader(workers, stream) { observer = this; }

    bool OnColumnHeaderRead(const __QLSRawFileColumnHeader& header) override
    {
        return note("header " + std::to_string(header.horizontalAngle));
    }
    // Notes the pass index, the tilt and the first and last points, so a misplaced or stale column
    // shows in the trace.
    bool OnColumnRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader& header,
                      int passIndex, const __QLSRawFilePoint* points) override
    {
        return note("column " + std::to_string(passIndex) + " " + std::to_string(header.tiltX) + " " +
                    std::to_string(points[0].distance) + " " + std::to_string(points[kPointsPerColumn - 1].pulseWidth));
    }
    bool OnColumnRead2(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader&, int,
                       const __QLSRawFilePoint* points, const Converted* converted) override
    {
        // Counted from 1, so a stopAfterColumns of 0 never stops the read.
        ++convertedColumns;
        // The flags handed on are those CalcPointFlags gives now.
        const uint32_t* flags = ColumnPointFlags();
        // A missing flag array counts as one mismatch.
        if (flags == nullptr)
            ++flagMismatches;
        for (int j = 0; flags != nullptr && j < kPointsPerColumn; ++j)
            flagMismatches += flags[j] != CalcPointFlags(points[j]);
        note("converted " + hex(converted[kPointsPerColumn / 2].z));
        // The read stops through StopRead, not through the return value, which stays true.
        if (convertedColumns == stopAfterColumns)
            StopRead(kRawReadOutputFailed);
        return true;
    }
    bool OnPointRead(uint32_t flags, const __QLSRawFilePoint& point) override
    {
        return note("point " + std::to_string(flags) + " " + std::to_string(point.distance));
    }
    bool OnPhaseChanging(Phase from, Phase to) override
    {
        return note("phase " + std::to_string(from) + ">" + std::to_string(to));
    }
    bool OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader& header, uint32_t flags,
                   const __QLSRawFilePoint&, const Converted& c) override
    {
        return note("measure " + std::to_string(header.horizontalAngle) + " " + std::to_string(flags) + " " +
                    hex(c.x) + " " + hex(c.y) + " " + hex(c.z) + " " + hex(c.intensity));
    }
    bool OnReadEnd(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&) override { return note("end"); }

    void FileInfo(const __QLSRawFileInfo&) override { note("info"); }
    bool Progress(Phase phase, int current, int total) override
    {
        note("progress " + std::to_string(phase) + " " + std::to_string(current) + "/" + std::to_string(total));
        // Counted from 1: the cancelAtCall-th progress call answers false and cancels the read,
        // and 0 never does.
        return ++progressCalls != cancelAtCall;
    }
    void UsingPulseWidthParameters(int order, const double*) override { note("pw " + std::to_string(order)); }
    void EqualizationDone(double low, double high, double, double) override
    {
        note("equalized " + hex(low) + " " + hex(high));
    }

    // trace and the counters are read after Read; cancelAtCall and stopAfterColumns are set before
    // it.
    std::vector<std::string> trace;
    int cancelAtCall = 0;
    int progressCalls = 0;
    int stopAfterColumns = 0;
    int convertedColumns = 0;
    int flagMismatches = 0;

private:
    // Every callback answers true, so only Progress and StopRead can end a read early.
    bool note(std::string line)
    {
        trace.push_back(std::move(line));
        return true;
    }
};

// A q4sim scan of 152 columns of 1000 points in the given version and pass count, as bytes in
// memory.
std::string scanBytes(uint32_t version, int passes)
{
    q4sim::ScanSettings settings;
    settings.version = version;
    settings.columns = kColumns;
    settings.pointsPerColumn = kPointsPerColumn;
    settings.passes = passes;
    testing_support::FailingStream stream;
    EXPECT_EQ(q4sim::writeRawScan(settings, stream), q4sim::kWritten);
    return stream.content();
}

// Where column index starts in a scan's bytes.
size_t columnOffset(const std::string& bytes, uint32_t version, int index)
{
    const size_t record = size_t(rawColumnRecordSize(version, kPointsPerColumn));
    return bytes.size() - (size_t(kColumns) - size_t(index)) * record;
}

// How a read is to end; a zero in a field leaves that ending unused.
struct Ending {
    const char* what;
    size_t cutAt;  // 0: the whole file
    int cancelAtCall;
    int stopAfterColumns;
};

struct Outcome {
    int result;
    int convertedColumns;
    int flagMismatches;
    std::vector<std::string> trace;
};

Outcome readOn(int threads, const std::string& bytes, uint32_t flags, const Ending& ending)
{
    platform::Workers workers(threads);
    // The stream holds only the bytes up to cutAt, so the reader meets a short file there.
    const auto stream = raw_test::memoryStreamOf(ending.cutAt != 0 ? bytes.substr(0, ending.cutAt) : bytes);
    TracingReader reader(workers, stream.get());
    reader.SetFlags(flags);
    reader.gammaExponent = 1 / 2.2;
    reader.cancelAtCall = ending.cancelAtCall;
    reader.stopAfterColumns = ending.stopAfterColumns;
    const int result = reader.Read(false);
    // Every read closes with the change to idle and a last progress call; the trace keeps what came before.
    std::vector<std::string>& trace = reader.trace;
    EXPECT_GE(trace.size(), 2u);
    if (trace.size() >= 2) {
        // Even a cut, cancelled or stopped read reports all 152 columns in its last progress call.
        EXPECT_EQ(trace.back(), "progress 0 " + std::to_string(kColumns) + "/" + std::to_string(kColumns));
        // The line before it is a phase change into 0.
        EXPECT_EQ(trace[trace.size() - 2].substr(trace[trace.size() - 2].size() - 2), ">0");
        trace.resize(trace.size() - 2);
    }
    return {result, reader.convertedColumns, reader.flagMismatches, std::move(trace)};
}

} // namespace

// Three versions, pass counts and flag sets, each read whole and ended in five other ways, once on
// one thread and once on two; the traces must match line for line.
TEST(RawColumnBatch, OneAndTwoThreadsGiveTheSameCallbacksValuesAndResults)
{
    struct Scan {
        uint32_t version;
        int passes;
        uint32_t flags;
    };
    const Scan scans[] = {
        {14, 4, QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma},
        {13, 2, QLSRawFileReader::rfReverseColumns | QLSRawFileReader::rfClearTilt | QLSRawFileReader::rfScale255},
        {8, 0, QLSRawFileReader::rfFixedReflectance | QLSRawFileReader::rfWeakBelow3072},
    };
    for (const Scan& scan : scans) {
        SCOPED_TRACE(testing::Message() << "version " << scan.version << ", flags " << scan.flags);
        const std::string bytes = scanBytes(scan.version, scan.passes);
        const Ending endings[] = {
            {"whole", 0, 0, 0},
            {"cut in the points of the second batch", columnOffset(bytes, scan.version, 80) + 100, 0, 0},
            {"cut in the last header", columnOffset(bytes, scan.version, kColumns - 1) + 5, 0, 0},
            {"cancelled in the second batch", 0, 200, 0},
            {"stopped in the first batch", 0, 0, 3},
            {"stopped at the end of the first batch", 0, 0, 65},
        };
        for (const Ending& ending : endings) {
            SCOPED_TRACE(ending.what);
            const Outcome one = readOn(1, bytes, scan.flags, ending);
            const Outcome two = readOn(2, bytes, scan.flags, ending);
            EXPECT_EQ(one.result, two.result);
            EXPECT_EQ(one.convertedColumns, two.convertedColumns);
            // The flags handed on must match CalcPointFlags on one thread as on two.
            EXPECT_EQ(one.flagMismatches, 0);
            EXPECT_EQ(two.flagMismatches, 0);
            ASSERT_EQ(one.trace.size(), two.trace.size());
            for (size_t line = 0; line < one.trace.size(); ++line)
                ASSERT_EQ(one.trace[line], two.trace[line]) << "line " << line;
        }
    }
}

TEST(RawColumnBatch, AReadEndsWhereAColumnByColumnReadWould)
{
    const uint32_t flags = QLSRawFileReader::rfGamma;
    const std::string bytes = scanBytes(14, 4);
    // The reference is a full two-thread read ending in the end callback; every other ending must
    // give a prefix of its trace.
    const Outcome whole = readOn(2, bytes, flags, {"whole", 0, 0, 0});
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.convertedColumns, kColumns);
    EXPECT_EQ(whole.trace.back(), "end");
    const auto isPrefixOfWhole = [&whole](const Outcome& outcome) {
        return outcome.trace.size() <= whole.trace.size() &&
               std::equal(outcome.trace.begin(), outcome.trace.end(), whole.trace.begin());
    };

    // Columns on both sides of the first batch's end, and the last one.
    for (int column : {0, 64, 65, kColumns - 1}) {
        SCOPED_TRACE(column);
        // The progress line the whole read gives for this column.
        const std::string progress = "progress 3 " + std::to_string(column) + "/" + std::to_string(kColumns);

        // StopRead is called in the column's converted callback: that column is converted, and the
        // trace stops at a phase change.
        const Outcome stopped = readOn(2, bytes, flags, {"stopped", 0, 0, column + 1});
        EXPECT_EQ(stopped.result, kRawReadOutputFailed);
        EXPECT_EQ(stopped.convertedColumns, column + 1);
        EXPECT_TRUE(isPrefixOfWhole(stopped));
        EXPECT_EQ(stopped.trace.back(), "phase 7>4");

        // Cut 5 bytes into the column's header: the columns before it are converted, and the trace
        // ends at the column's progress line, so progress comes before the header is read.
        const Outcome headerCut = readOn(2, bytes, flags, {"header cut", columnOffset(bytes, 14, column) + 5, 0, 0});
        EXPECT_EQ(headerCut.result, kRawReadColumnHeader);
        EXPECT_EQ(headerCut.convertedColumns, column);
        EXPECT_TRUE(isPrefixOfWhole(headerCut));
        EXPECT_EQ(headerCut.trace.back(), progress);

        // Cut 8 bytes into the points, past the header: the header callback is the last line, and
        // the column itself is never converted.
        const size_t pointsAt = columnOffset(bytes, 14, column) + rawColumnHeaderFileSize(14) + 8;
        const Outcome pointsCut = readOn(2, bytes, flags, {"points cut", pointsAt, 0, 0});
        EXPECT_EQ(pointsCut.result, kRawReadColumnPoints);
        EXPECT_EQ(pointsCut.convertedColumns, column);
        EXPECT_TRUE(isPrefixOfWhole(pointsCut));
        EXPECT_EQ(pointsCut.trace.back().rfind("header ", 0), 0u) << pointsCut.trace.back();

        // The column's progress call answers false.
        const auto call = std::count_if(whole.trace.begin(), std::find(whole.trace.begin(), whole.trace.end(), progress),
                                        [](const std::string& line) { return line.rfind("progress", 0) == 0; });
        const Outcome cancelled = readOn(2, bytes, flags, {"cancelled", 0, int(call) + 1, 0});
        EXPECT_EQ(cancelled.result, kRawReadCancelled);
        // The cancelled column is not converted, only the ones before it.
        EXPECT_EQ(cancelled.convertedColumns, column);
        EXPECT_TRUE(isPrefixOfWhole(cancelled));
        EXPECT_EQ(cancelled.trace.back(), progress);
    }
}
