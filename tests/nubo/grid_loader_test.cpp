// Grid file loading on files built from the grid records: layout in memory, bounds and valid
// count, tilt, serial and GPS, progress and stopping, and refusals of damaged files.
#include "nubo/grid_loader.h"

#include "platform/little_endian.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using qlsCore::storeLE;
using Bytes = std::vector<uint8_t>;

namespace {

// The single test block starts right after the header, and its records start after the descriptor
// and reversed tag.
constexpr size_t kDescriptorAt = kQrlHeaderSize;  // where the one block of a test file starts
constexpr size_t kRecordsAt = kDescriptorAt + kQrlDescriptorSize + kQrlTagSize;

// Every other header field is zeroed first. Callers overwrite only what a case needs.
__QRLHeader gridHeader(uint32_t columns, uint32_t rows)
{
    __QRLHeader header;
    qrlHeaderZero(header);
    header.columns = columns;
    header.rows = rows;
    return header;
}

// A grid file as the converter writes it: the header, one normal block right behind it
// (descriptor, reversed tag, records column after column) and the trailer.
Bytes gridFileBytes(__QRLHeader header, const std::vector<__QRLPointCoords>& columnAfterColumn)
{
    constexpr size_t kRecordSize = sizeof(__QRLPointCoords);
    // Only the coordinate slot points at a block. The zeroed header leaves the other slots at 0,
    // meaning no block of those types.
    header.descriptorOffsets[kQrlTypeCoords] = kDescriptorAt;
    // Sized for the header, descriptor, tag, records and trailer. The header is encoded into the
    // front of this buffer.
    Bytes bytes(kRecordsAt + columnAfterColumn.size() * kRecordSize + kQrlTrailerSize);
    qrlEncodeHeader(header, bytes.data());

    __QRLFormatDescriptor descriptor;
    qrlDescriptorZero(descriptor);
    descriptor.length = kQrlDescriptorLength;
    descriptor.dataType = kQrlTypeCoords;
    // The block's data size matches the records actually written: 6 records give 6 *
    // sizeof(__QRLPointCoords).
    descriptor.dataSize = columnAfterColumn.size() * kRecordSize;
    qrlEncodeDescriptor(descriptor, &bytes[kDescriptorAt]);
    std::memcpy(&bytes[kDescriptorAt + kQrlDescriptorSize], kQrlReversedDescriptorTag, kQrlTagSize);

    for (size_t i = 0; i < columnAfterColumn.size(); ++i)
        qrlEncodeRecord(columnAfterColumn[i], &bytes[kRecordsAt + i * kRecordSize]);
    // The trailer fills the last kQrlTrailerSize bytes, right after the records.
    qrlEncodeTrailer(qrlMakeTrailer(), &bytes[bytes.size() - kQrlTrailerSize]);
    return bytes;
}

// 2 columns of 3 points, all valid, point (r, c) at (10c + r, -r, 100).
Bytes smallGridBytes()
{
    std::vector<__QRLPointCoords> points;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t r = 0; r < 3; ++r)
            points.push_back({10 * c + r, -r, 100, 500, 0});
    return gridFileBytes(gridHeader(2, 3), points);
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete before Open
    // reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records every progress value; answers 0 (stop) on call number stopAtCall (1-based).
struct ProgressLog {
    std::vector<int32_t> values;
    size_t stopAtCall = 0;

    static int32_t callback(int32_t value, void* context)
    {
        auto* log = static_cast<ProgressLog*>(context);
        log->values.push_back(value);
        // Only the call numbered stopAtCall answers 0. The export tests' log instead keeps
        // answering 0 from its call on, but the loader stops at the first 0 anyway.
        return log->values.size() == log->stopAtCall ? 0 : 1;
    }
    NuboProgressCBDef range(int32_t start, int32_t end)
    {
        return {&ProgressLog::callback, start, end, this};
    }
};

// Every accessor reports that nothing is loaded: no grid, no header, no descriptors.
void expectClosed(const TGridLoader& loader)
{
    EXPECT_FALSE(loader.IsOpen());
    EXPECT_EQ(loader.Grid(), nullptr);
    EXPECT_EQ(loader.Header(), nullptr);
    EXPECT_TRUE(loader.Descriptors().empty());
}

class GridLoaderTest : public ::testing::Test {
protected:
    std::string writeGrid(const Bytes& bytes)
    {
        writeBytes(path, bytes);
        return path;
    }

