// The LAS 1.2 writer: header, record and point bytes against hand-built expectations,
// quantisation, the header rewritten from the inventory, and the opener's refusals.
#include "las/las_writer.h"

#include "support/byte_builder.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

using testing_support::Bytes;
using testing_support::readText;

// Appends a double as its 8-byte bit pattern, as the header stores scales, offsets and bounds.
Bytes& f64(Bytes& bytes, double value)
{
    return bytes.put(std::bit_cast<uint64_t>(value));
}

// A header with a different value in every field the writer copies.
LASheader distinctHeader()
{
    // Every copied field gets its own value, so a field written to the wrong place or swapped with
    // another shows up in the byte comparison.
    LASheader header;
    header.file_source_ID = 0x0102;
    header.global_encoding = 0x0304;
    header.project_ID_GUID_data_1 = 0x05060708;
    header.project_ID_GUID_data_2 = 0x090A;
    header.project_ID_GUID_data_3 = 0x0B0C;
    for (uint8_t i = 0; i < 8; ++i)
        header.project_ID_GUID_data_4[i] = uint8_t(0xD0 + i);
    std::memcpy(header.system_identifier, "system", 6);
    std::memcpy(header.generating_software, "software", 8);
    header.file_creation_day = 300;
    header.file_creation_year = 2024;
    header.point_data_format = 2;
    header.point_data_record_length = 26;
    header.number_of_point_records = 7;
    for (uint32_t i = 0; i < 5; ++i)
        header.number_of_points_by_return[i] = 10 + i;
    header.x_scale_factor = 0.001;
    header.y_scale_factor = 0.002;
    header.z_scale_factor = 0.004;
    header.x_offset = 100.5;
    header.y_offset = -200.25;
    header.z_offset = 3.0;
    // The arguments are the three minima and then the three maxima. The file stores them as max
    // and min pairs per axis, which gives {1.25, -1.5, 2.25, -2.5, 3.25, -3.5} below.
    header.set_bounding_box(-1.5, -2.5, -3.5, 1.25, 2.25, 3.25);
    return header;
}

// The header bytes as the file should hold them, field after field.
std::string expectedHeaderBytes(uint32_t offsetToPoints, uint32_t recordCount, uint32_t points,
                                const uint32_t (&byReturn)[5], const double (&box)[6])
{
    // The fields add up to 227 bytes. Format is at 104, record length at 105, point count at 107,
    // counts by return at 111, scales at 131, offsets at 155 and bounds at 179, which are the
    // offsets the export tests read.
    Bytes bytes;
    bytes.raw("LASF");                      // file signature
    bytes.put<uint16_t>(0x0102);            // file source ID
    bytes.put<uint16_t>(0x0304);            // global encoding
    bytes.u32(0x05060708);                  // project GUID data 1
    bytes.put<uint16_t>(0x090A);            // data 2
    bytes.put<uint16_t>(0x0B0C);            // data 3
    // The fourth GUID part as the bytes 0xD0 to 0xD7 set in distinctHeader.
    bytes.raw("\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7");  // data 4
    bytes.put<uint8_t>(1).put<uint8_t>(2);  // version 1.2
    bytes.text("system", 32);               // system identifier
    bytes.text("software", 32);             // generating software
    bytes.put<uint16_t>(300);               // creation day
    bytes.put<uint16_t>(2024);              // creation year
    bytes.put<uint16_t>(227);               // header size
    bytes.u32(offsetToPoints);              // offset to point data
    bytes.u32(recordCount);                 // number of variable-length records
    // Format 2 and 26-byte records are fixed here to match distinctHeader. Callers pass only the
    // fields that vary between tests.
    bytes.put<uint8_t>(2);                  // point data format
    bytes.put<uint16_t>(26);                // point data record length
    bytes.u32(points);                      // number of point records
    for (uint32_t count : byReturn)         // points by return 1 to 5
        bytes.u32(count);
    for (double value : {0.001, 0.002, 0.004, 100.5, -200.25, 3.0})  // scales, offsets
        f64(bytes, value);
    for (double value : box)                // max x, min x, max y, min y, max z, min z
        f64(bytes, value);
    return bytes.data;
}

