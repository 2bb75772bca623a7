// Conversions onto a stream that refuses bytes after a limit (as a full disk does): raw scan to
// grid, raw scan to text and grid to text each answer their write-failure code, nothing reaches
// the stream after the first refusal, and the raw reader stops instead of reading on.
#include "grid/grid_text_export.h"
#include "grid/raw_to_grid.h"
#include "raw/raw_text_export.h"

#include "grid_test_bytes.h"
#include "support/failing_stream.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using testing_support::FailingStream;
using Failure = FailingStream::Failure;

constexpr unsigned kFlags = QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma;

// Three batches of the text conversion, so that a refusal early on leaves whole batches unread.
std::string rawScan()
{
    q4sim::ScanSettings settings;
    settings.pointsPerColumn = 1000;
    settings.columns = int32_t(3 * QLSRawFileSaveAscii::kBatchMeasures / 1000);
    FailingStream stream;
    EXPECT_EQ(writeRawScan(settings, stream), q4sim::kWritten);
    return stream.content();
}

struct Conversion {
    const char* name;
    int writeFailed;  // the conversion's code for a refused byte
    bool stopsReading;
    bool appendsOnly;  // never goes back to rewrite a header
    std::function<int(QLSStream&, QLSStream&)> run;
};

TEST(ConversionWriteFailure, EachConversionAnswersItsCodeAndWritesNothingAfterTheRefusal)
{
    const std::string raw = rawScan();
    std::vector<__QRLPointCoords> records;
    for (int i = 0; i < 40 * 50; ++i)
        records.push_back({i, -i, 2 * i, uint16_t(i), 0});
    const std::string grid = grid_test::writeGrid(40, 50, records);
    const Conversion conversions[] = {
        {"raw to grid", kRawReadOutputFailed, true, false,
         [](QLSStream& in, QLSStream& out) {
             return convertRawFileToQrlFile(testing_support::twoWorkers(), &in, &out, kFlags, 0, 2.2, nullptr, 0, nullptr, nullptr);
         }},
        {"raw to text", kRawReadOutputFailed, true, true,
         [](QLSStream& in, QLSStream& out) {
             return convertRawFileToAscFile(testing_support::twoWorkers(), &in, &out, kFlags, 2.2, nullptr, 0, nullptr);
         }},
        {"grid to text", kQrlAscWriteFailed, false, true,
         [](QLSStream& in, QLSStream& out) { return convertQrlFileToAscFile(testing_support::twoWorkers(), &in, &out); }},
    };
    for (const Conversion& c : conversions) {
        const std::string& input = c.name[0] == 'r' ? raw : grid;
        FailingStream wholeSource(0, input), whole(4096);
        ASSERT_EQ(c.run(wholeSource, whole), 0) << c.name;
        whole.Sync();
        const int64_t size = whole.GetSize();
        ASSERT_GT(size, 3 * 4096) << c.name;
        for (int64_t limit : {int64_t{0}, int64_t{1000}, size / 2, size - 1}) {
            for (Failure how : {Failure::Short, Failure::Error}) {
                SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
                FailingStream source(0, input), output(4096);
                output.failWritesAfter(limit, how);
                EXPECT_EQ(c.run(source, output), c.writeFailed);
                EXPECT_EQ(output.WriteError(), EIO);
                // Bytes up to the refusal at most, none after it.
                EXPECT_LE(output.content().size(), static_cast<size_t>(limit));
                if (c.appendsOnly) {
                    EXPECT_EQ(output.content(), whole.content().substr(0, output.content().size()));
                }
                // A refusal in the first half stops the raw reader well before the end of the scan.
                if (c.stopsReading && limit < size / 2) {
                    EXPECT_LT(source.GetPosition(), static_cast<int64_t>(input.size()));
                }
            }
        }
    }
}

} // namespace
