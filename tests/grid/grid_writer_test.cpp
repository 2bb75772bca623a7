// Grid file writer: header and block bytes checked by hand, statistics, header rewrites, the
// closing rules of a block, setters' conversions and every refusal.
#include "grid_test_bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

using grid_test::coords;
using grid_test::fieldAt;
using grid_test::putField;
using testing_support::FailingStream;

namespace {

const std::string kTrailerBytes = std::string("qrldatqe") + std::string("\x14\0\0\0", 4) + "stpsllrq";

// The header of a writer that was given nothing, field by field.
std::string initialHeader()
{
    std::string header(1024, '\0');
    header.replace(0, 8, "qrllspts");                          // start tag
    putField<uint32_t>(header, 8, 0x00010000);                 // format version
    putField<uint32_t>(header, 12, 1024);                      // header size
    header.replace(16, 31, "Quarlo Laser Scanner cloud file");  // description
    header.replace(272, 14, "Quarlo Q410/2B");                 // scanner model
    header.replace(336, 11, "Quarlo Q410");                    // scanner name
    header.replace(400, 5, "QPS1A");                           // serial number
    for (size_t offset : {496, 504, 512})                      // GPS first, second, altitude: absent
        putField<int64_t>(header, offset, INT64_MIN);
    for (size_t offset : {776, 784, 792, 800})                 // four angles: absent
        putField<int64_t>(header, offset, INT64_MIN);
    putField<uint16_t>(header, 816, 1);                        // grid parameter
    for (size_t offset = 824; offset < 860; offset += 4)       // mean, minimum, maximum: no point
        putField<int32_t>(header, offset, INT32_MIN);
    putField<uint32_t>(header, 860, 0x7FC00000);               // density: NaN
    putField<int64_t>(header, 864, -1);                        // start time: absent
    putField<int64_t>(header, 872, -1);                        // end time: absent
    header.replace(1016, 8, "qrldatqb");                       // end tag
    return header;
}

// A writer on its own stream, with a grid set and a type 0 block open.
struct OpenBlock {
    FailingStream stream;
    std::unique_ptr<QLSQrlFileWriter> writer = std::make_unique<QLSQrlFileWriter>(&stream);