class LasWriterTest : public testing::Test {
protected:
    // Each call builds a fresh opener for the test's path and returns null when the opener
    // refuses.
    std::unique_ptr<LASwriter> open(const LASheader& header)
    {
        LASwriteOpener opener;
        opener.set_file_name(path.c_str());
        return opener.open(&header);
    }

    testing_support::TempDir dir;
    const std::string path = dir.file("cloud.las");
};

TEST_F(LasWriterTest, HeaderAndRecordBytes)
{
    LASheader header = distinctHeader();
    // The arguments are user ID, record ID, data and description. Each added record moves the
    // point data by 54 bytes plus its data size, so 227 + 57 + 54 = 338.
    ASSERT_TRUE(header.add_vlr("LASF_Projection", 2112, {'N', '/', 'A'}, "Local CRS"));
    // An ID of exactly 16 characters and a description of exactly 32 are accepted at full width.
    // They are stored without a terminator.
    ASSERT_TRUE(header.add_vlr("sixteen_chars_id", 7, {}, "a description of 32 characters.."));
    EXPECT_EQ(header.number_of_variable_length_records, 2u);
    EXPECT_EQ(header.offset_to_point_data, 227u + 54 + 3 + 54);
    auto writer = open(header);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->close());

    Bytes expected;
    // The counts come from the header as given at open, so the file claims 7 points although none
    // were written.
    expected.raw(expectedHeaderBytes(338, 2, 7, {10, 11, 12, 13, 14}, {1.25, -1.5, 2.25, -2.5, 3.25, -3.5}));
    expected.put<uint16_t>(0xAABB);            // reserved
    expected.text("LASF_Projection", 16);      // user ID
    expected.put<uint16_t>(2112);              // record ID
    expected.put<uint16_t>(3);                 // record length after header
    expected.text("Local CRS", 32);            // description
    expected.raw("N/A");                       // data
    expected.put<uint16_t>(0xAABB);
    expected.text("sixteen_chars_id", 16);     // a full-width ID without terminator
    expected.put<uint16_t>(7);
    expected.put<uint16_t>(0);
    expected.text("a description of 32 characters..", 32);
    EXPECT_EQ(readText(path), expected.data);
}

TEST_F(LasWriterTest, OverlongRecordFieldsAreRefused)
{
    LASheader header;
    // An ID of 17 characters, a description of 33 and 65536 data bytes are each refused. The last
    // is one more than the 16-bit length field can hold.
    EXPECT_FALSE(header.add_vlr("seventeen_chars_id", 1, {}, ""));
    EXPECT_FALSE(header.add_vlr("id", 1, {}, "a description of 33 characters..."));
    EXPECT_FALSE(header.add_vlr("id", 1, std::vector<uint8_t>(65536), ""));
    // Refused records leave the record list and the offset to point data as they were.
    EXPECT_TRUE(header.vlrs.empty());
    EXPECT_EQ(header.offset_to_point_data, 227u);
}

