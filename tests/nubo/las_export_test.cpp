// LAS export of hand-built grids: the header values, the projection record, point records with
// their coordinates, intensity and colour, tilt, progress, abort and file failures.
#include "nubo/las_export.h"

#include "export_test_grid.h"
#include "platform/little_endian.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>
#include <fstream>

namespace {

using namespace export_test;
using qlsCore::loadLE;

// The tilt test uses this as the third component of the tilt vector given to
// TTiltCompensator::Init.
constexpr int32_t kOne = 1 << 29;  // 1.0 in a tilt vector
// The scale factor the exporter writes for every axis. A stored integer coordinate n decodes to n
// * kScale + offset, so a correctly rounded point lies within kScale / 2 of its true position.
constexpr double kScale = 0.00001;

// The bytes of an exported file with readers for the fields the tests look at.
struct LasBytes {
    // The whole exported file as read back from disk.
    std::string bytes;

    template <class T>
    T at(size_t offset) const
    {
        // Reads a little-endian value of type T starting at the byte offset.
        return loadLE<T>(bytes.data() + offset);
    }
    // Header scales, offsets and bounds are 8-byte doubles, so the raw bits are loaded as an
    // integer and reinterpreted.
    double f64(size_t offset) const { return std::bit_cast<double>(at<uint64_t>(offset)); }
    // Bytes 104, 105 and 107 hold the point format, record length and point count in the 227-byte
    // LAS 1.2 header that the writer tests build field by field.
    uint8_t pointFormat() const { return uint8_t(bytes[104]); }
    uint16_t recordLength() const { return at<uint16_t>(105); }
    uint32_t pointCount() const { return at<uint32_t>(107); }
    double offset(int axis) const { return f64(155 + 8 * axis); }
    // Start of point record i: the offset to point data (byte 96) plus i record lengths. With a
    // 284-byte preamble and 20-byte records, record 2 starts at 324.
    size_t record(size_t index) const { return at<uint32_t>(96) + index * recordLength(); }
    // Point i's coordinate on an axis, in metres.
    double coordinate(size_t index, int axis) const
    {
        // X, Y and Z are int32 values at bytes 0, 4 and 8 of the record. Each is scaled and
        // shifted by that axis's header offset.
        return at<int32_t>(record(index) + 4 * axis) * kScale + offset(axis);
    }
    // Intensity follows the three coordinates at byte 12 of the record.
    uint16_t intensity(size_t index) const { return at<uint16_t>(record(index) + 12); }
    std::array<uint16_t, 3> rgb(size_t index) const
    {
        // Red, green and blue follow the 20 bytes that a format-0 record holds, so these reads
        // make sense only for format 2.
        const size_t colour = record(index) + 20;
        return {at<uint16_t>(colour), at<uint16_t>(colour + 2), at<uint16_t>(colour + 4)};
    }
};

// Two rows of two columns: three valid points, one cell without a measure.
const TLoadedGrid& smallGrid()
{
    // Each cell gives x, y and z in units of 0.1 mm, then the intensity written to the record. For
    // example, 10000 becomes 1.0 m. The third cell, with intensity 0, is the one the tests expect
    // to be left out, so only three points are written.
    static const TLoadedGrid grid = makeGrid(2, 2,
                                             {{10000, 20000, 30000, 32768, 0}, {-5, 7, 12345, 65534, 0},  //
                                              {1, 2, 3, 0, 0}, {20000, -40000, 60001, 100, 0}});
    return grid;
}

const TColouredGrid& smallColours()
{
    // A byte value b is expected as the 16-bit colour b * 256. The first cell's red 10 becomes
    // 2560. Points without a picture colour get the same greys as the grey-from-intensity option.
    static const TColouredGrid colours = [] {
        TColouredGrid grid(2, 2);
        grid.at(0, 0) = {30, 20, 10, true};  // blue, green, red
        grid.at(1, 1) = {3, 2, 1, false};    // seen by no picture
        return grid;
    }();
    return colours;
}

class LasExportTest : public testing::Test {
protected:
    LasBytes exportGrid(const TLoadedGrid& grid, const TColouredGrid* colours, const TLasExportOptions& options,
                        const TTiltCompensator& tilt = TTiltCompensator())
    {
        // Every export runs on two workers with no progress callback and must succeed before the
        // file is read back.
        EXPECT_EQ(nuboExportLas(testing_support::twoWorkers(), grid, colours, tilt, options, path, nullptr), S_OK);
        return LasBytes{readText(path)};
    }

