// The driver's small rules: option bits, stored JPEG detection, GPS lines and file, output
// names, putting outputs in place with ".bak", raw scan progress, library paths.
#include "app/driver/conversion_driver.h"
#include "app/driver/file_copy.h"
#include "app/driver/gps_coords.h"
#include "app/driver/jpeg_stream.h"
#include "app/driver/output_names.h"
#include "app/driver/raw_progress_observer.h"
#include "app/driver/utf16_path.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "recording_host.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

using testing_support::readText;
using testing_support::writeText;

// Members are constructed in declaration order, so state, lists and host already exist when driver
// is built from them.
struct DriverFixture : ::testing::Test {
    ConverterState state;
    FileLists lists;
    RecordingHost host;
    ConversionDriver driver{state, lists, host};
};

// GetAdditionalFlags ORs bits onto its argument. 0x400 is added only when ignoreGPS and
// ignoreGPSEnabled are both true, and 0x800 is added when ignoreTilt is set. For example, all
// three set with 0x88 gives 0x88|0x400|0x800|0x1000 = 0x1C88.
TEST_F(DriverFixture, AdditionalFlagsFollowTheIgnoreOptions)
{
    struct Case {
        bool ignoreGPS, gpsEnabled, ignoreTilt;
        unsigned expected;
    };
    // The inclination (0x1000) is ignored whatever the options say.
    const Case cases[] = {
        {false, true, false, 0x88 | 0x1000},
        {true, true, false, 0x88 | 0x400 | 0x1000},
        {true, false, false, 0x88 | 0x1000},  // a disabled GPS box does not count
        {false, true, true, 0x88 | 0x800 | 0x1000},
        {true, true, true, 0x88 | 0x400 | 0x800 | 0x1000},
    };
    // The same driver serves every case, so the result must depend only on the options set just
    // before the call.
    for (const Case& c : cases) {
        state.options.ignoreGPS = c.ignoreGPS;
        state.options.ignoreGPSEnabled = c.gpsEnabled;
        state.options.ignoreTilt = c.ignoreTilt;
        EXPECT_EQ(driver.GetAdditionalFlags(0x88), c.expected);
    }
}