TEST_F(LasWriterTest, PointRecordsOfFormatsZeroAndTwo)
{
    for (uint8_t format : {0, 2}) {
        SCOPED_TRACE(int(format));
        LASheader header;
        header.point_data_format = format;
        header.point_data_record_length = format == 2 ? 26 : 20;
        auto writer = open(header);
        ASSERT_TRUE(writer);
        LASpoint point;
        // The header is passed as the point's quantizer. Format and length must be a pair that
        // init accepts.
        ASSERT_TRUE(point.init(&header, header.point_data_format, header.point_data_record_length));
        point.X = -2;
        point.Y = 0x01020304;
        point.Z = INT32_MIN;
        point.intensity = 0xBEEF;
        point.return_number = 2;
        point.number_of_returns = 3;
        point.scan_direction_flag = 1;
        point.edge_of_flight_line = 1;
        point.classification = 9;
        point.scan_angle_rank = -5;
        point.user_data = 0x77;
        point.point_source_ID = 0x1234;
        point.rgb[0] = 0x0102;
        point.rgb[1] = 0xFF00;
        point.rgb[2] = 38656;
        ASSERT_TRUE(writer->write_point(&point));
        ASSERT_TRUE(writer->close());

        Bytes expected;
        expected.i32(-2).i32(0x01020304).i32(INT32_MIN);  // X, Y, Z
        expected.put<uint16_t>(0xBEEF);                   // intensity
        // Return number in bits 0 to 2, number of returns in bits 3 to 5, scan direction in bit 6
        // and edge of flight line in bit 7: 2 + 24 + 64 + 128 = 218.
        expected.put<uint8_t>(2 | 3 << 3 | 1 << 6 | 1 << 7);  // returns, scan direction, edge
        expected.put<uint8_t>(9);                         // classification
        expected.put<int8_t>(-5);                         // scan angle rank
        expected.put<uint8_t>(0x77);                      // user data
        expected.put<uint16_t>(0x1234);                   // point source ID
        if (format == 2)
            expected.put<uint16_t>(0x0102).put<uint16_t>(0xFF00).put<uint16_t>(38656);  // red, green, blue
        // A default header has no records, so the point starts right after the 227 header bytes.
        EXPECT_EQ(readText(path).substr(227), expected.data);
    }
}

// Rounds (coordinate - offset) / scale to the nearest integer, with halves going away from zero.
// 10.125 gives 0.5 and is stored as 1, while 10.1 gives 0.4 and is stored as 0. Values beyond the
// int32 range are clamped, and NaN is stored as INT32_MIN.
TEST(LasQuantizer, RoundsHalvesAwayFromTheOffsetAndHoldsTheRange)
{
    LASquantizer quantizer;
    quantizer.x_scale_factor = 0.25;
    quantizer.x_offset = 10.0;
    struct Case {
        double coordinate;
        int32_t stored;
    };
    const Case cases[] = {
        {10.0, 0},      {10.125, 1},   {9.875, -1},  {10.375, 2}, {9.625, -2},
        {10.1, 0},      {9.9, 0},      {10.2, 1},    {9.8, -1},   {1e12, INT32_MAX},
        {-1e12, INT32_MIN}, {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantizer.get_X(c.coordinate), c.stored) << c.coordinate;
    // The reverse direction: -3 * 0.25 + 10.0 = 9.25.
    EXPECT_DOUBLE_EQ(quantizer.get_x(-3), 9.25);
}

TEST_F(LasWriterTest, HeaderRewrittenFromTheInventory)
{
    LASheader header = distinctHeader();
    header.point_data_format = 0;
    header.point_data_record_length = 20;
    // Scale 0.5 and offset 1 make the box easy to check, since each bound is stored * 0.5 + 1.
    header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.5;
    header.x_offset = header.y_offset = header.z_offset = 1.0;
    auto writer = open(header);
    ASSERT_TRUE(writer);
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 0, 20));
    struct Stored {
        int32_t x, y, z;
        uint8_t returnNumber;
    };
    for (const Stored& s : {Stored{4, -6, 0, 1}, Stored{-2, 8, 1, 1}, Stored{0, 0, -9, 2}}) {
        point.X = s.x;
        point.Y = s.y;
        point.Z = s.z;
        point.return_number = s.returnNumber;
        ASSERT_TRUE(writer->write_point(&point));
        // The inventory gathers counts and stored extremes alongside the writes. It is what
        // update_header uses when its second argument is true.
        writer->update_inventory(&point);
    }
    // The header at the start of the file is rewritten in place. The size check below shows that
    // the file does not grow.
    ASSERT_TRUE(writer->update_header(&header, true));
    ASSERT_TRUE(writer->close());

    const std::string bytes = readText(path);
    ASSERT_EQ(bytes.size(), 227u + 3 * 20);
    // Counts 3 = 2 first + 1 second return; box through the quantizer: stored * 0.5 + 1.
    EXPECT_EQ(qlsCore::loadLE<uint32_t>(bytes.data() + 107), 3u);
    EXPECT_EQ(qlsCore::loadLE<uint32_t>(bytes.data() + 111), 2u);
    EXPECT_EQ(qlsCore::loadLE<uint32_t>(bytes.data() + 115), 1u);
    EXPECT_EQ(qlsCore::loadLE<uint32_t>(bytes.data() + 119), 0u);
    // x: 4 * 0.5 + 1 = 3 and -2 * 0.5 + 1 = 0. y: 5 and -2. z: 1.5 and -3.5.
    const double box[] = {3.0, 0.0, 5.0, -2.0, 1.5, -3.5};  // max x, min x, max y, ...
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::bit_cast<double>(qlsCore::loadLE<uint64_t>(bytes.data() + 179 + 8 * i)), box[i]) << i;
    // The points after the header are untouched: the last one's Z.
    EXPECT_EQ(qlsCore::loadLE<int32_t>(bytes.data() + 227 + 2 * 20 + 8), -9);
}