    testing_support::TempDir dir;
    // Each test gets its own temporary directory, so files never carry over between tests.
    const std::string path = dir.file("st01.las");
};

TEST_F(LasExportTest, HeaderValuesAndProjectionRecord)
{
    const LasBytes las = exportGrid(smallGrid(), nullptr, {});
    // The 227-byte header plus one 54-byte record header and its 3 data bytes make 284, followed
    // by three 20-byte format-0 records.
    ASSERT_EQ(las.bytes.size(), 284u + 3 * 20);
    EXPECT_EQ(las.bytes.substr(0, 4), "LASF");
    EXPECT_EQ(las.at<uint16_t>(4), 0);      // file source ID
    EXPECT_EQ(las.at<uint16_t>(6), 16);     // global encoding
    EXPECT_EQ(las.bytes.substr(8, 16), std::string(16, '\0'));  // project GUID
    EXPECT_EQ(las.bytes[24], 1);
    EXPECT_EQ(las.bytes[25], 2);
    EXPECT_EQ(las.bytes.substr(26, 68), std::string(68, '\0'));  // system, software, day, year
    EXPECT_EQ(las.at<uint16_t>(94), 227);   // header size
    EXPECT_EQ(las.at<uint32_t>(96), 284u);  // offset to point data
    EXPECT_EQ(las.at<uint32_t>(100), 1u);   // variable-length records
    EXPECT_EQ(las.pointFormat(), 0);
    EXPECT_EQ(las.recordLength(), 20);
    EXPECT_EQ(las.pointCount(), 3u);
    // All three points are single returns, so each is counted as a first return and the other four
    // slots stay zero.
    EXPECT_EQ(las.at<uint32_t>(111), 3u);   // first returns
    for (size_t slot = 1; slot < 5; ++slot)
        EXPECT_EQ(las.at<uint32_t>(111 + 4 * slot), 0u);
    // Midpoints of the grid's bounds (0.1 mm) in metres, computed as the exporter must.
    const auto midpoint = [](int32_t minimum, int32_t maximum) {
        // This takes the same floating-point steps as the exporter, so the offsets below can be
        // compared exactly. For x: (2.0 + 0.0005) * 0.5 - 0.0005 = 0.99975.
        return (maximum * 0.0001 - minimum * 0.0001) * 0.5 + minimum * 0.0001;
    };
    // The z midpoint uses 12345 as its minimum, not 3, which shows that the measureless cell's
    // coordinates do not reach the bounds.
    const double offsets[] = {midpoint(-5, 20000), midpoint(-40000, 20000), midpoint(12345, 60001)};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(las.f64(131 + 8 * axis), kScale);
        EXPECT_EQ(las.offset(axis), offsets[axis]) << axis;
    }
    // Bounds of the points written: max x, min x, max y, min y, max z, min z.
    const double bounds[] = {2.0, -0.0005, 2.0, -4.0, 6.0001, 1.2345};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(las.f64(179 + 8 * i), bounds[i], 1e-9) << i;

    // The projection record begins right after the header: reserved word, 16-byte user ID, record
    // ID, data length 3, 32-byte description, then the three data bytes that end at byte 284.
    EXPECT_EQ(las.at<uint16_t>(227), 0xAABB);
    EXPECT_EQ(las.bytes.substr(229, 16), std::string("LASF_Projection\0", 16));
    EXPECT_EQ(las.at<uint16_t>(245), 2112);
    EXPECT_EQ(las.at<uint16_t>(247), 3);
    EXPECT_EQ(las.bytes.substr(249, 32), std::string("Local CRS") + std::string(23, '\0'));
    EXPECT_EQ(las.bytes.substr(281, 3), "N/A");
}

