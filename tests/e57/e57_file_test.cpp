// Whole E57 files from the writer, read back with the tests' structural reader and with an
// independent reader (scripts/install-e57-reader.sh): header, XML tree, blobs and records.
#include "e57/e57_writer.h"
#include "support/e57_read_back.h"
#include "support/independent_readers.h"
#include "support/run_command.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::E57ReadBack;
using testing_support::E57Records;

// A small scan: coordinates at 0.1 mm with their grid indices and an 8-bit colour, and a blob.
struct SmallScan {
    // Each field has a name, an integer range and a scale; the range fixes how many bits each
    // value takes (for example, 0..255 needs 8 bits), and the scale 0.0001 is what the reader
    // applies to the stored integers.
    std::vector<e57::FieldSpec> fields = {
        {"cartesianX", -200000, 200000, 0.0001, 0.0}, {"cartesianY", -200000, 200000, 0.0001, 0.0},
        {"cartesianZ", -50000, 50000, 0.0001, 0.0},   {"rowIndex", 0, 99, 0.0, 0.0},
        {"columnIndex", 0, 79, 0.0, 0.0},              {"colorRed", 0, 255, 0.0, 0.0},
        {"colorGreen", 0, 255, 0.0, 0.0},              {"colorBlue", 0, 255, 0.0, 0.0},
    };
    // Each record holds eight values in the order of fields, which is the order add reads them
    // from the record's data.
    std::vector<std::vector<int64_t>> records;  // one value per field each
    std::string blob;

    SmallScan()
    {
        // The 100 × 80 grid has 8000 cells; the 1143 cells whose index modulo 7 is 3 are skipped,
        // which leaves 6857 records.
        for (int64_t row = 0; row < 100; ++row) {
            for (int64_t column = 0; column < 80; ++column) {
                if ((row * 80 + column) % 7 == 3)
                    continue;  // holes in the grid
                // The modulo operand is never negative, so x stays within -200000..200000; for
                // example, row 99, column 79 gives 397442 - 200000 = 197442.
                const int64_t x = (row * 4001 + column * 17) % 400001 - 200000;
                // The operand can be negative, and C++ % keeps the sign of the dividend, so y lies
                // strictly between -200000 and 200000; for example, column 0, row 5 gives -65.
                const int64_t y = (column * 5003 - row * 13) % 200000;
                // z also keeps the sign of its dividend; for example, row 0, column 79 gives
                // -78763 % 50000 = -28763, which is inside -50000..50000.
                const int64_t z = (row * 101 - column * 997) % 50000;
                // The colours are reduced modulo 256 to stay within their 0..255 fields, so every
                // value fits its range and finish can succeed.
                records.push_back({x, y, z, row, column, (row * 3) % 256, (column * 5) % 256, (row + column) % 256});
            }
        }
        // 5000 bytes, enough to fill several page payloads of 1020 bytes each.
        for (int i = 0; i < 5000; ++i)
            blob += static_cast<char>(i * 31 + 7);
    }

    std::string write(platform::MemorySink& sink) const
    {
        platform::BufferedWriter out(sink, 0);
        e57::FileWriter file(out);
        // The blob is written before the point vector, so it lies earlier in the file; the
        // damaged-page test relies on this when it flips a bit past the blob.
        const e57::BlobRef blobRef = file.writeBlob(blob.data(), blob.size());
        auto points = file.startCompressedVector(fields);
        for (const std::vector<int64_t>& record : records)
            points->add(record.data());
        // A failure here is recorded but does not stop the helper, so the file is still finished
        // and returned.
        EXPECT_TRUE(points->finish());

        // The XML tree is built after both binary sections because it needs their references; each
        // close ends the innermost element still open, so the three opens under images2D need
        // three closes.
        e57::XmlWriter xml;
        xml.string("formatName", "ASTM E57 3D Imaging Data File");
        xml.string("guid", e57::newGuid("test file"));
        xml.integer("versionMajor", 1);
        xml.integer("versionMinor", 0);
        xml.openVector("data3D");
        xml.openStructure("vectorChild");
        xml.string("guid", e57::newGuid("test file"));
        // Markup characters in the text test the escaping: the read-back must return exactly this
        // string.
        xml.string("name", "small <scan> & \"quotes\"");
        xml.compressedVector("points", points->ref(), points->fields());
        xml.close();
        xml.close();
        xml.openVector("images2D");
        xml.openStructure("vectorChild");
        xml.openStructure("visualReferenceRepresentation");
        xml.blob("jpegImage", blobRef);
        xml.integer("imageWidth", 50);
        xml.integer("imageHeight", 100);
        xml.close();
        xml.close();
        xml.close();
        EXPECT_TRUE(file.finish(xml.finish()));
        // The returned bytes are the sink's contents, so each call needs a fresh MemorySink.
        return sink.bytes();
    }
};