// Shares of the points counted apart (as threads count blocks) add up to the inventory of the
// points counted one after the other, empty shares and held counts included.
TEST(LasInventory, SharesAddUpToTheWhole)
{
    LASheader header;
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 0, 20));
    // Each row is X, Y, Z and return number. Return 5 counts in the fifth slot, while return 0
    // counts toward the total but in no slot.
    const int32_t stored[][4] = {{4, -6, 0, 1}, {-2, 8, 1, 1}, {0, 0, -9, 2}, {7, 7, 7, 5}, {-1, 9, 3, 0}};
    LASinventory whole, shares[3], joined;
    for (size_t i = 0; i < std::size(stored); ++i) {
        point.X = stored[i][0], point.Y = stored[i][1], point.Z = stored[i][2];
        point.return_number = uint8_t(stored[i][3]);
        whole.add(point);
        // The first three points go to share 1 and the last two to share 2.
        shares[i < 3 ? 1 : 2].add(point);  // share 0 stays empty
    }
    for (const LASinventory& share : shares)
        joined.add(share);
    const auto fields = [](const LASinventory& v) {
        return std::vector<int64_t>{v.number_of_point_records, v.number_of_points_by_return[0],
                                    v.number_of_points_by_return[1], v.number_of_points_by_return[4],
                                    v.min_X, v.max_X, v.min_Y, v.max_Y, v.min_Z, v.max_Z};
    };
    EXPECT_EQ(fields(joined), fields(whole));
    // Five records, two first returns, one second, one fifth, and the extremes of the stored
    // values.
    EXPECT_EQ(fields(joined), (std::vector<int64_t>{5, 2, 1, 1, -2, 7, -6, 9, -9, 7}));

    LASinventory nearlyFull = whole;
    nearlyFull.number_of_point_records = UINT32_MAX - 1;
    // The record count stops at UINT32_MAX instead of wrapping, while the first-return count still
    // adds 2 + 2.
    nearlyFull.add(whole);
    EXPECT_EQ(nearlyFull.number_of_point_records, UINT32_MAX);
    EXPECT_EQ(nearlyFull.number_of_points_by_return[0], 4u);
}