    OpenBlock(unsigned columns, unsigned rows, int type = kQrlTypeCoords)
    {
        EXPECT_EQ(writer->SetGridParameters(columns, rows, 1), 0);
        EXPECT_EQ(writer->BeginFormat(unsigned(type)), 0);
    }
    void addRecords(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(writer->AddPoint0(coords(i, 2 * i, 3 * i, 100)), 0);
    }
    // The file as it stands once the writer is destroyed.
    const std::string& close()
    {
        writer.reset();
        return stream.content();
    }
};

TEST(GridWriter, WriterGivenNothingLeavesInitialHeaderAndTrailer)
{
    FailingStream stream;
    { QLSQrlFileWriter writer(&stream); }
    EXPECT_EQ(stream.content(), initialHeader() + kTrailerBytes);
}

TEST(GridWriter, OneBlockOfTwoColumnsOfThreeRecords)
{
    FailingStream stream;
    {
        QLSQrlFileWriter writer(&stream);
        ASSERT_EQ(writer.SetGridParameters(2, 3, 7), 0);
        ASSERT_EQ(writer.BeginFormat(kQrlTypeCoords), 0);
        for (const __QRLPointCoords& record :
             {coords(10000, -25000, 2500, 32767), coords(0, -20000, 0, 1), coords(INT32_MIN, INT32_MIN, INT32_MIN, 65535),
              coords(25000, -15000, 4000, 100), coords(7, -20000, 1, 0), coords(3, -20001, 2, 9)})
            ASSERT_EQ(writer.AddPoint0(record), 0);
        EXPECT_TRUE(writer.formatCanBeClosed());
        EXPECT_EQ(writer.EndFormat(), 0);
    }
    const std::string& file = stream.content();
    ASSERT_EQ(file.size(), 1024u + 32 + 8 + 6 * 16 + 20);

    std::string header = initialHeader();
    putField<uint64_t>(header, 520, 1024);  // slot 0: the descriptor right behind the header
    putField<uint32_t>(header, 808, 2);     // C
    putField<uint32_t>(header, 812, 3);     // R
    putField<uint16_t>(header, 816, 7);     // grid parameter
    // Of the five valid points: means truncated toward zero (-100001 / 5 is -20000) ...
    putField<int32_t>(header, 824, 7002);
    putField<int32_t>(header, 828, -20000);
    putField<int32_t>(header, 832, 1300);
    putField<int32_t>(header, 836, 0);  // ... minimum ...
    putField<int32_t>(header, 840, -25000);
    putField<int32_t>(header, 844, 0);
    putField<int32_t>(header, 848, 25000);  // ... maximum
    putField<int32_t>(header, 852, -15000);
    putField<int32_t>(header, 856, 4000);
    // 6 records in a box of 2.5 x 1 x 0.4 m (whole metres would make it flat and give 0.006).
    putField<uint32_t>(header, 860, 0x40C00000);  // 6.0f
    EXPECT_EQ(file.substr(0, 1024), header);

    const std::string descriptor = std::string("qrlfdesc")          // tag
                                   + std::string("\x00\x10\0\0", 4)  // version 4096
                                   + std::string("\x28\0\0\0", 4)    // length 40
                                   + std::string("\x60\0\0\0\0\0\0\0", 8)  // data size 2 x 3 x 16
                                   + std::string("\0\0\0\0", 4)      // extra bytes
                                   + std::string("\0\0\0\0", 4)      // data type 0
                                   + "csedflrq";                     // reversed tag
    EXPECT_EQ(file.substr(1024, 40), descriptor);

    const std::string firstRecord = std::string("\x10\x27\0\0", 4)  // X 10000
                                    + "\x58\x9E\xFF\xFF"             // Y -25000
                                    + std::string("\xC4\x09\0\0", 4)  // Z 2500
                                    + "\xFF\x7F"                     // intensity 32767
                                    + std::string("\0\0", 2);        // reserved
    EXPECT_EQ(file.substr(1064, 16), firstRecord);
    EXPECT_EQ(fieldAt<int32_t>(file, 1064 + 2 * 16), INT32_MIN);  // third record kept as given
    EXPECT_EQ(fieldAt<int32_t>(file, 1064 + 5 * 16 + 4), -20001);
    EXPECT_EQ(file.substr(1160), kTrailerBytes);
}

TEST(GridWriter, TypeTwoRecordBytes)
{
    OpenBlock block(1, 1, kQrlTypePoint2);
    const __QRLPoint2 record{coords(-1, 2, 3, 4), __QRLPointRAW{0x01020304, kQrlRawDistanceNone, 65535, 1}};
    ASSERT_EQ(block.writer->AddPoint2(record), 0);
    const std::string& file = block.close();
    ASSERT_EQ(file.size(), 1024u + 40 + 28 + 20);
    EXPECT_EQ(fieldAt<uint64_t>(file, 520 + 2 * 8), 1024u);  // slot 2
    EXPECT_EQ(fieldAt<uint64_t>(file, 1024 + 16), 28u);      // data size
    EXPECT_EQ(fieldAt<int32_t>(file, 1024 + 28), 2);         // data type
    const std::string expected = std::string("\xFF\xFF\xFF\xFF")   // X -1
                                 + std::string("\x02\0\0\0", 4)    // Y
                                 + std::string("\x03\0\0\0", 4)    // Z
                                 + std::string("\x04\0\0\0", 4)    // intensity 4, reserved
                                 + "\x04\x03\x02\x01"              // horizontal angle
                                 + std::string("\0\0\0\x08", 4)    // distance 0x8000000
                                 + "\xFF\xFF"                      // pulse width
                                 + std::string("\x01\0", 2);       // row
    EXPECT_EQ(file.substr(1064, 28), expected);
}

TEST(GridWriter, EndFormatClosesOnlyWholeColumnsAndCorrectsTheColumnCount)
{
    struct Case {
        int records;
        int result;
        uint32_t columnsAfter;
        uint64_t dataSizeOnDisk;
        bool trailer;
    } cases[] = {
        {6, 0, 2, 96, true},    // exactly C x R
        {9, 0, 3, 144, true},   // one column more than announced
        {3, 0, 1, 48, true},    // one column fewer
        {7, -9, 2, 96, false},  // not whole columns: stays open, no trailer
        {0, -7, 2, 96, false},  // nothing written: too few, stays open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        OpenBlock block(2, 3);
        block.addRecords(c.records);
        EXPECT_EQ(block.writer->EndFormat(), c.result);
        EXPECT_EQ(block.writer->GetFormatType(), c.result == 0 ? kQrlTypeNone : kQrlTypeCoords);
        EXPECT_EQ(block.writer->GetHeader().columns, c.columnsAfter);
        const std::string& file = block.close();
        EXPECT_EQ(fieldAt<uint32_t>(file, 808), c.columnsAfter);
        EXPECT_EQ(fieldAt<uint64_t>(file, 1024 + 16), c.dataSizeOnDisk);
        EXPECT_EQ(file.size(), 1064u + 16 * uint64_t(c.records) + (c.trailer ? 20 : 0));
    }
}

TEST(GridWriter, StatisticsOfOneValidPointOrNone)
{
    OpenBlock one(1, 2);
    one.writer->AddPoint0(coords(5, 6, 7, 1));
    one.writer->AddPoint0(coords(INT32_MIN, 0, 0, 1));
    ASSERT_EQ(one.writer->EndFormat(), 0);
    const __QRLHeader& header = one.writer->GetHeader();
    EXPECT_EQ(header.mean[2], 7);
    EXPECT_EQ(header.minimum[0], 5);
    EXPECT_EQ(header.maximum[1], 6);
    EXPECT_EQ(header.pointDensity, 2.0f);  // the record count

    OpenBlock none(1, 1);
    none.writer->AddPoint0(coords(INT32_MIN, 1, 1, 1));
    ASSERT_EQ(none.writer->EndFormat(), 0);
    EXPECT_EQ(none.writer->GetHeader().mean[0], INT32_MIN);
    EXPECT_TRUE(std::isnan(none.writer->GetHeader().pointDensity));

    // A flat box falls back to a volume of 1000 cubic metres.
    OpenBlock flat(1, 2);
    flat.writer->AddPoint0(coords(0, 0, 0, 1));
    flat.writer->AddPoint0(coords(10000, 10000, 0, 1));
    ASSERT_EQ(flat.writer->EndFormat(), 0);
    EXPECT_EQ(flat.writer->GetHeader().pointDensity, 0.002f);
}

TEST(GridWriter, HeaderRewritesKeepTheRecordsInPlace)
{
    OpenBlock block(1, 2);
    EXPECT_EQ(fieldAt<uint32_t>(block.stream.content(), 812), 2u);  // rows already on disk
    block.addRecords(1);
    // Allowed with a block open: the header goes to offset 0 and writing resumes behind it.
    EXPECT_EQ(block.writer->SetCompensator(0, 0, 1), 0);
    EXPECT_EQ(fieldAt<int32_t>(block.stream.content(), 1004), 536870912);
    EXPECT_EQ(block.writer->SetGPSLocation(1, -2, 3), 0);
    EXPECT_EQ(fieldAt<int64_t>(block.stream.content(), 504), -2);
    ASSERT_EQ(block.writer->AddPoint0(coords(5, 6, 7, 1)), 0);
    const std::string& file = block.close();
    EXPECT_EQ(file.size(), 1064u + 2 * 16 + 20);
    EXPECT_EQ(fieldAt<int32_t>(file, 1064 + 16 + 4), 6);
    EXPECT_EQ(fieldAt<int32_t>(file, 1004), 536870912);
}

TEST(GridWriter, SettersConvertAndClip)
{
    FailingStream stream;
    QLSQrlFileWriter writer(&stream);
    const __QRLHeader& header = writer.GetHeader();

    EXPECT_EQ(writer.SetGridDimensions(NAN, NAN, 45.0, NAN), 0);
    EXPECT_EQ(header.horizontalStartAngle, INT64_MIN);
    EXPECT_EQ(header.horizontalSecondAngle, INT64_MIN);
    EXPECT_EQ(header.verticalStartAngle, 162000000000000);
    EXPECT_EQ(header.verticalSpan, INT64_MIN);
    EXPECT_EQ(fieldAt<int64_t>(stream.content(), 792), 162000000000000);  // rewritten at once
    EXPECT_EQ(writer.SetGridDimensions(1e-13, 359.5, -1e-13, 1e300), 0);
    EXPECT_EQ(header.horizontalStartAngle, 1);                  // 0.36 units, rounded up
    EXPECT_EQ(header.horizontalSecondAngle, 1294200000000000);  // keeps the half degree
    EXPECT_EQ(header.verticalStartAngle, 0);                    // -0.36 units, rounded up
    EXPECT_EQ(header.verticalSpan, INT64_MIN);                  // beyond 64 bits

    EXPECT_EQ(writer.SetGPSLocation(0, 0, 0), 0);
    EXPECT_EQ(header.gpsFirst, INT64_MIN);
    EXPECT_EQ(writer.SetGPSLocationF(std::numbers::pi / 180, -std::numbers::pi / 360, 0.0000005), 0);
    EXPECT_EQ(header.gpsFirst, 3600000000000);   // one degree
    EXPECT_EQ(header.gpsSecond, -1800000000000);
    EXPECT_EQ(header.gpsAltitude, 1);  // half a micrometre, away from zero

    const double half = 0.5 / (1 << 29);
    EXPECT_EQ(writer.SetCompensator(-half, 4.0, NAN), 0);
    EXPECT_EQ(header.tilt[0], -1);
    EXPECT_EQ(header.tilt[1], INT32_MIN);  // 2^31 does not fit
    EXPECT_EQ(header.tilt[2], INT32_MIN);

    writer.SetScannerModel(std::string(70, 'm').c_str());
    EXPECT_EQ(std::string(header.scannerModel), std::string(63, 'm'));
    writer.SetSerialNumber(nullptr);
    EXPECT_EQ(header.serialNumber[0], '\0');
    writer.SetScanFirmware("1.23.4567");
    EXPECT_EQ(std::string(header.scanFirmware, 8), "1.23.456");
    writer.SetEdmFirmware("7");
    EXPECT_EQ(std::string(header.edmFirmware, 8), std::string("7\0\0\0\0\0\0\0", 8));
}

TEST(GridWriter, RefusalCodes)
{
    FailingStream stream;
    QLSQrlFileWriter writer(&stream);
    EXPECT_EQ(writer.BeginFormat(0), kQrlWriterNoRows);  // R is still 0
    EXPECT_EQ(writer.SetGridParameters(2, 0, 1), kQrlWriterNoRows);
    EXPECT_EQ(writer.GetHeader().columns, 0u);
    EXPECT_EQ(writer.EndFormat(), kQrlWriterNoBlockOpen);
    EXPECT_EQ(writer.AddPoint0(coords(0, 0, 0, 1)), kQrlWriterNoBlockOpen);

    ASSERT_EQ(writer.SetGridParameters(UINT32_MAX, UINT32_MAX, 1), 0);
    EXPECT_EQ(writer.BeginFormat(3), kQrlWriterGridTooLarge);
    ASSERT_EQ(writer.SetGridParameters(1, 1, 1), 0);
    EXPECT_EQ(writer.BeginFormat(5), kQrlWriterUnknownType);

    FailingStream other;
    ASSERT_EQ(writer.BeginFormat(4), 0);
    EXPECT_EQ(writer.SetStream(&other), &stream);
    EXPECT_EQ(writer.BeginFormat(0), kQrlWriterBlockOpen);
    EXPECT_EQ(writer.SetTimeInfo(1, 2), kQrlWriterBlockOpen);
    EXPECT_EQ(writer.SetGridParameters(1, 1, 1), kQrlWriterBlockOpen);
    EXPECT_EQ(writer.SetGridDimensions(1, 1, 1, 1), kQrlWriterBlockOpen);
    EXPECT_EQ(writer.AddPoint0(coords(0, 0, 0, 1)), kQrlWriterOtherType);
    EXPECT_EQ(writer.AddPoint4(__QRLPointColors{{1, 2, 3, 4}}), 0);
    EXPECT_EQ(writer.EndFormat(), 0);
    EXPECT_EQ(writer.BeginFormat(4), kQrlWriterTypeWritten);

    EXPECT_EQ(writer.SetStream(nullptr), nullptr);
    EXPECT_EQ(writer.BeginFormat(0), kQrlWriterNoStream);
    EXPECT_EQ(writer.SetStream(&stream), &stream);
}

} // namespace

