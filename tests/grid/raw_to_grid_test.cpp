// Raw scans of the synthetic scanner converted to grid files: every cell against the raw reader's
// point for it, missing and repeated passes, the late two-pass shift, header values, tilt, a
// whole station on the room's walls, and the refusals.
#include "grid/raw_to_grid.h"

#include "archive/archive_reader.h"
#include "core/qls_memory_stream.h"
#include "grid/grid_reader.h"
#include "platform/little_endian.h"
#include "support/failing_stream.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace q4sim;
using testing_support::FailingStream;

namespace {

// The converter's own settings: equalized, gamma-corrected intensities.
constexpr unsigned kConverterFlags = QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma;
// The converter gets this value as its gamma, while the reference reader gets its reciprocal as
// gammaExponent; expected intensities match only while both come from this one constant.
constexpr double kGamma = 2.2;

// Writes the synthetic scan into memory and returns the bytes. A writer result other than kWritten
// marks the test failed, but whatever was written is still returned.
std::string rawBytes(const ScanSettings& settings)
{
    FailingStream stream;
    EXPECT_EQ(writeRawScan(settings, stream), kWritten);
    return stream.content();
}

// Where column record k of a synthetic scan begins.
size_t columnOffset(const ScanSettings& settings, int k)
{
    // The file layout is a file header, a descriptor whose size depends on the version, an
    // optional instrument block (its header plus its data) and then fixed-size column records. So
    // record k starts after k of those records.
    const uint32_t v = settings.version;
    const size_t instrument = rawHasInstrumentBlock(v) ? kRawInstrumentHeaderSize + settings.instrument.dataSize : 0;
    return kRawFileHeaderSize + rawDescriptorFileSize(v) + instrument + size_t(k) * rawColumnRecordSize(v, settings.pointsPerColumn);
}

// The descriptor directly follows the file header, so these are absolute file offsets that can be
// patched in place.
constexpr size_t kColumnCountAt = kRawFileHeaderSize + offsetof(__QLSRawFileDescriptor, columnCount);
constexpr size_t kPointsPerColumnAt = kRawFileHeaderSize + offsetof(__QLSRawFileDescriptor, pointsPerColumn);

// Takes column records out of the file (indexes in decreasing order) and fixes the count.
void removeColumns(std::string& bytes, const ScanSettings& settings, std::initializer_list<int> columns)
{
    // Indexes must come in decreasing order. Erasing a lower record first would shift every later
    // record, and a higher index would then name the wrong one.
    for (int k : columns)
        bytes.erase(columnOffset(settings, k), size_t(rawColumnRecordSize(settings.version, settings.pointsPerColumn)));
    // The descriptor's count is lowered by the number removed so the reader does not look for
    // records that are gone. For example, 16 columns with {6, 5} removed are stored as 14.
    qlsCore::storeLE<int32_t>(bytes.data() + kColumnCountAt, settings.columns - int32_t(columns.size()));
}

// A grid file as the grid reader delivers it: its header and every record of its one block as a
// type 2 record (type 0 records leave the raw part zero).
struct Grid {
    // Left zeroed until the reader reports a header, so a grid with no header keeps rows and
    // columns at 0.
    __QRLHeader header{};
    // Stays kQrlTypeNone when no format block is reported, which is how the refusal test sees that
    // nothing past the header was written.
    int type = kQrlTypeNone;
    std::vector<__QRLPoint2> cells;  // in file order: column after column
    // The layout is column-major. With 120 rows, at(5, 1) is cells[125].
    const __QRLPoint2& at(int row, int column) const { return cells[size_t(column) * header.rows + size_t(row)]; }
};

class GridCollector : public QLSQrlFileReader {
public:
    using QLSQrlFileReader::QLSQrlFileReader;

    bool OnHeaderRead(const __QRLHeader& header) override
    {
        // Only copies the header; the return value is whatever the reader expects from this
        // callback.
        grid.header = header;
        return false;
    }
    bool OnFormatBegin(const __QRLFormatDescriptor& descriptor, const void*) override
    {
        // Records which record type the single block uses, so tests can tell type 0 from type 2
        // output.
        grid.type = descriptor.dataType;
        return false;
    }
    // The records come in file order; their place is counted here rather than taken from the
    // reader's arguments.
    bool OnPointRead0(int, int, const __QRLPointCoords& record) override
    {
        // A type 0 record gets a zeroed raw part, so both record types can be compared through the
        // same __QRLPoint2 and sameCell.
        grid.cells.push_back({record, {}});
        return true;
    }
    bool OnPointRead2(int, int, const __QRLPoint2& record) override
    {
        grid.cells.push_back(record);
        return true;
    }

