// Exports whose output refuses bytes after a limit, as a full disk does: the text and PTX lines
// and the LAS writer stop at the first failed write, keep its errno and report it.
#include "platform/little_endian.h"
#include "las/las_writer.h"
#include "nubo/text_export.h"

#include "export_test_grid.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using export_test::makeGrid;
using platform::BufferedWriter;
using platform::MemorySink;

// Enough points for many blocks of a small buffer.
TLoadedGrid manyPoints()
{
    TLoadedGrid grid = makeGrid(40, 30, {});
    for (size_t i = 0; i < grid.points.size(); ++i) {
        const auto n = static_cast<int32_t>(i);
        grid.points[i] = {n * 7, -n * 3, n, static_cast<uint16_t>(n * 50), 0};
    }
    grid.validCount = static_cast<uint32_t>(grid.points.size());
    return grid;
}

// Room for one line of the text export and a little more.
constexpr size_t kSmallBuffer = 700;

std::string textOutput(int32_t format, uint64_t limit, int& error)
{
    const TLoadedGrid grid = manyPoints();
    const TTiltCompensator tilt;
    MemorySink sink(limit);
    BufferedWriter writer(sink, kSmallBuffer);
    EXPECT_TRUE(nuboWriteText(testing_support::twoWorkers(), writer, grid, nullptr, tilt, format, false, nullptr));
    error = writer.error();
    return sink.bytes();
}

TEST(ExportWriteFailure, TextAndPtxStopAtTheFirstRefusedByte)
{
    for (int32_t format : {kTextPtx, kTextXyzRgb, kTextXyzIrgb}) {
        int error = 0;
        const std::string whole = textOutput(format, UINT64_MAX, error);
        ASSERT_EQ(error, 0);
        ASSERT_GT(whole.size(), 20 * kSmallBuffer);
        for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{kSmallBuffer}, uint64_t{whole.size() / 2},
                               uint64_t{whole.size() - 1}}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", limit " << limit);
            const std::string cut = textOutput(format, limit, error);
            EXPECT_EQ(error, ENOSPC);
            // Every byte up to the limit, none after: later blocks were skipped, not retried.
            EXPECT_EQ(cut, whole.substr(0, limit));
        }
    }
}

LASheader pointHeader()
{
    LASheader header;
    header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.001;
    return header;
}

// Writes count points; the number write_point accepted.
int writePoints(LASwriter& writer, const LASheader& header, int count)
{
    LASpoint point;
    EXPECT_TRUE(point.init(&header, 0, 20));
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        point.X = i;
        if (writer.write_point(&point))
            ++accepted;
        writer.update_inventory(&point);
    }
    return accepted;
}

TEST(ExportWriteFailure, LasWriterKeepsTheFirstErrorToTheClose)
{
    constexpr size_t kPointCountOffset = 107;
    constexpr uint64_t kWriterBuffer = uint64_t{1} << 20;
    const LASheader header = pointHeader();
    constexpr int kPoints = 60000;  // more than one buffer of the writer
    const uint64_t whole = 227 + uint64_t{kPoints} * 20;

    MemorySink unlimited;
    auto writer = LASwriteOpener().open(&header, unlimited);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writePoints(*writer, header, kPoints), kPoints);
    EXPECT_TRUE(writer->update_header(&header, true));
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(unlimited.bytes().size(), whole);
    EXPECT_EQ(qlsCore::loadLE<uint32_t>(unlimited.bytes().data() + kPointCountOffset), uint32_t{kPoints});

    // Not even the header fits: nothing to write points into.
    MemorySink tiny(100);
    EXPECT_EQ(LASwriteOpener().open(&header, tiny), nullptr);

    for (uint64_t limit : {uint64_t{300}, whole / 2, whole - 1}) {
        SCOPED_TRACE(limit);
        MemorySink sink(limit);
        auto limited = LASwriteOpener().open(&header, sink);
        ASSERT_TRUE(limited);
        // Points are refused from the first block the sink did not take; the last block goes at the close.
        EXPECT_EQ(writePoints(*limited, header, kPoints) < kPoints, limit < kWriterBuffer);
        EXPECT_FALSE(limited->update_header(&header, true));
        EXPECT_FALSE(limited->close());
        EXPECT_EQ(limited->error(), ENOSPC);
        EXPECT_EQ(sink.bytes().size(), limit);
        // The header was never rewritten over a cut file: its point count is the opener's 0.
        EXPECT_EQ(qlsCore::loadLE<uint32_t>(sink.bytes().data() + kPointCountOffset), 0u);
    }
}

TEST(ExportWriteFailure, LazWriterFailsOnAFullDiskAtEveryStage)
{
    const LASheader header = pointHeader();
    constexpr int kPoints = 60000;  // two chunks
    LASwriteOpener opener;
    opener.set_compressed(true);
    MemorySink unlimited;
    auto writer = opener.open(&header, unlimited);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writePoints(*writer, header, kPoints), kPoints);
    EXPECT_TRUE(writer->update_header(&header, true));
    EXPECT_TRUE(writer->close());
    const uint64_t whole = unlimited.bytes().size();

    // Cut in the header, in the first chunk, in the second, in the chunk table at the end.
    for (uint64_t limit : {uint64_t{300}, whole / 3, whole * 2 / 3, whole - 1}) {
        SCOPED_TRACE(limit);
        MemorySink sink(limit);
        auto limited = opener.open(&header, sink);
        if (!limited) {
            EXPECT_LT(limit, 400u);  // not even the header and its records fit
            continue;
        }
        writePoints(*limited, header, kPoints);
        static_cast<void>(limited->update_header(&header, true));
        EXPECT_FALSE(limited->close());
        EXPECT_EQ(limited->error(), ENOSPC);
        EXPECT_EQ(sink.bytes().size(), limit);
    }
}

} // namespace