TEST(E57File, ReadsBackPageByPageWithEveryRecord)
{
    const SmallScan scan;
    platform::MemorySink sink;
    const std::string bytes = scan.write(sink);
    const E57ReadBack file(bytes);
    ASSERT_EQ(file.error(), "");
    EXPECT_EQ(file.versionMajor, 1u);
    EXPECT_EQ(file.versionMinor, 0u);
    // The length recorded in the header must match the real size of the bytes.
    EXPECT_EQ(file.physicalLength, bytes.size());

    const auto* data3D = file.root->FirstChildElement("data3D");
    ASSERT_NE(data3D, nullptr);
    const auto* scanElement = data3D->FirstChildElement("vectorChild");
    ASSERT_NE(scanElement, nullptr);
    EXPECT_STREQ(scanElement->FirstChildElement("name")->GetText(), "small <scan> & \"quotes\"");
    const auto* points = scanElement->FirstChildElement("points");
    ASSERT_NE(points, nullptr);
    EXPECT_STREQ(points->Attribute("type"), "CompressedVector");
    EXPECT_EQ(points->Unsigned64Attribute("recordCount"), scan.records.size());
    const auto* x = points->FirstChildElement("prototype")->FirstChildElement("cartesianX");
    EXPECT_STREQ(x->Attribute("type"), "ScaledInteger");
    // Compared exactly: the scale must come back as the same double that was written.
    EXPECT_EQ(x->DoubleAttribute("scale"), 0.0001);

    // Decodes every packet of the vector; the names and values come back per field, in prototype
    // order.
    const E57Records records = file.records(points);
    ASSERT_EQ(records.error, "");
    EXPECT_GT(records.packets, 1u);  // 7,000 records of 99 bits do not fit into one packet
    ASSERT_EQ(records.names.size(), scan.fields.size());
    for (size_t field = 0; field < scan.fields.size(); ++field) {
        EXPECT_EQ(records.names[field], scan.fields[field].name);
        ASSERT_EQ(records.values[field].size(), scan.records.size());
        // Every value of every field is compared in record order, so a single misplaced bit
        // anywhere fails the test.
        for (size_t record = 0; record < scan.records.size(); ++record)
            ASSERT_EQ(records.values[field][record], scan.records[record][field]) << field << " " << record;
    }

    std::string problem;
    const auto* blob = file.root->FirstChildElement("images2D")->FirstChildElement("vectorChild")
                           ->FirstChildElement("visualReferenceRepresentation")->FirstChildElement("jpegImage");
    ASSERT_NE(blob, nullptr);
    // The blob is read through the reference in the XML; problem stays empty when it is found and
    // read.
    EXPECT_EQ(file.blob(blob, problem), scan.blob);
    EXPECT_EQ(problem, "");
}

// Identifiers are random, unless SOURCE_DATE_EPOCH asks for reproducible files: then the same
// object text gives the same GUID, different texts different ones, and the time is the epoch.
TEST(E57File, ReproducibleRunsFixIdentifiersAndTime)
{
    // Starts with the variable unset, the mode in which identifiers are random and the time is
    // now.
    testing_support::ScopedVariable reproducible("SOURCE_DATE_EPOCH", nullptr);
    EXPECT_NE(e57::newGuid("scan"), e57::newGuid("scan"));
    // Five seconds allow for a slow run between the two clock readings.
    EXPECT_NEAR(double(e57::creationTime()), double(std::time(nullptr)), 5.0);

    testing_support::setVariable("SOURCE_DATE_EPOCH", "1700000000");
    const std::string scan = e57::newGuid("scan");
    EXPECT_EQ(scan, e57::newGuid("scan"));
    EXPECT_NE(scan, e57::newGuid("scan 2"));
    // 38 characters fit a braced 8-4-4-4-12 GUID, in which index 15 is the version digit.
    EXPECT_EQ(scan.size(), 38u);
    EXPECT_EQ(scan[15], '4') << scan;
    EXPECT_EQ(e57::creationTime(), 1700000000);
    testing_support::setVariable("SOURCE_DATE_EPOCH", "1700000001");
    // A different epoch gives a different GUID for the same text, so the epoch is part of what
    // fixes the identifier.
    EXPECT_NE(scan, e57::newGuid("scan"));
    // A value that is not a number falls back to the current time.
    testing_support::setVariable("SOURCE_DATE_EPOCH", "soon");
    EXPECT_NEAR(double(e57::creationTime()), double(std::time(nullptr)), 5.0);
}