    // Filled by the callbacks during Read and moved out by decodeGrid.
    Grid grid;
};

// Decodes grid bytes through the real grid reader and expects a successful read plus the trailer
// tag at the very end. This holds even for output of a refused conversion.
Grid decodeGrid(const std::string& bytes)
{
    FailingStream stream(0, bytes);
    GridCollector reader(&stream);
    EXPECT_EQ(reader.Read(), kQrlReadOk);
    // Closed with no block left open.
    EXPECT_TRUE(bytes.size() >= kQrlTrailerSize &&
                qrlTagEquals(bytes.data() + bytes.size() - kQrlTrailerSize, kQrlTrailerTag));
    // The collector is local, so its grid is moved out rather than copied.
    return std::move(reader.grid);
}

// Converts raw bytes through the stream form into grid bytes.
int convert(const std::string& raw, std::string& grid, unsigned flags, unsigned options,
            QLSRawToQrlObserver* observer = nullptr)
{
    // The arguments are fixed for every test: two workers, kGamma and no extra streams. Only
    // flags, options and the observer vary.
    FailingStream source(0, raw), destination;
    const int result = convertRawFileToQrlFile(testing_support::twoWorkers(), &source, &destination, flags, options, kGamma, observer, 0, nullptr, nullptr);
    // The destination content is taken whatever the result, so refusal tests can still decode what
    // was written before the error code.
    grid = destination.content();
    return result;
}

// What the raw reader delivers for each column, in delivery order.
class CollectingReader : public QLSRawFileReader {
public:
    // The reference values for one column, with the point arrays copied as pointsPerColumn entries
    // each, so they can be compared after Read returns.
    struct Column {
        int pass;
        __QLSRawFileColumnHeader header;
        std::vector<__QLSRawFilePoint> points;
        std::vector<__QLSConvertedPoint> converted;
    };

    using QLSRawFileReader::QLSRawFileReader;

    bool OnColumnRead2(const __QLSRawFileDescriptor& d, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader& header,
                       int pass, const __QLSRawFilePoint* points, const __QLSConvertedPoint* converted) override
    {
        // The pass comes from the reader, not from the column's position in the file. Tests derive
        // grid rows from it.
        columns.push_back({pass, header, {points, points + d.pointsPerColumn}, {converted, converted + d.pointsPerColumn}});
        return false;
    }

