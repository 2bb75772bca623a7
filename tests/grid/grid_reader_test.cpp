// Grid file reader: order and arguments of the callbacks, the hand-off of records between
// them, raw blocks, and one corrupted copy of a written file per refusal code.
#include "grid/grid_reader.h"
#include "grid_test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using grid_test::coords;
using grid_test::fieldAt;
using grid_test::putField;
using testing_support::FailingStream;

namespace {

// Logs every callback as a short line; typed record callbacks take a record when told to.
class Recorder : public QLSQrlFileReader {
public:
    using QLSQrlFileReader::QLSQrlFileReader;

    bool takeTyped = false;
    bool manageRawBlocks = false;
    std::vector<std::string> log;

    bool IsFormatManaged(int type) override
    {
        return type == kQrlTypeRawBlock ? manageRawBlocks : QLSQrlFileReader::IsFormatManaged(type);
    }
    bool OnPhaseChanging(int from, int to) override { return add("phase " + num(from) + ">" + num(to)); }
    bool OnHeaderRead(const __QRLHeader& header) override { return add("header C" + num(header.columns)); }
    bool OnFormatBegin(const __QRLFormatDescriptor& d, const void*) override { return add("begin " + num(d.dataType)); }
    bool OnPointRead(const void*) override { return add("any"); }
    bool OnPointRead0(int column, int row, const __QRLPointCoords& r) override
    {
        return add("p0 " + num(column) + "," + num(row) + " x" + num(r.x));
    }
    bool OnPointRead2(int, int, const __QRLPoint2& r) override { return add("p2 row" + num(r.raw.row)) && takeTyped; }
    bool OnPointRead4(int, int, const __QRLPointColors& r) override { return add("p4 " + num(r.colour[3])) && takeTyped; }
    bool OnRawBlockRead30(const void* bytes, uint64_t size) override
    {
        return add("raw " + std::string(static_cast<const char*>(bytes), size));
    }
    bool OnFormatEnd(const __QRLFormatDescriptor& d, void*) override { return add("end " + num(d.dataType)); }
    bool OnReadEnd() override { return add("read end"); }

private:
    static std::string num(long long value) { return std::to_string(value); }
    bool add(std::string line)
    {
        log.push_back(std::move(line));
        return true;
    }
};

struct ReadResult {
    int code;
    std::vector<std::string> log;
    std::string reason;  // the reader's words for a range it could not read
};

ReadResult readBytes(const std::string& bytes, bool manageRawBlocks = false, bool takeTyped = false)
{
    FailingStream stream(0, bytes);
    Recorder reader(&stream);
    reader.manageRawBlocks = manageRawBlocks;
    reader.takeTyped = takeTyped;
    const int code = reader.Read();
    return {code, reader.log, reader.ReadFailure() ? reader.ReadFailure()->text() : ""};
}

// 2 columns of 3 records with X = 10 x the record's place in the file.
std::string twoByThree()
{
    std::vector<__QRLPointCoords> records;
    for (int k = 0; k < 6; ++k)
        records.push_back(coords(10 * k, 0, 0, 1));
    return grid_test::writeGrid(2, 3, records);
}

TEST(GridReader, CallbacksInOrderWithRecordPlaces)
{
    const ReadResult result = readBytes(twoByThree());
    EXPECT_EQ(result.code, kQrlReadOk);
    // Record k comes with (k mod C, k div C).
    const std::vector<std::string> expected = {
        "phase 0>1", "header C2",   "phase 1>2",   "begin 0",     "phase 2>4",   "p0 0,0 x0",
        "p0 1,0 x10", "p0 0,1 x20", "p0 1,1 x30", "p0 0,2 x40", "p0 1,2 x50", "phase 4>3",
        "end 0",      "read end",   "phase 3>0"};
    EXPECT_EQ(result.log, expected);
}

TEST(GridReader, RecordsPassFromTypedCallbackToCoordinatesToAny)
{
    FailingStream stream;
    {
        QLSQrlFileWriter writer(&stream);
        writer.SetGridParameters(1, 1, 1);
        writer.BeginFormat(kQrlTypePoint2);
        writer.AddPoint2(__QRLPoint2{coords(7, 0, 0, 1), __QRLPointRAW{0, 0, 0, 5}});
        writer.EndFormat();
        writer.BeginFormat(kQrlTypeColors);
        writer.AddPoint4(__QRLPointColors{{1, 2, 3, 4}});
    }
    const std::string file = stream.content();
    const std::vector<std::string> passedOn = {"p2 row5", "p0 0,0 x7", "p4 4", "any"};
    const std::vector<std::string> taken = {"p2 row5", "p4 4"};
    for (bool takeTyped : {false, true}) {
        std::vector<std::string> records;
        for (const std::string& line : readBytes(file, false, takeTyped).log)
            if ((line[0] == 'p' && line.rfind("phase", 0) != 0) || line == "any")
                records.push_back(line);
        EXPECT_EQ(records, takeTyped ? taken : passedOn);
    }
}

// A file with a type 30 block of the given data size appended behind a 1 x 1 grid.
std::string withRawBlock(uint64_t dataSize)
{
    std::string file = grid_test::writeGrid(1, 1, {coords(1, 2, 3, 4)});
    const uint64_t offset = file.size();
    putField<uint64_t>(file, 520 + 30 * 8, offset);
    std::string descriptor(32, '\0');
    descriptor.replace(0, 8, "qrlfdesc");
    putField<uint64_t>(descriptor, 16, dataSize);
    putField<int32_t>(descriptor, 28, 30);
    return file + descriptor + "csedflrq" + "hello";
}

TEST(GridReader, RawBlockOnlyWhenAskedFor)
{
    const ReadResult ignored = readBytes(withRawBlock(5));
    EXPECT_EQ(ignored.code, kQrlReadOk);
    EXPECT_EQ(std::count(ignored.log.begin(), ignored.log.end(), "begin 30"), 0);

    const ReadResult asked = readBytes(withRawBlock(5), true);
    EXPECT_EQ(asked.code, kQrlReadOk);
    EXPECT_NE(std::find(asked.log.begin(), asked.log.end(), "raw hello"), asked.log.end());

    EXPECT_EQ(readBytes(withRawBlock(6), true).code, kQrlReadRawBlockFailed);
}

TEST(GridReader, CorruptedCopiesGiveTheirCodes)
{
    const std::string good = twoByThree();
    const std::string goodType2 = [] {
        FailingStream stream;
        {
            QLSQrlFileWriter writer(&stream);
            writer.SetGridParameters(1, 2, 1);
            writer.BeginFormat(kQrlTypePoint2);
            writer.AddPoint2(__QRLPoint2{});
            writer.AddPoint2(__QRLPoint2{});
        }
        return stream.content();
    }();
    struct Case {
        const char* what;
        const std::string& base;
        void (*corrupt)(std::string&);
        int code;
        std::string reason = "";  // the reader's words for a range it could not read; empty for none
    } cases[] = {
        {"short header", good, [](std::string& f) { f.resize(1023); }, kQrlReadHeaderFailed,
         "the file header ends beyond the file (offset 0, length 1024, file size 1023)"},
        {"start tag", good, [](std::string& f) { f[0] = 'Q'; }, kQrlReadBadStartTag},
        {"end tag", good, [](std::string& f) { f[1023] = 'B'; }, kQrlReadBadEndTag},
        {"old version", good, [](std::string& f) { putField<uint32_t>(f, 8, 0xFFFF); }, kQrlReadVersionTooOld},
        {"new version", good, [](std::string& f) { putField<uint32_t>(f, 8, 0x10001); }, kQrlReadVersionTooNew},
        {"descriptor tag", good, [](std::string& f) { f[1024] = 'x'; }, kQrlReadBadDescriptorTag},
        {"type 2 in slot 0", good, [](std::string& f) { putField<int32_t>(f, 1024 + 28, 2); }, kQrlReadWrongDataType},
        {"reversed tag", good, [](std::string& f) { f[1063] = 'x'; }, kQrlReadBadReversedTag},
        {"slot cut by the end", good, [](std::string& f) { putField<uint64_t>(f, 520, f.size() - 39); },
         kQrlReadDescriptorFailed, "the descriptor of block 0 ends beyond the file (offset " +
                                       std::to_string(good.size() - 39) + ", length 40, file size " +
                                       std::to_string(good.size()) + ")"},
        {"slot beyond the end", good, [](std::string& f) { putField<uint64_t>(f, 520, f.size() + 1); },
         kQrlReadDescriptorFailed, "the descriptor of block 0 ends beyond the file (offset " +
                                       std::to_string(good.size() + 1) + ", length 40, file size " +
                                       std::to_string(good.size()) + ")"},
        {"slot at 2^64 - 1", good, [](std::string& f) { putField<uint64_t>(f, 520, UINT64_MAX); },
         kQrlReadDescriptorFailed, "the descriptor of block 0 ends beyond the file (offset 18446744073709551615, "
                                   "length 40, file size " + std::to_string(good.size()) + ")"},
        {"one row too many", good, [](std::string& f) { putField<uint32_t>(f, 812, 4); }, kQrlReadCoordsFailed,
         "the data of block 0 ends beyond the file (offset 1064, length 128, file size " +
             std::to_string(good.size()) + ")"},
        {"C x R of 2^64 - 2^33 + 1", good,
         [](std::string& f) {
             putField<uint32_t>(f, 808, UINT32_MAX);
             putField<uint32_t>(f, 812, UINT32_MAX);
         },
         kQrlReadCoordsFailed,
         "the data of block 0 ends beyond the file (offset 1064, file size " + std::to_string(good.size()) + ")"},
        {"records cut", good, [](std::string& f) { f.resize(1064 + 5 * 16 + 3); }, kQrlReadCoordsFailed,
         "the data of block 0 ends beyond the file (offset 1064, length 96, file size 1147)"},
        {"type 2 records cut", goodType2, [](std::string& f) { f.resize(1064 + 28 + 27); }, kQrlReadPoint2Failed,
         "the data of block 2 ends beyond the file (offset 1064, length 56, file size 1119)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.base;
        c.corrupt(file);
        const ReadResult result = readBytes(file);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(std::count(result.log.begin(), result.log.end(), "read end"), 0);
        EXPECT_EQ(std::count(result.log.begin(), result.log.end(), "end 0"), 0);
    }
    EXPECT_EQ(readBytes(goodType2).code, kQrlReadOk);

    // A stream failing inside the records, though the file is long enough.
    FailingStream failing(0, good);
    failing.failReadsAfter(1064 + 20, FailingStream::Failure::Error);
    Recorder reader(&failing);
    EXPECT_EQ(reader.Read(), kQrlReadCoordsFailed);
    ASSERT_TRUE(reader.ReadFailure());
    EXPECT_EQ(reader.ReadFailure()->text(), "the data of block 0 could not be read (offset 1064, length 96)");
}

TEST(GridReader, StreamVersionAndUnmanagedTypes)
{
    QLSQrlFileReader reader(nullptr);
    EXPECT_EQ(reader.Read(), kQrlReadNoStream);
    EXPECT_EQ(reader.GetVersion(), 0u);

    FailingStream stream(0, twoByThree());
    EXPECT_EQ(reader.SetStream(&stream), nullptr);
    EXPECT_EQ(reader.Read(), kQrlReadOk);
    EXPECT_EQ(reader.GetVersion(), kQrlFormatVersion);
    EXPECT_EQ(reader.GetPhase(), QLSQrlFileReader::phIdle);

    // A reader that manages nothing reads the header and no block.
    class HeaderOnly : public Recorder {
    public:
        using Recorder::Recorder;
        bool IsFormatManaged(int) override { return false; }
    };
    FailingStream again(0, twoByThree());
    HeaderOnly headerOnly(&again);
    EXPECT_EQ(headerOnly.Read(), kQrlReadOk);
    EXPECT_EQ(headerOnly.log, (std::vector<std::string>{"phase 0>1", "header C2", "read end", "phase 1>0"}));
}

} // namespace