TEST(GridWriter, RecordsAddedManyAtATimeAreTheBytesOfOneAtATime)
{
    // Three columns of four rows: valid points, cells without a point (the first among them), extreme values.
    std::vector<__QRLPoint2> cells;
    for (int i = 0; i < 12; ++i) {
        const __QRLPointCoords point = i % 5 == 0 ? coords(kQrlNoPoint, kQrlNoPoint, kQrlNoPoint, kQrlIntensityNone)
                                                  : coords(-7000 * i, 90000 - i, i == 7 ? INT32_MAX : 3 * i, 40 * i + 1);
        cells.push_back({point, __QRLPointRAW{uint32_t(1000 * i), uint32_t(5000 + i), uint16_t(i == 3 ? 0 : 700 + i),
                                              uint16_t(i % 4)}});
    }
    for (const int type : {kQrlTypeCoords, kQrlTypePoint2}) {
        SCOPED_TRACE(type);
        OpenBlock single(3, 4, type), many(3, 4, type);
        for (const __QRLPoint2& cell : cells)
            ASSERT_EQ(type == kQrlTypeCoords ? single.writer->AddPoint0(cell.coords) : single.writer->AddPoint2(cell),
                      kQrlWriterOk);
        for (size_t column = 0; column < 3; ++column) {
            const std::span<const __QRLPoint2> part(cells.data() + 4 * column, 4);
            std::vector<__QRLPointCoords> points;
            for (const __QRLPoint2& cell : part)
                points.push_back(cell.coords);
            ASSERT_EQ(type == kQrlTypeCoords ? many.writer->AddPoints0(points) : many.writer->AddPoints2(part),
                      kQrlWriterOk);
        }
        ASSERT_EQ(single.writer->EndFormat(), kQrlWriterOk);
        ASSERT_EQ(many.writer->EndFormat(), kQrlWriterOk);
        EXPECT_EQ(many.close(), single.close());
    }
}

TEST(GridWriter, RecordsAddedManyAtATimeAreRefusedAsOneAtATime)
{
    const std::vector<__QRLPointCoords> points(3, coords(1, 2, 3, 4));
    {
        FailingStream stream;
        QLSQrlFileWriter writer(&stream);
        EXPECT_EQ(writer.AddPoints0(points), kQrlWriterNoBlockOpen);
    }
    {
        OpenBlock block(1, 3, kQrlTypePoint2);
        EXPECT_EQ(block.writer->AddPoints0(points), kQrlWriterOtherType);
    }
    // A stream that takes one record and a half: one record counts, the call fails.
    OpenBlock block(2, 3);
    block.stream.failWritesAfter(24, FailingStream::Failure::Short);
    EXPECT_EQ(block.writer->AddPoints0(points), kQrlWriterWriteFailed);
    EXPECT_EQ(block.stream.WriteError(), EIO);
    // One record of a column of three, as three single calls would have left it.
    EXPECT_EQ(block.writer->EndFormat(), kQrlWriterNotWholeColumns);
}