    testing_support::TempDir dir;
    // Declared after dir, so dir is built first and the path lies in its folder.
    std::string path = dir.file("station.q4s");
    TGridLoader loader{testing_support::twoWorkers()};
};

TEST_F(GridLoaderTest, LoadsColumnBlocksIntoRowsWithBoundsOverValidPoints)
{
    constexpr int32_t kNo = kQrlNoPoint;
    // Column after column, 3 columns of 2 rows; only the first point of each column is valid.
    const std::vector<__QRLPointCoords> points = {
        {-5, 7, 30, 1, 0},        {1, 1, 1, 0, 0},          // column 0
        {40, -2, 9, 65534, 0x1234}, {1, 1, 1, 65535, 0},    // column 1
        {12, 3, -8, 700, 0},      {kNo, kNo, kNo, 700, 0},  // column 2
    };
    ASSERT_EQ(loader.Open(writeGrid(gridFileBytes(gridHeader(3, 2), points)).c_str(), nullptr),
              S_OK);

    ASSERT_TRUE(loader.IsOpen());
    const TLoadedGrid* grid = loader.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rows, 2u);
    EXPECT_EQ(grid->columns, 3u);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 2; ++r) {
            // File record c * 2 + r must land at row r, column c: the loader turns the file's
            // column order into rows.
            EXPECT_EQ(grid->at(r, c).x, points[c * 2 + r].x) << r << "," << c;
            EXPECT_EQ(grid->row(r)[c].intensity, points[c * 2 + r].intensity) << r << "," << c;
        }
    EXPECT_EQ(grid->at(0, 1).reserved, 0x1234);  // carried along
    // Only 3 points are valid. Intensity 0, intensity 65535 and an x of kQrlNoPoint each make a
    // point invalid, while 65534 still counts as valid.
    EXPECT_EQ(grid->validCount, 3);
    // Bounds cover the valid points only: x from -5 to 40, y from -2 to 7, z from -8 to 30. The
    // invalid (1,1,1) points are left out.
    EXPECT_EQ(grid->minimum[0], -5);
    EXPECT_EQ(grid->minimum[1], -2);
    EXPECT_EQ(grid->minimum[2], -8);
    EXPECT_EQ(grid->maximum[0], 40);
    EXPECT_EQ(grid->maximum[1], 7);
    EXPECT_EQ(grid->maximum[2], 30);
    // One descriptor, for the single coordinate block.
    EXPECT_EQ(loader.Descriptors().size(), 1u);
}

// Enough columns of 7 rows for three groups of the reading, the last one short: every point
// lands in its place and the count and bounds cover every group, on one thread and on two.
TEST_F(GridLoaderTest, LoadsGroupsOfColumnsOnEveryThreadCount)
{
    // 160001 columns of 7 rows gives 1,120,007 records, enough for several groups of columns.
    constexpr uint32_t kRows = 7, kColumns = 160001;
    const auto pointAt = [](uint32_t r, uint32_t c) -> __QRLPointCoords {
        const auto x = static_cast<int32_t>(c), y = static_cast<int32_t>(r) - 3;
        // Intensity 0 makes the point invalid, for example at (0,0) where 0 % 11 == 0. Other
        // points get intensities from 1 to 60000.
        const uint16_t intensity = (c + r) % 11 == 0 ? 0 : uint16_t(1 + (c * 7 + r) % 60000);
        // The row number goes into the reserved field, so the whole-record compare also catches a
        // row mix-up there.
        return {x, y, static_cast<int32_t>((c * 31 + r) % 1001) - 500, intensity, uint16_t(r)};
    };
    std::vector<__QRLPointCoords> points;
    int64_t valid = 0;
    for (uint32_t c = 0; c < kColumns; ++c)
        for (uint32_t r = 0; r < kRows; ++r) {
            points.push_back(pointAt(r, c));
            valid += points.back().intensity != 0;
        }
    writeGrid(gridFileBytes(gridHeader(kColumns, kRows), points));
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        // A fresh loader per thread count, so the one-thread and two-thread runs share nothing.
        platform::Workers workers(threads);
        TGridLoader threaded{workers};
        ASSERT_EQ(threaded.Open(path.c_str(), nullptr), S_OK);
        const TLoadedGrid& grid = *threaded.Grid();
        size_t misplaced = 0;
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t c = 0; c < kColumns; ++c) {
                const __QRLPointCoords expected = pointAt(r, c), &loaded = grid.at(r, c);
                // Compares whole records, reserved field included, and counts mismatches instead
                // of failing per point.
                misplaced += std::memcmp(&expected, &loaded, sizeof loaded) != 0;
            }
        EXPECT_EQ(misplaced, 0u);
        EXPECT_EQ(grid.validCount, valid);
        // x is the column, y the row less 3; point (0, 0) alone is invalid in its column.
        EXPECT_EQ(grid.minimum[0], 0);
        // Column 160000 has valid rows, since only r = 6 gives (160000 + r) % 11 == 0, so the
        // largest x is 160000.
        EXPECT_EQ(grid.maximum[0], int32_t(kColumns - 1));
        EXPECT_EQ(grid.minimum[1], -3);
        EXPECT_EQ(grid.maximum[1], 3);
        EXPECT_EQ(grid.minimum[2], -500);
        EXPECT_EQ(grid.maximum[2], 500);
    }
}