TEST_F(LasExportTest, PointsInRowOrderWithTheirIntensity)
{
    const LasBytes las = exportGrid(smallGrid(), nullptr, {});
    // Only valid cells appear, in row order, and their 0.1 mm coordinates are converted to metres.
    const double expected[3][3] = {{1.0, 2.0, 3.0}, {-0.0005, 0.0007, 1.2345}, {2.0, -4.0, 6.0001}};
    const uint16_t intensities[] = {32768, 65534, 100};
    for (size_t i = 0; i < 3; ++i) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(las.coordinate(i, axis), expected[i][axis], kScale / 2) << i << " " << axis;
        EXPECT_EQ(las.intensity(i), intensities[i]);
        // Bits 0 to 2 hold the return number and bits 3 to 5 the number of returns, so 1 | 1 << 3
        // = 9.
        EXPECT_EQ(uint8_t(las.bytes[las.record(i) + 14]), 1 | 1 << 3) << "first of one return";
        // Classification, scan angle, user data and point source ID are all written as zero.
        EXPECT_EQ(las.bytes.substr(las.record(i) + 15, 5), std::string(5, '\0'));
    }
}

TEST_F(LasExportTest, ColourFromPicturesOrGrey)
{
    using Rgb = std::array<uint16_t, 3>;
    // The greys are byte values times 256, matching the picture colours: 151 * 256 = 38656.
    constexpr Rgb kGrey151{38656, 38656, 38656};
    constexpr Rgb kGrey255{65280, 65280, 65280};
    constexpr Rgb kGrey31{7936, 7936, 7936};
    // This grid has as many cells as the 2 by 2 grid but a different shape, and the export treats
    // it as having no colours.
    const TColouredGrid wrongShape(1, 4);
    struct Case {
        const char* name;
        const TColouredGrid* colours;
        TLasExportOptions options;
        uint8_t format;
        std::array<Rgb, 3> rgb;
    };
    // The options are colour from pictures, grey from intensity, then tilt. Format 2 appears only
    // when the grey option is on, or when colour is asked for and the colours match the grid. Grey
    // from intensity takes precedence over picture colours.
    const Case cases[] = {
        {"colour asked before colourisation", nullptr, {true, false, false}, 0, {}},
        {"no colour asked", &smallColours(), {false, false, false}, 0, {}},
        {"picture colours", &smallColours(), {true, false, false}, 2, {{{2560, 5120, 7680}, kGrey255, kGrey31}}},
        {"colours of another grid", &wrongShape, {true, false, false}, 0, {}},
        {"intensity before pictures", &smallColours(), {true, true, false}, 2, {{kGrey151, kGrey255, kGrey31}}},
        {"intensity without pictures", nullptr, {false, true, false}, 2, {{kGrey151, kGrey255, kGrey31}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LasBytes las = exportGrid(smallGrid(), c.colours, c.options);
        // Asserting here stops the colour reads, which would otherwise run past the end of 20-byte
        // records.
        ASSERT_EQ(las.pointFormat(), c.format);
        ASSERT_EQ(las.recordLength(), c.format == 2 ? 26 : 20);
        ASSERT_EQ(las.bytes.size(), 284u + 3 * las.recordLength());
        if (c.format == 2) {
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(las.rgb(i), c.rgb[i]) << i;
        }
    }
}

TEST_F(LasExportTest, TiltLevelsPointsAndAlwaysCentresTheLevelledBox)
{
    // A quarter turn about y: (x, y, z) becomes (z, y, -x).
    TTiltCompensator quarterTurn;
    const QRLLSFILE_Q4S_GINT32 vector{0, 0, kOne};
    ASSERT_TRUE(quarterTurn.Init(&vector));
    const TLoadedGrid grid = makeGrid(1, 2, {{10000, 20000, 30000, 500, 0}, {20000, 40000, 60000, 500, 0}});
    // The levelled points are (3, 2, -1) and (6, 4, -2), giving midpoints 4.5, 3.0 and -1.5. These
    // offsets are expected whether or not the tilt is applied to the points.
    const double levelledOffsets[] = {4.5, 3.0, -1.5};

    for (bool applyTilt : {true, false}) {
        SCOPED_TRACE(applyTilt);
        const LasBytes las = exportGrid(grid, nullptr, {false, false, applyTilt}, quarterTurn);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(las.offset(axis), levelledOffsets[axis], 1e-12) << axis;
        const std::array<double, 3> first{las.coordinate(0, 0), las.coordinate(0, 1), las.coordinate(0, 2)};
        // Without tilt, the first point keeps its measured position, stored relative to the
        // levelled offsets.
        const std::array<double, 3> expected = applyTilt ? std::array{3.0, 2.0, -1.0} : std::array{1.0, 2.0, 3.0};
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(first[axis], expected[axis], kScale / 2) << axis;
    }
}

TEST_F(LasExportTest, GridWithoutValidPointsGivesAnEmptyCloud)
{
    // The only given cell has intensity 0, so just the header and projection record are written.
    const TLoadedGrid grid = makeGrid(2, 2, {{1, 2, 3, 0, 0}});
    const LasBytes las = exportGrid(grid, nullptr, {});
    EXPECT_EQ(las.bytes.size(), 284u);
    EXPECT_EQ(las.pointCount(), 0u);
    EXPECT_EQ(las.at<uint32_t>(111), 0u);
}

TEST_F(LasExportTest, ProgressPerRowAndStopLeavesTheEarlierFileAsItWas)
{
    const TTiltCompensator tilt;
    ProgressLog log;
    // Progress is mapped into 80 to 100. The grid has two rows, so the reports are 90 and then
    // 100.
    const NuboProgressCBDef range = log.range(80, 100);
    ASSERT_EQ(nuboExportLas(testing_support::twoWorkers(), smallGrid(), nullptr, tilt, {}, path, &range), S_OK);
    EXPECT_EQ(log.values, (std::vector<int32_t>{90, 100}));
    const std::string earlier = readText(path);

    // Stopping at the first or the second report must end in QRLNUBO_ABORTED.
    for (size_t stopAt : {1, 2}) {
        ProgressLog stopping;
        stopping.stopAt = stopAt;
        const NuboProgressCBDef stoppingRange = stopping.range(0, 100);
        // A different export (grey colour), so that a replaced file would show.
        EXPECT_EQ(nuboExportLas(testing_support::twoWorkers(), smallGrid(), nullptr, tilt, {false, true, false}, path, &stoppingRange),
                  QRLNUBO_ABORTED);
        // The aborted export must leave the file from the first export byte-for-byte as it was.
        EXPECT_EQ(readText(path), earlier) << stopAt;
        // The earlier file must be the only entry in the directory afterwards.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
    }
}

TEST_F(LasExportTest, ReplacesAnExistingFileAndFailsWhereNoneCanBeCreated)
{
    const TTiltCompensator tilt;
    // Prefilling 1000 bytes means any leftover bytes would make the result longer than the
    // expected 344.
    std::ofstream(path) << std::string(1000, 'x');
    ASSERT_EQ(nuboExportLas(testing_support::twoWorkers(), smallGrid(), nullptr, tilt, {}, path, nullptr), S_OK);
    EXPECT_EQ(readText(path).size(), 284u + 3 * 20);
    // A file in a directory that does not exist cannot be created, and the export reports E_FAIL.
    EXPECT_EQ(nuboExportLas(testing_support::twoWorkers(), smallGrid(), nullptr, tilt, {}, dir.file("missing/st01.las"), nullptr), E_FAIL);
}

} // namespace