    std::vector<Column> columns;
};

// Reads the raw bytes with the same equalize, gamma and reverse flags the conversion uses, giving
// the points each grid cell is expected to hold. Read(false) must return 0.
std::vector<CollectingReader::Column> readColumns(const std::string& raw, unsigned flags)
{
    FailingStream source(0, raw);
    CollectingReader reader(testing_support::twoWorkers(), &source);
    reader.SetFlags(flags);
    // This is the reciprocal of the gamma given to the converter; see kGamma.
    reader.gammaExponent = 1 / kGamma;
    EXPECT_EQ(reader.Read(false), 0);
    return std::move(reader.columns);
}

// The cell of a row with no measure: coordinates and intensity marked absent, raw distance and
// pulse width marked absent, angle and row 0. Tests that expect a particular row set it after
// copying.
constexpr __QRLPoint2 kEmptyCell = {{kQrlNoPoint, kQrlNoPoint, kQrlNoPoint, kQrlIntensityNone, 0},
                                    {0, kQrlRawDistanceNone, kQrlPulseWidthNone, 0}};

// The cell of measure i of a delivered column: its point to the nearest 0.1 mm, ties to even
// (the synthetic room puts some points exactly half-way).
__QRLPoint2 expectedCell(const CollectingReader::Column& column, int i, int row, bool equalized, bool rawRecords)
{
    const __QLSRawFilePoint& raw = column.points[size_t(i)];
    const QLSRawFileReader::__QLSConvertedPoint& p = column.converted[size_t(i)];
    // A measure counts as a point only when calcPointFlags reports no flag. Otherwise the
    // coordinates stay absent, but the raw distance is still kept below.
    const bool valid = calcPointFlags(raw, 0) == 0;
    __QRLPoint2 cell = kEmptyCell;
    if (valid) {
        // Intensity is scaled to 65534 when equalized and to 32767 otherwise, floored and capped
        // at 65535. For example, 0.5 gives 32767 equalized and 16383 not equalized.
        const double intensity = std::floor(p.intensity * (equalized ? 65534 : 32767));
        // Reader coordinates are in metres, so multiplying by 1e4 gives tenths of a millimetre.
        // For example, x = 1.23456 becomes 12345.6 and rounds to 12346.
        cell.coords = {int32_t(std::nearbyint(p.x * 1e4)), int32_t(std::nearbyint(p.y * 1e4)),
                       int32_t(std::nearbyint(p.z * 1e4)), uint16_t(std::min(intensity, 65535.0)), 0};
    }
    // The horizontal angle comes from the column header and the row is the grid row. The pulse
    // width is kept only for a valid point, while the distance is kept in both cases.
    cell.raw = {column.header.horizontalAngle, raw.distance, uint16_t(valid ? raw.pulseWidth : 0), uint16_t(row)};
    if (!rawRecords)
        cell.raw = {};
    return cell;
}

// Compares every field and also requires the actual reserved field to be 0. On a mismatch, both
// cells are printed in full so the differing field can be seen.
testing::AssertionResult sameCell(const __QRLPoint2& actual, const __QRLPoint2& expected)
{
    const __QRLPointCoords &a = actual.coords, &e = expected.coords;
    const __QRLPointRAW &ar = actual.raw, &er = expected.raw;
    if (a.x == e.x && a.y == e.y && a.z == e.z && a.intensity == e.intensity && a.reserved == 0 &&
        ar.horizontalAngle == er.horizontalAngle && ar.distance == er.distance && ar.pulseWidth == er.pulseWidth &&
        ar.row == er.row)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cell (" << a.x << ", " << a.y << ", " << a.z << ", " << a.intensity << " | "
                                       << ar.horizontalAngle << ", " << ar.distance << ", " << ar.pulseWidth << ", "
                                       << ar.row << ") expected (" << e.x << ", " << e.y << ", " << e.z << ", "
                                       << e.intensity << " | " << er.horizontalAngle << ", " << er.distance << ", "
                                       << er.pulseWidth << ", " << er.row << ")";
}

// Records the grid columns reported as lacking passes.
class MissRecorder : public QLSRawToQrlObserver {
public:
    // Every callback but ColumnMissScan is a no-op. Progress answers true throughout.
    void FileInfo(const __QLSRawFileInfo&) override {}
    bool Progress(QLSRawFileReader::__QLSReadingPhase, int, int) override { return true; }
    void UsingPulseWidthParameters(int, const double*) override {}
    void EqualizationDone(double, double, double, double) override {}
    void ColumnMissScan(int missingPasses, int gridColumn) override { misses.emplace_back(missingPasses, gridColumn); }

    // Pairs of (missing passes, grid column), in the order the converter reports them.
    std::vector<std::pair<int, int>> misses;
};

// ---------------------------------------------------------------------------------------------

struct CellCase {
    const char* what;
    uint32_t version;
    int32_t passes;
    unsigned flags;
    unsigned options;
    // 45000 is 45 degrees; 45045 puts the first pass late by the amount the case names as two
    // rows.
    int32_t verticalStart;  // millidegrees
    int rowShift;           // rows the grid moves down
    // The same share is given to each of the six kinds of failed measure, so every kind of invalid
    // point turns up in the grid.
    double invalidShare;    // of each kind of failed measure
};

// The version 8 interpolation case has no missing pass, so interpolation must leave every cell
// exactly as the reader's point.
const CellCase kCellCases[] = {
    {"one pass", 14, 1, kConverterFlags, 0, 45000, 0, 0.02},
    {"one pass, not equalized", 14, 1, QLSRawFileReader::rfGamma, 0, 45000, 0, 0.02},
    {"two passes, raw records", 14, 2, kConverterFlags, kRawToGridRawRecords, 45000, 0, 0.02},
    {"four passes", 14, 4, kConverterFlags, 0, 45000, 0, 0.02},
    {"four passes, version 13, reversed columns, raw records", 13, 4,
     kConverterFlags | QLSRawFileReader::rfReverseColumns, kRawToGridRawRecords, 45000, 0, 0.02},
    {"four passes, version 8, interpolation on a complete scan", 8, 4, kConverterFlags, kRawToGridInterpolate, 45000,
     0, 0.02},
    // Raw pulse widths and output scaling would spoil grid intensities; the conversion drops them.
    {"two passes, pulse-width intensity and scaling asked for", 14, 2,
     kConverterFlags | QLSRawFileReader::rfPulseWidthIntensity | QLSRawFileReader::rfScale255, 0, 45000, 0, 0},
    {"two passes starting two rows late, raw records", 14, 2, kConverterFlags, kRawToGridRawRecords, 45045, 2, 0.02},
};

// Gives gtest the case's description for its output instead of a byte dump.
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.what; }

class RawToGridCells : public testing::TestWithParam<CellCase> {};

TEST_P(RawToGridCells, EveryCellIsTheReadersPointToTheNearestTenthOfAMillimetre)
{
    const CellCase& c = GetParam();
    ScanSettings settings;
    settings.version = c.version;
    settings.passes = c.passes;
    settings.columns = 24;
    settings.pointsPerColumn = 40;
    settings.verticalStart = c.verticalStart;
    settings.invalid = {c.invalidShare, c.invalidShare, c.invalidShare, c.invalidShare, c.invalidShare, c.invalidShare};
    const std::string raw = rawBytes(settings);
    std::string bytes;
    // Converted through the stream form; a nonzero result stops this case.
    ASSERT_EQ(convert(raw, bytes, c.flags, c.options), 0);
    const Grid grid = decodeGrid(bytes);

    const bool rawRecords = c.options & kRawToGridRawRecords;
    // Passes interleave into rows, so a grid column holds P file columns. Example: four passes, 24
    // columns and 40 points give C = 6 and R = 160.
    const int P = c.passes, R = P * settings.pointsPerColumn, C = settings.columns / P;
    EXPECT_EQ(grid.type, rawRecords ? kQrlTypePoint2 : kQrlTypeCoords);
    ASSERT_EQ(int(grid.header.columns), C);
    ASSERT_EQ(int(grid.header.rows), R);
    // The exact size proves one block of C × R records between the header, the descriptor and the
    // trailer, with nothing else written.
    ASSERT_EQ(bytes.size(), kQrlHeaderSize + kQrlDescriptorLength + size_t(C) * R * qrlRecordSize(grid.type) + kQrlTrailerSize);

    // Pulse-width intensity and scaling are masked out because the conversion drops them, so the
    // reference reader must not apply them either.
    const unsigned readerFlags = c.flags & (kConverterFlags | QLSRawFileReader::rfReverseColumns);
    const auto columns = readColumns(raw, readerFlags);
    ASSERT_EQ(columns.size(), size_t(settings.columns));
    const bool equalized = readerFlags & QLSRawFileReader::rfEqualize;
    int valid = 0;
    for (int k = 0; k < settings.columns; ++k) {
        const CollectingReader::Column& column = columns[size_t(k)];
        // Reversed columns arrive last pass first, so the grid columns still hold P of them.
        ASSERT_EQ(column.pass, (c.flags & QLSRawFileReader::rfReverseColumns) ? P - 1 - k % P : k % P);
        for (int i = 0; i < settings.pointsPerColumn; ++i) {
            // Example: with P = 4, measure 3 of pass 2 lands in row 14.
            const int row = column.pass + i * P;
            // The shift pushes the last rows out of the grid. With two passes, 40 points and a
            // shift of 2, pass 0's measure 39 would land in row 80, which does not exist.
            if (row + c.rowShift >= R)
                continue;
            const __QRLPoint2& cell = grid.at(row + c.rowShift, k / P);
            ASSERT_TRUE(sameCell(cell, expectedCell(column, i, row, equalized, rawRecords)))
                << "file column " << k << ", measure " << i;
            // Counts the points actually present so the final check can reject a grid of mostly
            // empty cells.
            valid += cell.coords.x != kQrlNoPoint;
        }
    }
    // The rows opened at the top by a late start must be empty cells. They still carry their own
    // row index and the column's horizontal angle, read here from a shifted row of the same
    // column.
    if (c.rowShift > 0)
        for (int g = 0; g < C; ++g)
            for (int row = 0; row < c.rowShift; ++row) {
                __QRLPoint2 opened = kEmptyCell;
                opened.raw.horizontalAngle = grid.at(row + c.rowShift, g).raw.horizontalAngle;
                opened.raw.row = uint16_t(row);
                EXPECT_TRUE(sameCell(grid.at(row, g), opened)) << "column " << g << ", row " << row;
            }
    // Without this, a grid and reader that both had almost no valid points would pass the cell
    // checks trivially.
    EXPECT_GT(valid, settings.columns * settings.pointsPerColumn / 2);
}

INSTANTIATE_TEST_SUITE_P(Scans, RawToGridCells, testing::ValuesIn(kCellCases));

// ---------------------------------------------------------------------------------------------

// The averaging of a grid cell between two neighbours; one without a point (or measure) is copied.
__QRLPoint2 between(const __QRLPoint2& below, const __QRLPoint2& above, int row)
{
    __QRLPoint2 cell;
    // The sum is taken in 64 bits so two large values cannot overflow, and the division truncates
    // toward zero: mid(3, 4) is 3 and mid(-3, -4) is -3.
    const auto mid = [](auto a, auto b) { return decltype(a)((int64_t(a) + int64_t(b)) / 2); };
    // If either neighbour lacks a point, its empty coordinates are copied, so the averaged cell
    // has no point either.
    cell.coords = below.coords.intensity == kQrlIntensityNone   ? below.coords
                  : above.coords.intensity == kQrlIntensityNone ? above.coords
                                                                : __QRLPointCoords{mid(below.coords.x, above.coords.x),
                                                                                   mid(below.coords.y, above.coords.y),
                                                                                   mid(below.coords.z, above.coords.z),
                                                                                   mid(below.coords.intensity, above.coords.intensity), 0};
    // The raw part is chosen the same way, keyed on an absent pulse width instead of an absent
    // intensity.
    cell.raw = below.raw.pulseWidth == kQrlPulseWidthNone   ? below.raw
               : above.raw.pulseWidth == kQrlPulseWidthNone ? above.raw
                                                            : __QRLPointRAW{mid(below.raw.horizontalAngle, above.raw.horizontalAngle),
                                                                            mid(below.raw.distance, above.raw.distance),
                                                                            mid(below.raw.pulseWidth, above.raw.pulseWidth), 0};
    // The neighbours' row numbers do not carry over; the filled cell gets its own.
    cell.raw.row = uint16_t(row);
    return cell;
}

// A neighbour taken whole, with only the row renumbered.
__QRLPoint2 copyOf(__QRLPoint2 cell, int row)
{
    cell.raw.row = uint16_t(row);
    return cell;
}

struct MissCase {
    const char* what;
    std::initializer_list<int> removed;  // file columns, decreasing; all of grid column 1
    unsigned options;
    // The cell expected in row 4i + pass of grid column 1 for a removed pass, from the grid's
    // other rows (which hold the reader's points).
    __QRLPoint2 (*fill)(const Grid& grid, int i, int pass);
};

// With four passes, file columns 4 to 7 form grid column 1, so removing 6 takes out its pass 2 and
// removing 5 takes out its pass 1.
const MissCase kMissCases[] = {
    {"pass 2 missing", {6}, kRawToGridRawRecords, [](const Grid&, int, int) { return kEmptyCell; }},
    {"pass 2 interpolated", {6}, kRawToGridRawRecords | kRawToGridInterpolate,
     [](const Grid& g, int i, int) { return between(g.at(4 * i + 1, 1), g.at(4 * i + 3, 1), 4 * i + 2); }},
    // Pass 1 has only pass 0 beside it and is copied from it; pass 2 then lies between 1 and 3.
    {"passes 1 and 2 interpolated", {6, 5}, kRawToGridRawRecords | kRawToGridInterpolate,
     [](const Grid& g, int i, int pass) {
         const __QRLPoint2 copied = copyOf(g.at(4 * i, 1), 4 * i + 1);
         return pass == 1 ? copied : between(copied, g.at(4 * i + 3, 1), 4 * i + 2);
     }},
    {"pass 2 interpolated into type 0 records", {6}, kRawToGridInterpolate,
     [](const Grid& g, int i, int) { return __QRLPoint2{between(g.at(4 * i + 1, 1), g.at(4 * i + 3, 1), 0).coords, {}}; }},
};

void PrintTo(const MissCase& c, std::ostream* os) { *os << c.what; }

class RawToGridMissingPasses : public testing::TestWithParam<MissCase> {};

TEST_P(RawToGridMissingPasses, AreReportedAndLeftEmptyOrFilledFromTheirNeighbours)
{
    const MissCase& c = GetParam();
    ScanSettings settings;
    settings.passes = 4;
    // Four passes, 16 columns and 30 points make four grid columns of 120 rows when nothing is
    // removed.
    settings.columns = 16;
    settings.pointsPerColumn = 30;
    settings.invalid = {0.03, 0.03, 0.03, 0.03, 0.03, 0.03};
    std::string raw = rawBytes(settings);
    removeColumns(raw, settings, c.removed);

    std::string bytes;
    MissRecorder observer;
    ASSERT_EQ(convert(raw, bytes, kConverterFlags, c.options, &observer), 0);
    const Grid grid = decodeGrid(bytes);
    // One report for grid column 1, counting the passes removed from it.
    EXPECT_EQ(observer.misses, (std::vector<std::pair<int, int>>{{int(c.removed.size()), 1}}));
    // The descriptor's count gives one grid column too few; the records written correct it.
    ASSERT_EQ(grid.header.columns, 4u);
    ASSERT_EQ(grid.header.rows, 120u);

    const auto columns = readColumns(raw, kConverterFlags);
    const int n = int(c.removed.size());
    ASSERT_EQ(int(columns.size()), settings.columns - n);
    const bool rawRecords = c.options & kRawToGridRawRecords;
    for (int k = 0; k < int(columns.size()); ++k) {
        // Columns before the removed ones keep their grid column; those after move back by n
        // places. With n = 2, k = 6 gives (6 + 2) / 4 = 2 and k = 13 gives 3.
        const int gridColumn = k < 4 ? 0 : k < 8 - n ? 1 : (k + n) / 4;
        for (int i = 0; i < settings.pointsPerColumn; ++i) {
            // Each surviving column must still hold exactly the reader's points in its own pass's
            // rows.
            const int row = columns[size_t(k)].pass + 4 * i;
            ASSERT_TRUE(sameCell(grid.at(row, gridColumn), expectedCell(columns[size_t(k)], i, row, true, rawRecords)))
                << "file column " << k << ", measure " << i;
        }
    }
    for (int removed : c.removed)
        for (int i = 0; i < settings.pointsPerColumn; ++i) {
            // Example: removed file column 6 is pass 2, so its cells are rows 2, 6, 10 and so on.
            const int pass = removed % 4, row = 4 * i + pass;
            ASSERT_TRUE(sameCell(grid.at(row, 1), c.fill(grid, i, pass))) << "row " << row;
        }
}

INSTANTIATE_TEST_SUITE_P(Scans, RawToGridMissingPasses, testing::ValuesIn(kMissCases));

TEST(RawToGrid, APassWithNeitherNeighbourIsFilledInASecondRound)
{
    ScanSettings settings;
    settings.passes = 4;
    settings.columns = 16;
    settings.pointsPerColumn = 30;
    settings.invalid = {0.03, 0.03, 0.03, 0.03, 0.03, 0.03};
    std::string raw = rawBytes(settings);
    // Grid column 1 keeps only pass 2: passes 0 and 1 are taken out and pass 3 comes as a
    // second pass 2, which closes the grid column.
    const size_t startAt = offsetof(__QLSRawFileColumnHeader, verticalStart);
    // Column 7 takes pass 2's vertical start from column 6. After the removal below, the pass 2
    // that follows the remaining one repeats it.
    std::memcpy(raw.data() + columnOffset(settings, 7) + startAt, raw.data() + columnOffset(settings, 6) + startAt, 4);
    // Removing 5 and 4 leaves column 6 as the first record of grid column 1, now at index 4.
    removeColumns(raw, settings, {5, 4});

    std::string bytes;
    MissRecorder observer;
    ASSERT_EQ(convert(raw, bytes, kConverterFlags, kRawToGridRawRecords | kRawToGridInterpolate, &observer), 0);
    const Grid grid = decodeGrid(bytes);
    ASSERT_FALSE(observer.misses.empty());
    // Only the first report is checked: grid column 1 lacks three of its four passes.
    EXPECT_EQ(observer.misses[0], std::make_pair(3, 1));

    const auto columns = readColumns(raw, kConverterFlags);
    // The remaining column of grid column 1 now sits at index 4 and must still be read as pass 2.
    ASSERT_EQ(columns[4].pass, 2);
    for (int i = 0; i < settings.pointsPerColumn; ++i) {
        const int row = 4 * i;
        ASSERT_TRUE(sameCell(grid.at(row + 2, 1), expectedCell(columns[4], i, row + 2, true, true))) << i;
        // Passes 1 and 3 have pass 2 on one side only and copy it; pass 0 then lies between them.
        ASSERT_TRUE(sameCell(grid.at(row + 1, 1), copyOf(grid.at(row + 2, 1), row + 1))) << i;
        ASSERT_TRUE(sameCell(grid.at(row + 3, 1), copyOf(grid.at(row + 2, 1), row + 3))) << i;
        // In the first group there is no row above, so both neighbours are row 1 and the average
        // reproduces it.
        ASSERT_TRUE(sameCell(grid.at(row, 1), between(grid.at(i == 0 ? 1 : row - 1, 1), grid.at(row + 1, 1), row)))
            << i;
    }
}

TEST(RawToGrid, ARepeatedPassClosesTheGridColumnItWouldOverwrite)
{
    ScanSettings settings;
    settings.passes = 4;
    settings.columns = 16;
    settings.pointsPerColumn = 20;
    std::string raw = rawBytes(settings);
    // File column 7, the last pass of grid column 1, made to start where pass 0 starts.
    const size_t startAt = columnOffset(settings, 7) + offsetof(__QLSRawFileColumnHeader, verticalStart);
    qlsCore::storeLE<uint32_t>(raw.data() + startAt, qlsCore::loadLE<uint32_t>(raw.data() + columnOffset(settings, 0) + 12));

    std::string bytes;
    MissRecorder observer;
    ASSERT_EQ(convert(raw, bytes, kConverterFlags, kRawToGridRawRecords, &observer), 0);
    const Grid grid = decodeGrid(bytes);
    // Column 7 arrives as a second pass 0: grid column 1 goes out without pass 3, and column 7
    // alone makes grid column 2 when column 8 brings pass 0 again.
    EXPECT_EQ(observer.misses, (std::vector<std::pair<int, int>>{{1, 1}, {3, 2}}));
    // Five grid columns: file columns 0–3, 4–6, 7 alone, 8–11 and 12–15, as in gridColumnOf.
    ASSERT_EQ(grid.header.columns, 5u);

    const auto columns = readColumns(raw, kConverterFlags);
    ASSERT_EQ(columns[7].pass, 0);
    const int gridColumnOf[16] = {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    for (int k = 0; k < settings.columns; ++k)
        for (int i = 0; i < settings.pointsPerColumn; ++i) {
            const int row = columns[size_t(k)].pass + 4 * i;
            ASSERT_TRUE(sameCell(grid.at(row, gridColumnOf[k]), expectedCell(columns[size_t(k)], i, row, true, true)))
                << "file column " << k << ", measure " << i;
        }
    for (int i = 0; i < settings.pointsPerColumn; ++i) {
        // Without interpolation, each missing pass must be an exact empty cell, zero angle and row
        // included.
        EXPECT_TRUE(sameCell(grid.at(4 * i + 3, 1), kEmptyCell)) << i;
        for (int pass = 1; pass < 4; ++pass)
            EXPECT_TRUE(sameCell(grid.at(4 * i + pass, 2), kEmptyCell)) << i;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(RawToGrid, HeaderCarriesTheScansIdentityTimesAnglesAndPosition)
{
    struct Case {
        const char* what;
        uint32_t version;
        const char* serial;
        unsigned flags;
        const char* expectedSerial;
        const char* expectedName;
        const char* expectedModel;
        unsigned expectedModelNumber;
        const char* expectedFirmware;
        bool expectedGps;
    } const cases[] = {
        {"a Q205 with its position", 14, "Q205PS312345", kConverterFlags, "Q205PS312345", "Quarlo Q205",
         "QLO-Q205/2B-CAM", 6, "2.4.1", true},
        {"position ignored", 14, "Q41NPS312345", kConverterFlags | QLSRawFileReader::rfClearGps, "Q41NPS312345",
         "Quarlo Q410", "QLO-Q410/2B", 5, "2.4.1", false},
        {"version 9, no serial stored", 9, "Q205PS312345", kConverterFlags, "Q410PS300000", "Quarlo Q410",
         "QLO-Q410/2B-CAM", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanSettings settings;
        settings.version = c.version;
        // Two passes make the 10 columns into five grid columns and the 12 points into 24 rows.
        settings.mode = 5;  // two passes
        settings.columns = 10;
        settings.pointsPerColumn = 12;
        settings.serialNumber = c.serial;
        settings.horizontalStartDeg = 10.5;
        settings.horizontalSpanDeg = 90;
        settings.gps = {true, 47.25, 8.5, 412.5};
        std::string bytes;
        ASSERT_EQ(convert(rawBytes(settings), bytes, c.flags, 0), 0);
        // Only the header is checked here; cells are covered by the cell tests.
        const __QRLHeader h = decodeGrid(bytes).header;
        EXPECT_STREQ(h.serialNumber, c.expectedSerial);
        EXPECT_STREQ(h.scannerName, c.expectedName);
        EXPECT_STREQ(h.scannerModel, c.expectedModel);
        EXPECT_EQ(h.modelNumber, c.expectedModelNumber);
        // At most 8 characters are read, so a firmware field filled to its end without a
        // terminator still compares.
        EXPECT_EQ(std::string(h.scanFirmware, strnlen(h.scanFirmware, 8)), c.expectedFirmware);
        EXPECT_EQ(h.startTime, settings.startTime);
        EXPECT_EQ(h.endTime, settings.endTime);
        EXPECT_EQ(h.columns, 5u);
        EXPECT_EQ(h.rows, 24u);
        EXPECT_EQ(h.gridParameter, 1);
        // Angles are stored in units of 1/3600e9 degree: 10.5 degrees is 37.8e12.
        EXPECT_EQ(h.horizontalStartAngle, int64_t(10.5 * 3600e9));
        // This is the start angle plus the 90-degree span.
        EXPECT_EQ(h.horizontalSecondAngle, int64_t(100.5 * 3600e9));
        // The vertical start and span are ScanSettings defaults, not set in this test.
        EXPECT_EQ(h.verticalStartAngle, int64_t(45 * 3600e9));
        EXPECT_EQ(h.verticalSpan, int64_t(90 * 3600e9));
        // With rfClearGps, all three position values must be kQrlAbsent64 rather than zero.
        EXPECT_EQ(h.gpsFirst, c.expectedGps ? int64_t(47.25 * 3600e9) : kQrlAbsent64);
        EXPECT_EQ(h.gpsSecond, c.expectedGps ? int64_t(8.5 * 3600e9) : kQrlAbsent64);
        // Altitude is stored in millionths of the unit given, so 412.5 becomes 412500000.
        EXPECT_EQ(h.gpsAltitude, c.expectedGps ? int64_t(412.5e6) : kQrlAbsent64);
    }
}

TEST(RawToGrid, OddLastPassIsWrittenAsItIsAtTheEnd)
{
    ScanSettings settings;
    settings.passes = 4;
    settings.columns = 12;
    settings.pointsPerColumn = 15;
    std::string raw = rawBytes(settings);
    // Ten columns remain: two complete grid columns and passes 0 and 1 of a third.
    removeColumns(raw, settings, {11, 10});  // two grid columns and two passes of a third
    MissRecorder observer;
    std::string bytes;
    ASSERT_EQ(convert(raw, bytes, kConverterFlags, kRawToGridInterpolate, &observer), 0);
    const Grid grid = decodeGrid(bytes);
    // Interpolation is asked for, yet a trailing partial grid column is neither reported as
    // missing passes nor filled.
    EXPECT_TRUE(observer.misses.empty());
    ASSERT_EQ(grid.header.columns, 3u);
    for (int i = 0; i < settings.pointsPerColumn; ++i) {
        EXPECT_NE(grid.at(4 * i + 1, 2).coords.x, kQrlNoPoint) << i;
        // Rows of the absent passes 2 and 3 hold empty coordinates. Type 0 output gives them a
        // zeroed raw part.
        EXPECT_TRUE(sameCell(grid.at(4 * i + 2, 2), {kEmptyCell.coords, {}})) << i;
        EXPECT_TRUE(sameCell(grid.at(4 * i + 3, 2), {kEmptyCell.coords, {}})) << i;
    }
}

TEST(RawToGrid, TiltReadingsAreAveragedIntoTheHeadersTiltVector)
{
    struct Case {
        const char* what;
        uint32_t version;
        bool tilted;
        unsigned flags;
    } const cases[] = {
        {"version 14", 14, true, kConverterFlags},
        {"version 13, readings turned back with the head", 13, true, kConverterFlags},
        {"version 8, encoder counts", 8, true, kConverterFlags},
        {"tilt ignored", 14, true, kConverterFlags | QLSRawFileReader::rfClearTilt},
        {"no readings", 14, false, kConverterFlags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanSettings settings;
        settings.version = c.version;
        settings.passes = 4;
        settings.columns = 32;
        settings.pointsPerColumn = 10;
        settings.pose.tilted = c.tilted;
        settings.pose.aboutX = 0.03;
        settings.pose.aboutY = -0.02;
        std::string bytes;
        ASSERT_EQ(convert(rawBytes(settings), bytes, c.flags, 0), 0);
        const __QRLHeader h = decodeGrid(bytes).header;
        // With no readings, or with rfClearTilt, the tilt vector must be exactly zero rather than
        // close to it.
        if (!c.tilted || (c.flags & QLSRawFileReader::rfClearTilt)) {
            EXPECT_EQ(h.tilt[0], 0);
            EXPECT_EQ(h.tilt[1], 0);
            EXPECT_EQ(h.tilt[2], 0);
            continue;
        }
        // Each reading is stored to 2^-29; turning it back and averaging adds a few units.
        const Vec3 level = settings.pose.levelVector();
        EXPECT_NEAR(h.tilt[0], level.x * 0x1p29, 4);
        EXPECT_NEAR(h.tilt[1], level.y * 0x1p29, 4);
        EXPECT_NEAR(h.tilt[2], level.z * 0x1p29, 4);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(RawToGrid, StationGridPointsLieOnTheRoomsSurfaces)
{
    StationSettings station;
    // 160 columns of four passes and 60 points give 40 grid columns of 240 rows.
    station.scan.columns = 160;
    station.scan.pointsPerColumn = 60;
    station.scan.passes = 4;
    station.scan.pose.tilted = true;
    station.scan.pose.aboutX = 0.02;
    station.scan.invalid = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02};
    QLSMemoryStream archiveBytes;
    ASSERT_EQ(writeStation(station, archiveBytes), kWritten);
    archiveBytes.SetPosition(0);
    QLSArchiveFileReader archive(&archiveBytes);
    ASSERT_EQ(archive.Read(), 0);
    // Entries are scanned until GetFileName returns null. If no entry has this name, rawEntry
    // stays -1 and the test stops.
    int rawEntry = -1;
    for (int i = 0; archive.GetFileName(i) != nullptr; ++i)
        if (std::string(archive.GetFileName(i)) == "Station001.q4r")
            rawEntry = i;
    ASSERT_GE(rawEntry, 0);

    FailingStream destination;
    // The converter reads the archive entry's own stream, not a copy of its bytes.
    ASSERT_EQ(convertRawFileToQrlFile(testing_support::twoWorkers(), archive.GetStream(rawEntry), &destination, kConverterFlags, 0, kGamma, nullptr, 0,
                                      nullptr, nullptr),
              0);
    const Grid grid = decodeGrid(destination.content());
    ASSERT_EQ(grid.header.columns, 40u);
    ASSERT_EQ(grid.header.rows, 240u);

    // The model counts the measures without flags over the whole scan. An equal count of grid
    // points shows that none was lost or made up.
    const ScanModel model(station.scan);
    int expectedValid = 0;
    for (int c = 0; c < station.scan.columns; ++c)
        for (int j = 0; j < station.scan.pointsPerColumn; ++j)
            expectedValid += model.measure(c, j).flags == 0;
    int valid = 0, offWall = 0;
    for (const __QRLPoint2& cell : grid.cells) {
        if (cell.coords.x == kQrlNoPoint)
            continue;
        ++valid;
        // Equalized intensities must be present and lie in 1 to 65534.
        EXPECT_TRUE(cell.coords.intensity > 0 && cell.coords.intensity <= 65534);
        const Vec3 p{cell.coords.x / 1e4, cell.coords.y / 1e4, cell.coords.z / 1e4};
        // Distances are stored to 0.1 mm and so are the grid's coordinates.
        offWall += station.scan.scene.surfaceAt(station.scan.pose.toRoom(p), 2e-4) == kNoSurface;
    }
    EXPECT_EQ(valid, expectedValid);
    EXPECT_EQ(offWall, 0);
    // The header's z statistics must at least be ordered minimum ≤ mean ≤ maximum.
    EXPECT_LE(grid.header.minimum[2], grid.header.mean[2]);
    EXPECT_LE(grid.header.mean[2], grid.header.maximum[2]);
}

// ---------------------------------------------------------------------------------------------

TEST(RawToGrid, GridColumnsBeyondTheBufferAreRefusedBeforeAnythingIsWritten)
{
    ScanSettings settings;
    settings.passes = 4;
    settings.columns = 8;
    settings.pointsPerColumn = 10;
    const std::string raw = rawBytes(settings);
    // Values above and below the range the converter takes, each patched into an otherwise valid
    // file.
    for (int32_t points : {1001, 0, -3}) {
        SCOPED_TRACE(points);
        std::string spoilt = raw;
        qlsCore::storeLE<int32_t>(spoilt.data() + kPointsPerColumnAt, points);
        std::string bytes;
        // The refusal must come before any record is written: the output decodes with no format
        // block and zero rows.
        EXPECT_EQ(convert(spoilt, bytes, kConverterFlags, 0), kRawToGridRowsOutOfRange);
        const Grid grid = decodeGrid(bytes);
        EXPECT_EQ(grid.type, kQrlTypeNone);
        EXPECT_EQ(grid.header.rows, 0u);
    }
}

std::string fileContents(const std::string& path)
{
    // An unreadable or missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RawToGrid, PathFormWritesANewFileWithItsTemperatureLog)
{
    testing_support::TempDir dir;
    ScanSettings settings;
    settings.passes = 2;
    settings.columns = 12;
    settings.pointsPerColumn = 20;
    const std::string rawPath = dir.file("scan.q4r"), gridPath = dir.file("scan.q4s"), logPath = dir.file("scan.templog");
    ASSERT_EQ(writeRawScanFile(settings, rawPath.c_str()), kWritten);
    {
        QLSFileStream log;
        ASSERT_EQ(log.Open(logPath.c_str(), QLSFileStream::ofCreateNew | QLSFileStream::ofWrite), 0);
        ASSERT_EQ(convertRawFileToQrlFile(testing_support::twoWorkers(), rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
                                          nullptr, &log),
                  0);
    }
    std::string streamed;
    ASSERT_EQ(convert(fileContents(rawPath), streamed, kConverterFlags, 0), 0);
    // The path form must produce the same bytes as the stream form for the same raw file.
    EXPECT_EQ(fileContents(gridPath), streamed);
    const std::string log = fileContents(logPath);
    // One log line is written per file column: 12 here.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), settings.columns);
    // The line for the last column (11) shows its 20 points and no missing echoes.
    EXPECT_NE(log.find("Column #00011    EDM Temp: 24.5  TotPt:    20  NoEcho:     0"), std::string::npos) << log;

    // A second conversion to an existing destination is refused, and the first file's content
    // stays unchanged.
    EXPECT_EQ(convertRawFileToQrlFile(testing_support::twoWorkers(), rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
                                      nullptr, nullptr),
              kRawToGridDestinationNotCreated);
    EXPECT_EQ(fileContents(gridPath), streamed);
    // A source that cannot be opened is reported, and no destination file is created for it.
    EXPECT_EQ(convertRawFileToQrlFile(testing_support::twoWorkers(), dir.file("missing.q4r").c_str(), dir.file("other.q4s").c_str(),
                                      kConverterFlags, 0, kGamma, nullptr, 0, nullptr, nullptr),
              kRawToGridSourceNotOpened);
    EXPECT_FALSE(QLSFileStream::exists(dir.file("other.q4s").c_str()));
}

} // namespace