TEST(E57File, ValuesOutsideTheirFieldFailTheVector)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::FileWriter file(out);
    auto points = file.startCompressedVector({{"rowIndex", 0, 9, 0.0, 0.0}});
    const int64_t good = 9, bad = 10;
    points->add(&good);
    // 9 is the top of 0..9 and is accepted; 10 is outside the range, which makes finish report
    // failure.
    points->add(&bad);
    EXPECT_FALSE(points->finish());
    auto empty = file.startCompressedVector({{"constant", 4, 4, 0.0, 0.0}});
    // A field whose range holds a single value, with no records, fails finish; the next test shows
    // that an empty vector over 0..9 succeeds.
    EXPECT_FALSE(empty->finish());
}

TEST(E57File, AnEmptyVectorStillReadsBack)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::FileWriter file(out);
    auto points = file.startCompressedVector({{"rowIndex", 0, 9, 0.0, 0.0}});
    ASSERT_TRUE(points->finish());
    e57::XmlWriter xml;
    // The XML needs only the points element for the read-back to find the vector.
    xml.compressedVector("points", points->ref(), points->fields());
    ASSERT_TRUE(file.finish(xml.finish()));
    const E57ReadBack back(sink.bytes());
    ASSERT_EQ(back.error(), "");
    const E57Records records = back.records(back.root->FirstChildElement("points"));
    EXPECT_EQ(records.error, "");
    // The field exists in the result but holds zero values.
    EXPECT_EQ(records.values[0].size(), 0u);
}

class IndependentReader : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WHERE_INDEPENDENT_READERS_CANNOT_RUN();
        // QRL_SOURCE_DIR is a compile-time path to the source tree, which the script and the
        // installed reader are found under.
        script = std::string(QRL_SOURCE_DIR) + "/tests/e57_reader/read_e57.mjs";
        ASSERT_TRUE(std::filesystem::exists(std::string(QRL_SOURCE_DIR) + "/.deps/e57-reader/node_modules/web-e57"))
            << "run scripts/install-e57-reader.sh first";
    }

    std::string read(const std::string& path, const char* format)
    {
        // The path and script are quoted for the shell, and stderr is merged into the output so
        // that the reader's error messages reach the assertions.
        return testing_support::runCommand("node '" + script + "' '" + path + "' " + format + " 2>&1");
    }

    testing_support::TempDir dir;
    std::string script;
};

TEST_F(IndependentReader, SeesEveryPointWithItsColour)
{
    const SmallScan scan;
    platform::MemorySink sink;
    const std::string path = dir.file("small.e57");
    std::ofstream(path, std::ios::binary) << scan.write(sink);

    // Each line the script prints for XYZ holds x, y, z, red, green and blue, separated by
    // whitespace.
    std::istringstream lines(read(path, "XYZ"));
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        // Fails at the first surplus line, before it would index past the records.
        ASSERT_LT(count, scan.records.size()) << line;
        const std::vector<int64_t>& record = scan.records[count];
        std::istringstream numbers(line);
        double x = 0, y = 0, z = 0;
        int red = -1, green = -1, blue = -1;
        numbers >> x >> y >> z >> red >> green >> blue;
        ASSERT_FALSE(numbers.fail()) << line;
        // The reader applies the scale: a stored x of 197442 reads as 19.7442.
        EXPECT_NEAR(x, record[0] * 0.0001, 1e-9) << line;
        EXPECT_NEAR(y, record[1] * 0.0001, 1e-9) << line;
        EXPECT_NEAR(z, record[2] * 0.0001, 1e-9) << line;
        EXPECT_EQ(red, record[5]) << line;
        EXPECT_EQ(green, record[6]) << line;
        EXPECT_EQ(blue, record[7]) << line;
        ++count;
    }
    // Equal counts mean that no record was dropped or added.
    EXPECT_EQ(count, scan.records.size());
}

TEST_F(IndependentReader, RefusesADamagedPage)
{
    const SmallScan scan;
    platform::MemorySink sink;
    std::string bytes = scan.write(sink);
    // 1024 × 6 + 100 = 6244, byte 100 of the seventh physical page, inside its checksummed
    // payload.
    bytes[1024 * 6 + 100] ^= 0x10;  // one bit among the packets, past the blob
    const std::string path = dir.file("damaged.e57");
    std::ofstream(path, std::ios::binary) << bytes;
    // Without the checksum the flipped bit would only change one value; the reader stops instead.
    const std::string output = read(path, "XYZ");
    // Both the script's own prefix and the reader's failure message must appear in the output, so
    // this is a refused read, not a crash of the script.
    EXPECT_NE(output.find("read_e57: "), std::string::npos) << output;
    EXPECT_NE(output.find("Failed to read"), std::string::npos) << output;
}

} // namespace