TEST_F(GridLoaderTest, GridWithoutValidPointsKeepsInitialBounds)
{
    // All four points have intensity 0, so none is valid.
    const std::vector<__QRLPointCoords> points(4, __QRLPointCoords{3, 4, 5, 0, 0});
    ASSERT_EQ(loader.Open(writeGrid(gridFileBytes(gridHeader(2, 2), points)).c_str(), nullptr),
              S_OK);
    const TLoadedGrid* grid = loader.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->validCount, 0);
    for (int axis = 0; axis < 3; ++axis) {
        // With no valid point the bounds stay at their starting values. The maximum starts at
        // -2147483647, not at INT32_MIN.
        EXPECT_EQ(grid->minimum[axis], 2147483647);
        EXPECT_EQ(grid->maximum[axis], -2147483647);
    }
}

TEST_F(GridLoaderTest, PathIsTrimmedAndKeptUntilClose)
{
    // Spaces, a tab and a line break surround the path. Open must strip them from both ends.
    const std::string padded = " \t" + writeGrid(smallGridBytes()) + "\r\n ";
    ASSERT_EQ(loader.Open(padded.c_str(), nullptr), S_OK);
    EXPECT_EQ(loader.Path(), path);
    // Close returns 0 when a grid was open and 1 when nothing was, as the second call shows.
    EXPECT_EQ(loader.Close(), 0);
    EXPECT_EQ(loader.Path(), "");
    expectClosed(loader);
    EXPECT_EQ(loader.Close(), 1);

    // An empty, null or all-whitespace path is refused before any file is touched.
    EXPECT_EQ(loader.Open("", nullptr), E_INVALIDARG);
    EXPECT_EQ(loader.Open(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(loader.Open(" \t\n", nullptr), E_INVALIDARG);
}

TEST_F(GridLoaderTest, OpeningAnotherFileReplacesTheFirst)
{
    ASSERT_EQ(loader.Open(writeGrid(smallGridBytes()).c_str(), nullptr), S_OK);
    const std::string second = dir.file("second.q4s");
    // A 1x1 grid, whose z of 3 and single column tell it apart from the first file.
    writeBytes(second, gridFileBytes(gridHeader(1, 1), {{1, 2, 3, 4, 0}}));
    ASSERT_EQ(loader.Open(second.c_str(), nullptr), S_OK);
    EXPECT_EQ(loader.Path(), second);
    EXPECT_EQ(loader.Grid()->columns, 1u);
    EXPECT_EQ(loader.Grid()->at(0, 0).z, 3);
}

TEST_F(GridLoaderTest, TiltCompensatorFollowsTheHeader)
{
    constexpr int32_t kOne = 1 << kQrlTiltFractionBits;
    struct Case {
        int32_t tilt[3];
        bool enabled;
    };
    const Case cases[] = {
        {{0, 0, kOne}, true},
        {{0, kQrlTiltNone, kOne}, false},
    };
    for (const Case& c : cases) {
        __QRLHeader header = gridHeader(1, 1);
        std::memcpy(header.tilt, c.tilt, sizeof header.tilt);
        ASSERT_EQ(loader.Open(writeGrid(gridFileBytes(header, {{1, 2, 3, 4, 0}})).c_str(), nullptr),
                  S_OK);
        double x, y, z;
        EXPECT_EQ(loader.Tilt().ApplyToPoint(1, 2, 3, x, y, z), c.enabled) << c.tilt[1];
    }
}

TEST_F(GridLoaderTest, SerialNumberAndGpsFromTheHeader)
{
    constexpr int64_t kAbsent = kQrlAbsent64;
    struct Case {
        int64_t first, second, altitude;
        int32_t result;
        double lat, lon, alt;
    };
    // An absent altitude still gives result 1 with altitude 0. An absent latitude or longitude
    // value gives 0 and zero outputs.
    const Case cases[] = {
        {180000000000000, -36000000000000, 250500000, 1, 50.0, -10.0, 250.5},
        {180000000000000, -36000000000000, kAbsent, 1, 50.0, -10.0, 0.0},
        {180000000000000, kAbsent, 250500000, 0, 0.0, 0.0, 0.0},
        {kAbsent, -36000000000000, 250500000, 0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        __QRLHeader header = gridHeader(2, 3);
        header.gpsFirst = c.first;
        header.gpsSecond = c.second;
        header.gpsAltitude = c.altitude;
        Bytes bytes = gridFileBytes(header, std::vector<__QRLPointCoords>(6));
        ASSERT_EQ(loader.Open(writeGrid(bytes).c_str(), nullptr), S_OK);
        // The outputs start at -1 so that each case shows they are always written, zero on
        // failure.
        double lat = -1, lon = -1, alt = -1;
        EXPECT_EQ(loader.GetGPSCoordinates(&lat, &lon, &alt), c.result) << c.first << " " << c.second;
        EXPECT_DOUBLE_EQ(lat, c.lat);
        EXPECT_DOUBLE_EQ(lon, c.lon);
        EXPECT_DOUBLE_EQ(alt, c.alt);
        // Null outputs are accepted and give the same result.
        EXPECT_EQ(loader.GetGPSCoordinates(nullptr, nullptr, nullptr), c.result);
    }

    // A serial number filling all 64 bytes without a terminator comes back whole.
    __QRLHeader header = gridHeader(2, 3);
    // A serial that fills all 64 bytes has no terminator of its own. The 65-byte output is
    // prefilled with 'x', so GetSerialNumber must add the '\0'.
    const std::string serial(64, 'S');
    std::memcpy(header.serialNumber, serial.data(), 64);
    ASSERT_EQ(loader.Open(writeGrid(gridFileBytes(header, std::vector<__QRLPointCoords>(6))).c_str(),
                          nullptr),
              S_OK);
    char out[65];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(loader.GetSerialNumber(out), 1);
    EXPECT_EQ(std::string(out), serial);
    // A null buffer gives 0.
    EXPECT_EQ(loader.GetSerialNumber(nullptr), 0);

    // After Close, GPS reads give 0 with zeroed outputs. The serial gives 0 with '\0' at out[0]
    // and out[64].
    loader.Close();
    double lat = -1, lon = -1, alt = -1;
    EXPECT_EQ(loader.GetGPSCoordinates(&lat, &lon, &alt), 0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(alt, 0.0);
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(loader.GetSerialNumber(out), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[64], '\0');
}

TEST_F(GridLoaderTest, ProgressRunsOverTheRangeOncePerSlot)
{
    struct Case {
        int32_t start, end;
    };
    for (const Case& c : {Case{30, 40}, Case{0, -10}, Case{-5, 100}}) {
        ProgressLog log;
        const NuboProgressCBDef range = log.range(c.start, c.end);
        ASSERT_EQ(loader.Open(writeGrid(smallGridBytes()).c_str(), &range), S_OK);

        // Once before the file is opened, once after the header, then after each slot.
        std::vector<int32_t> expected = {c.start, c.start};
        // Rounded down, so a falling range moves at once: for 0..-10, slot 1 gives floor(-10 / 32)
        // = floor(-0.3125) = -1. Slot 32 gives exactly end.
        for (int slot = 1; slot <= 32; ++slot)
            expected.push_back(c.start +
                               static_cast<int32_t>(std::floor((c.end - c.start) * slot / 32.0)));
        EXPECT_EQ(log.values, expected) << c.start << ".." << c.end;
        EXPECT_EQ(log.values.back(), c.end);
    }
    const NuboProgressCBDef withoutCallback = {nullptr, 0, 100, nullptr};
    // path still holds the small grid written in the loop. A range without a callback must not
    // break the load.
    EXPECT_EQ(loader.Open(path.c_str(), &withoutCallback), S_OK);
}

TEST_F(GridLoaderTest, StopAskedByProgressClosesEverything)
{
    writeGrid(smallGridBytes());
    // 1: before the file is opened; 2: after the header; 3: after slot 0, the grid loaded.
    for (size_t stopAtCall : {1u, 2u, 3u, 34u}) {
        ProgressLog log;
        log.stopAtCall = stopAtCall;
        const NuboProgressCBDef range = log.range(0, 100);
        EXPECT_EQ(loader.Open(path.c_str(), &range), QRLNUBO_ABORTED) << stopAtCall;
        // The loader makes no further reports after the callback answers 0.
        EXPECT_EQ(log.values.size(), stopAtCall);
        expectClosed(loader);
        EXPECT_EQ(loader.Path(), "");
    }
    // Stopping at the first report happens before the path is even looked at.
    ProgressLog log;
    log.stopAtCall = 1;
    const NuboProgressCBDef range = log.range(0, 100);
    // The result is QRLNUBO_ABORTED and not E_FAIL, though the file does not exist.
    EXPECT_EQ(loader.Open(dir.file("missing.q4s").c_str(), &range), QRLNUBO_ABORTED);
}

// Field positions in the bytes of smallGridBytes().
constexpr size_t kSlot0 = offsetof(__QRLHeader, descriptorOffsets);
// The descriptor-offset slots are 8 bytes each, so slot 1 follows slot 0.
constexpr size_t kSlot1 = kSlot0 + 8;
constexpr size_t kColumns = offsetof(__QRLHeader, columns);
constexpr size_t kRows = offsetof(__QRLHeader, rows);
constexpr size_t kDescriptorVersion = kDescriptorAt + offsetof(__QRLFormatDescriptor, version);
constexpr size_t kDescriptorLength = kDescriptorAt + offsetof(__QRLFormatDescriptor, length);
constexpr size_t kExtraBytes = kDescriptorAt + offsetof(__QRLFormatDescriptor, extraBytes);
constexpr size_t kDataType = kDescriptorAt + offsetof(__QRLFormatDescriptor, dataType);
constexpr size_t kReversedTag = kDescriptorAt + kQrlDescriptorSize;

TEST_F(GridLoaderTest, DamagedFilesFailAndLeaveNothingLoaded)
{
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    };
    const Case cases[] = {
        {"1023 bytes", [](Bytes& b) { b.resize(kQrlHeaderSize - 1); }},
        {"start tag", [](Bytes& b) { b[0] = 'Q'; }},
        {"format version", [](Bytes& b) { storeLE<uint32_t>(&b[8], kQrlFormatVersion + 1); }},
        {"end tag", [](Bytes& b) { b[kQrlHeaderSize - 1] = 'B'; }},
        {"no normal block", [](Bytes& b) { storeLE<uint64_t>(&b[kSlot0], 0); }},
        {"descriptor at the end", [](Bytes& b) { storeLE<uint64_t>(&b[kSlot0], b.size()); }},
        {"descriptor past the end", [](Bytes& b) { storeLE<uint64_t>(&b[kSlot0], UINT64_MAX); }},
        {"descriptor cut", [](Bytes& b) { storeLE<uint64_t>(&b[kSlot0], b.size() - 31); }},
        {"descriptor tag", [](Bytes& b) { b[kDescriptorAt] = 'Q'; }},
        {"descriptor version", [](Bytes& b) { storeLE<uint32_t>(&b[kDescriptorVersion], 4097); }},
        {"descriptor length 39", [](Bytes& b) { storeLE<uint32_t>(&b[kDescriptorLength], 39); }},
        {"extra bytes past the end",
         [](Bytes& b) { storeLE<uint32_t>(&b[kExtraBytes], UINT32_MAX); }},
        {"extra bytes hide the tag", [](Bytes& b) { storeLE<uint32_t>(&b[kExtraBytes], 8); }},
        {"reversed tag", [](Bytes& b) { b[kReversedTag] = 'C'; }},
        {"block of type 1", [](Bytes& b) { storeLE<int32_t>(&b[kDataType], kQrlTypePoint1); }},
        {"type 1 beside the grid",
         [](Bytes& b) {
             // Copies the descriptor and its reversed tag from the valid block.
             const Bytes block(b.begin() + kDescriptorAt, b.begin() + kRecordsAt);
             // Slot 1 now points at the file's old end, where the copy is appended.
             storeLE<uint64_t>(&b[kSlot1], b.size());
             b.insert(b.end(), block.begin(), block.end());
             // Writes kQrlTypePoint1 four bytes before the copy's tag. A type-1 block next to a
             // valid grid must still fail the load.
             storeLE<int32_t>(&b[b.size() - kQrlTagSize - 4], kQrlTypePoint1);
         }},
        {"one column more than the file holds",
         [](Bytes& b) { storeLE<uint32_t>(&b[kColumns], 3); }},
        {"records cut", [](Bytes& b) { b.resize(kRecordsAt + 6 * 16 - 1); }},
        // Found by fuzzing: with one count 0 the other once drove the allocation or the loop.
        {"0 columns, 2^32 - 1 rows", [](Bytes& b) {
             storeLE<uint32_t>(&b[kColumns], 0);
             storeLE<uint32_t>(&b[kRows], UINT32_MAX);
         }},
        {"0 rows, 2^32 - 1 columns", [](Bytes& b) {
             storeLE<uint32_t>(&b[kColumns], UINT32_MAX);
             storeLE<uint32_t>(&b[kRows], 0);
         }},
        {"0 rows, 0 columns", [](Bytes& b) {
             storeLE<uint32_t>(&b[kColumns], 0);
             storeLE<uint32_t>(&b[kRows], 0);
         }},
        {"rows of one column beyond the file", [](Bytes& b) {
             storeLE<uint32_t>(&b[kColumns], 1);
             // 2^28 rows of one column at 16 bytes each need 4 GiB, far more than the file holds.
             storeLE<uint32_t>(&b[kRows], 1u << 28);
         }},
        {"C x R x 16 beyond 64 bits",
         [](Bytes& b) {
             // (2^32 - 1) squared times 16 is near 2^68, more than 64 bits can count.
             storeLE<uint32_t>(&b[kColumns], UINT32_MAX);
             storeLE<uint32_t>(&b[kRows], UINT32_MAX);
         }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy of the valid file.
        Bytes bytes = smallGridBytes();
        c.damage(bytes);
        EXPECT_EQ(loader.Open(writeGrid(bytes).c_str(), nullptr), E_FAIL) << c.name;
        expectClosed(loader);
        // A damaged file clears the path. A missing file, below, keeps it.
        EXPECT_EQ(loader.Path(), "") << c.name;
    }
    // The undamaged file opens, so each failure above is its damage's.
    EXPECT_EQ(loader.Open(writeGrid(smallGridBytes()).c_str(), nullptr), S_OK);
}

TEST_F(GridLoaderTest, MissingFileFailsButKeepsItsPathUntilClose)
{
    const std::string missing = dir.file("missing.q4s");
    // The path is kept while nothing is loaded, and Close then reports 1 because no grid was open.
    EXPECT_EQ(loader.Open(missing.c_str(), nullptr), E_FAIL);
    expectClosed(loader);
    EXPECT_EQ(loader.Path(), missing);
    EXPECT_EQ(loader.Close(), 1);
    EXPECT_EQ(loader.Path(), "");
}

} // namespace