// Detection needs FF D8 FF followed by either E0 with "JFIF" or E1 with "Exif" at offsets 6 to 9.
// That makes ten bytes the minimum. The letters are matched case-sensitively and must pair with
// the right marker.
TEST(JpegStream, HeadersAreToldAndThePositionKept)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool jpeg;
    };
    const Case cases[] = {
        {"JFIF", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}, true},
        {"Exif", {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0}, true},
        {"exactly ten bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F', 'I', 'F'}, true},
        {"nine bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F', 'I'}, false},
        {"Exif letters after APP0", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'E', 'x', 'i', 'f'}, false},
        {"JFIF letters after APP1", {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'J', 'F', 'I', 'F'}, false},
        {"other marker", {0xFF, 0xD8, 0xFF, 0xDB, 0, 0, 'J', 'F', 'I', 'F'}, false},
        {"lower-case letters", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'j', 'f', 'i', 'f'}, false},
        {"camera raw image", {0x51, 0x34, 0x49, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        QLSMemoryStream stream;
        // Two leading bytes put the header at position 2. This shows that the check reads from the
        // current position, not the stream start, and that it puts the position back afterwards.
        const std::vector<uint8_t> prefix = {1, 2};
        stream.Write(prefix.data(), 2);
        stream.Write(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        stream.SetPosition(2);
        EXPECT_EQ(isJpegStream(&stream), c.jpeg) << c.name;
        EXPECT_EQ(stream.GetPosition(), 2) << c.name;
    }
    // A null stream is reported as not JPEG instead of being read.
    EXPECT_FALSE(isJpegStream(nullptr));
}

// The fields are joined by commas with no spaces. A latitude computed from seconds lands just
// below 8.2 but prints as "8.2", and whole or short values such as -1 and 0.25 carry no padding
// zeros.
TEST(GpsLines, GeneralFormatWithADecimalPoint)
{
    EXPECT_EQ(gpsLine("Station001.q4r", 46.5197, 6.6323, 372), "Station001.q4r,46.5197,6.6323,372");
    EXPECT_EQ(gpsLine("Station001.q4r", 29519999999999e-9 / 3600, -1, 0.25), "Station001.q4r,8.2,-1,0.25");
    // Values no grid records in whole units print as the shortest text that reads back to them.
    EXPECT_EQ(gpsLine("s.q4r", -0.000012345678901234567, 1.0 / 3.0, 1e20),
              "s.q4r,-1.2345678901234568e-05,0.3333333333333333,1e+20");
}

// Written lines end in CRLF. A present but empty list writes no file, and both calls that succeed
// clear the list afterwards.
TEST_F(DriverFixture, GpsFileIsWrittenOnlyWithLinesAndDiscardedEitherWay)
{
    testing_support::TempDir folder;
    const std::string path = folder.file("GPSCoords.csv");

    // emplace leaves the optional engaged but holding no lines, which is the empty case.
    state.gpsLines.emplace();
    driver.WriteGPSCoordsFile(folder.path());
    EXPECT_FALSE(Utility::utFileExists(path));
    EXPECT_FALSE(state.gpsLines.has_value());

    // Writing over a longer older file checks that the file is truncated, not overwritten in part.
    writeText(path, "an older file that is longer than the new one\r\n");
    state.gpsLines = std::vector<std::string>{"a.q4r,1,2,3", "b.q4r,4.5,6,7"};
    driver.WriteGPSCoordsFile(folder.path());
    EXPECT_EQ(readText(path), "a.q4r,1,2,3\r\nb.q4r,4.5,6,7\r\n");
    EXPECT_FALSE(state.gpsLines.has_value());
    EXPECT_TRUE(host.failures.empty());

    state.gpsLines = std::vector<std::string>{"c.q4r,1,2,3"};
    // The target folder does not exist, so the write fails and the host receives one failure that
    // names GPSCoords.csv.
    driver.WriteGPSCoordsFile(folder.file("missing-folder"));
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_NE(host.failures[0].find("GPSCoords.csv"), std::string::npos);
}

// changeFileExt swaps only the last extension of the file name and appends one when there is none.
// Dots in folder names are ignored. fileNameOf cuts after the last "/" or "\\". stationKeyOf cuts
// at the first dot, so "st.01.q4r" gives "st".
TEST(OutputNames, ExtensionsFoldersAndStationKeys)
{
    EXPECT_EQ(changeFileExt("Station001.q4r", ".q4s"), "Station001.q4s");
    EXPECT_EQ(changeFileExt("/data/v1.2/scan", ".txt"), "/data/v1.2/scan.txt");
    EXPECT_EQ(changeFileExt("a.b.q4i", ".png"), "a.b.png");
    EXPECT_EQ(fileNameOf("../../etc/passwd.txt"), "passwd.txt");
    EXPECT_EQ(fileNameOf("sub\\U_1.cal"), "U_1.cal");
    EXPECT_EQ(withTrailingDelimiter("/out"), "/out/");
    EXPECT_EQ(withTrailingDelimiter("/out/"), "/out/");
    EXPECT_EQ(stationKeyOf("Station001.q4r"), "Station001");
    EXPECT_EQ(stationKeyOf("st.01.q4r"), "st");
}

// utCopyFile moves the source, returning 0 on success and an errno value on failure. With true, an
// existing target is first renamed to its name with ".bak" in place of the extension. When that
// name is taken, ".bak" is appended to the full name instead. With false, no new backup is made.
TEST(CopyFile, ReplacedOutputIsKeptAsBak)
{
    testing_support::TempDir folder;
    const std::string from = folder.file("new.las");
    const std::string to = folder.file("out.las");
    const std::string backup = folder.file("out.bak");

    writeText(from, "first");
    ASSERT_EQ(Utility::utCopyFile(from, to, true), 0);
    EXPECT_EQ(readText(to), "first");
    EXPECT_FALSE(Utility::utFileExists(from));  // moved, not copied
    EXPECT_FALSE(Utility::utFileExists(backup));

    writeText(from, "second");
    ASSERT_EQ(Utility::utCopyFile(from, to, true), 0);
    EXPECT_EQ(readText(to), "second");
    EXPECT_EQ(readText(backup), "first");

    // A ".bak" already there stays; the next backup takes a name of its own.
    writeText(from, "third");
    ASSERT_EQ(Utility::utCopyFile(from, to, true), 0);
    EXPECT_EQ(readText(to), "third");
    EXPECT_EQ(readText(backup), "first");
    EXPECT_EQ(readText(folder.file("out.las.bak")), "second");

    writeText(from, "fourth");
    ASSERT_EQ(Utility::utCopyFile(from, to, false), 0);
    EXPECT_EQ(readText(to), "fourth");
    EXPECT_EQ(readText(backup), "first");

    // A missing source returns ENOENT and creates no target.
    EXPECT_EQ(Utility::utCopyFile(folder.file("missing"), folder.file("x.las"), true), ENOENT);
    EXPECT_FALSE(Utility::utFileExists(folder.file("x.las")));
}

// utCopyFileReplacing copies instead of moving, so the source stays, and it replaces the target
// without a backup.
TEST(CopyFile, ReplacingCopyKeepsTheEarlierFileUntilComplete)
{
    testing_support::TempDir folder;
    writeText(folder.file("out.cal"), "earlier");
    writeText(folder.file("override.cal"), "override");
    ASSERT_EQ(Utility::utCopyFileReplacing(folder.file("override.cal"), folder.file("out.cal")), 0);
    EXPECT_EQ(readText(folder.file("out.cal")), "override");
    EXPECT_EQ(readText(folder.file("override.cal")), "override");  // copied, not moved

    // A source that cannot be read: the earlier output stays and no temporary is left.
    EXPECT_EQ(Utility::utCopyFileReplacing(folder.file("missing.cal"), folder.file("out.cal")), ENOENT);
    EXPECT_EQ(readText(folder.file("out.cal")), "override");
    // Only out.cal and override.cal remain, which shows the failed copy left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// A folder named out.bak blocks the first backup name, so the old output goes to out.las.bak and
// the folder is left as it was.
TEST(CopyFile, ABakFolderInTheWayIsPassedOver)
{
    testing_support::TempDir folder;
    writeText(folder.file("out.las"), "old");
    writeText(folder.file("new.las"), "new");
    std::filesystem::create_directories(folder.file("out.bak/inside"));
    ASSERT_EQ(Utility::utCopyFile(folder.file("new.las"), folder.file("out.las"), true), 0);
    EXPECT_EQ(readText(folder.file("out.las")), "new");
    EXPECT_EQ(readText(folder.file("out.las.bak")), "old");
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("out.bak/inside")));
    // Nothing but the three names: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

// A header reporting 250 columns gives a step of 3. The bar then moves at columns 0, 3, …, 249,
// which is 84 updates, each at column*100/250.
TEST(RawProgressObserver, BarMovesEveryStepAndAStopCancels)
{
    ConverterState state;
    RecordingHost host;
    ProgressState progress(state, host);
    progress.progressStart(true, "scan");
    QLSRawToQrlObserver_ observer(progress);

    EXPECT_TRUE(observer.Progress(QLSRawFileReader::rpHeader, 0, 250));  // step 3
    std::vector<int> positions;
    for (int column = 0; column < 250; ++column) {
        const int before = host.panelUpdates;
        EXPECT_TRUE(observer.Progress(QLSRawFileReader::rpColumn, column, 250));
        if (host.panelUpdates != before)
            positions.push_back(host.lastPanel.position);
    }
    ASSERT_EQ(positions.size(), 84u);
    // Column 3 gives 3*100/250 = 1.
    EXPECT_EQ(positions[1], 3 * 100 / 250);
    EXPECT_EQ(positions.back(), 249 * 100 / 250);
    EXPECT_EQ(host.eventRounds, 1);  // counter 0 only below 256

    // A header with no columns still gives a usable step.
    EXPECT_TRUE(observer.Progress(QLSRawFileReader::rpHeader, 0, 0));
    EXPECT_TRUE(observer.Progress(QLSRawFileReader::rpColumn, 0, 0));

    // After a stop request, column progress returns false to cancel. The equalization phase still
    // returns true.
    progress.requestStop();
    EXPECT_FALSE(observer.Progress(QLSRawFileReader::rpColumn, 1, 0));
    EXPECT_TRUE(observer.Progress(QLSRawFileReader::rpEqualization, 1, 0));
}

// Two-byte and four-byte sequences become one unit and a surrogate pair. A truncated sequence
// becomes one U+FFFD, while the overlong and surrogate encodings yield one U+FFFD for each of
// their bytes.
TEST(Utf16Path, SequencesAndInvalidBytes)
{
    EXPECT_EQ(utf16FromUtf8("/tmp/a.q4s"), u"/tmp/a.q4s");
    EXPECT_EQ(utf16FromUtf8("caf\xC3\xA9/\xF0\x9F\x98\x80"), u"caf\u00E9/\U0001F600");
    EXPECT_EQ(utf16FromUtf8("\xC3"), u"\uFFFD");
    EXPECT_EQ(utf16FromUtf8("\xC0\xAF!"), u"\uFFFD\uFFFD!");    // overlong
    EXPECT_EQ(utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
}

} // namespace