TEST_F(LasWriterTest, HeaderRewrittenAsGivenWithoutInventory)
{
    LASheader header = distinctHeader();
    auto writer = open(header);
    ASSERT_TRUE(writer);
    // Changing the header after open takes effect only through update_header.
    header.number_of_point_records = 99;
    // With false, the header is written exactly as given: 99 points, with counts by return and box
    // from the header itself.
    ASSERT_TRUE(writer->update_header(&header, false));
    ASSERT_TRUE(writer->close());
    EXPECT_EQ(readText(path),
              expectedHeaderBytes(227, 0, 99, {10, 11, 12, 13, 14}, {1.25, -1.5, 2.25, -2.5, 3.25, -3.5}));
}

TEST_F(LasWriterTest, EmptyInventoryKeepsTheGivenBox)
{
    LASheader header = distinctHeader();
    auto writer = open(header);
    ASSERT_TRUE(writer);
    // No points were written, so the counts become zero, but an empty inventory leaves the
    // header's box in place.
    ASSERT_TRUE(writer->update_header(&header, true));
    ASSERT_TRUE(writer->close());
    EXPECT_EQ(readText(path), expectedHeaderBytes(227, 0, 0, {0, 0, 0, 0, 0}, {1.25, -1.5, 2.25, -2.5, 3.25, -3.5}));
}

TEST_F(LasWriterTest, ManyPointsPassThroughTheBuffer)
{
    LASheader header;
    auto writer = open(header);
    ASSERT_TRUE(writer);
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 0, 20));
    constexpr int kPoints = 120000;  // more than one buffer's worth
    for (int i = 0; i < kPoints; ++i) {
        point.X = i;
        ASSERT_TRUE(writer->write_point(&point));
    }
    ASSERT_TRUE(writer->close());
    const std::string bytes = readText(path);
    ASSERT_EQ(bytes.size(), 227u + kPoints * 20u);
    // The first, a middle and the last record must each hold their own X at their own position.
    for (int i : {0, 52428, kPoints - 1})
        EXPECT_EQ(qlsCore::loadLE<int32_t>(bytes.data() + 227 + 20 * i), i);
}

TEST_F(LasWriterTest, OpenFailsWithoutAFileOrWithAnInconsistentHeader)
{
    struct Case {
        const char* name;
        void (*spoil)(LASheader&);
    };
    // Each case spoils one field of an otherwise default header. Point format 1 is refused even
    // with a record length to match.
    const Case cases[] = {
        {"header size", [](LASheader& h) { h.header_size = 228; }},
        {"point format 1", [](LASheader& h) { h.point_data_format = 1; h.point_data_record_length = 28; }},
        {"record length", [](LASheader& h) { h.point_data_record_length = 26; }},
        {"offset to points", [](LASheader& h) { h.offset_to_point_data = 300; }},
        {"record count", [](LASheader& h) { h.number_of_variable_length_records = 1; }},
    };
    for (const Case& c : cases) {
        LASheader header;
        c.spoil(header);
        EXPECT_EQ(open(header), nullptr) << c.name;
        // A refused open must not leave a file behind.
        EXPECT_FALSE(std::ifstream(path).good()) << c.name;
    }
    LASwriteOpener opener;
    const LASheader header;
    // Opening is also refused without a file name, with a directory that does not exist, and with
    // no header.
    EXPECT_EQ(opener.open(&header), nullptr);  // no file name
    opener.set_file_name(dir.file("missing/cloud.las").c_str());
    EXPECT_EQ(opener.open(&header), nullptr);
    EXPECT_EQ(opener.open(nullptr), nullptr);
}

TEST(LasPoint, InitTakesOnlyKnownFormats)
{
    const LASquantizer quantizer;
    LASpoint point;
    // Only format 0 with 20-byte records and format 2 with 26-byte records are accepted, and only
    // with a quantizer.
    EXPECT_TRUE(point.init(&quantizer, 0, 20));
    EXPECT_TRUE(point.init(&quantizer, 2, 26));
    EXPECT_FALSE(point.init(&quantizer, 2, 20));
    EXPECT_FALSE(point.init(&quantizer, 3, 34));
    EXPECT_FALSE(point.init(nullptr, 0, 20));
}

} // namespace
