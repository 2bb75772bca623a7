// Raw scan and station archive writing of the synthetic scanner: exact bytes for a seed,
// failures of the output, and the archive's entries.
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "raw/raw_file_reader.h"
#include "support/failing_stream.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace q4sim;
using testing_support::FailingStream;

namespace {

// A 40 x 50 scan of 2000 measures with the given seed and every invalid share at 0.03, small
// enough to write many times per test.
ScanSettings smallScan(uint64_t seed)
{
    ScanSettings settings;
    settings.columns = 40;
    settings.pointsPerColumn = 50;
    settings.seed = seed;
    settings.invalid = {0.03, 0.03, 0.03, 0.03, 0.03, 0.03};
    return settings;
}

// Writes into a FailingStream with no failure set and returns every byte it took; a failed write
// is reported, but the bytes still come back.
std::string rawBytes(const ScanSettings& settings)
{
    FailingStream out;
    EXPECT_EQ(writeRawScan(settings, out), kWritten);
    return out.content();
}

// Reads an entry whole, sized by the size the archive records for it; a short read is reported.
std::string entryText(QLSArchiveFileReader& archive, int index)
{
    QLSStream* entry = archive.GetStream(index);
    std::string text(size_t(archive.GetFileSize(index)), '\0');
    EXPECT_EQ(entry->Read(text.data(), int64_t(text.size())), int64_t(text.size()));
    return text;
}

TEST(RawScanWriter, TheSameSeedGivesTheSameBytesAndAnotherSeedOthers)
{
    const std::string first = rawBytes(smallScan(5));
    // rawScanSize predicts the byte count without writing anything.
    EXPECT_EQ(int64_t(first.size()), rawScanSize(smallScan(5)));
    EXPECT_EQ(first, rawBytes(smallScan(5)));
    EXPECT_NE(first, rawBytes(smallScan(6)));
    // Only the measures depend on the seed: header, descriptor and instrument are alike.
    const size_t head = 8 + 256 + 16 + 16128;
    EXPECT_EQ(first.substr(0, head), rawBytes(smallScan(6)).substr(0, head));

    // A turned, noisy scan is just as repeatable, and its noise follows the seed.
    const auto turnedNoisy = [](uint64_t seed) {
        ScanSettings settings = smallScan(seed);
        settings.pose.heading = 2.1;
        settings.rangeNoise = 0.002;
        return settings;
    };
    const std::string noisy = rawBytes(turnedNoisy(5));
    EXPECT_EQ(noisy, rawBytes(turnedNoisy(5)));
    EXPECT_NE(noisy, rawBytes(turnedNoisy(6)));
    // The seed is the same as for first, yet the heading and the noise still change the bytes.
    EXPECT_NE(noisy, first);
}

TEST(RawScanWriter, RefusesBadSettingsAndReportsAFailingStream)
{
    ScanSettings bad = smallScan(1);
    bad.pointsPerColumn = 0;
    FailingStream untouched;
    EXPECT_EQ(writeRawScan(bad, untouched), kBadSettings);
    // Bad settings are refused before anything is written.
    EXPECT_TRUE(untouched.content().empty());
    // Failing in the header, the instrument block and a column record.
    for (int64_t budget : {4, 300, 20000}) {
        FailingStream out;
        // Each budget makes the stream fail at a different point of the write; all three must end
        // in kWriteFailed rather than kWritten.
        out.failWritesAfter(budget, FailingStream::Failure::Error);
        EXPECT_EQ(writeRawScan(smallScan(1), out), kWriteFailed) << budget;
    }
}

TEST(RawScanWriter, FileOutputReplacesAnExistingFileAndReportsAMissingFolder)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("scan.q4r");
    ASSERT_EQ(writeRawScanFile(smallScan(1), path.c_str()), kWritten);
    // The second write to the same path succeeds, and the size check shows that it replaced the
    // file rather than appending to it.
    ASSERT_EQ(writeRawScanFile(smallScan(1), path.c_str()), kWritten);
    EXPECT_EQ(QLSFileStream::getFileSize(path.c_str()), rawScanSize(smallScan(1)));
    // A path whose folder does not exist cannot be created: kCreateFailed, not kWriteFailed.
    EXPECT_EQ(writeRawScanFile(smallScan(1), dir.file("no/such/folder.q4r").c_str()), kCreateFailed);
}

// The entries carry the station's name in the order raw scan, .q4m, .txt; the first is byte for
// byte what writeRawScan gives for the same settings.
TEST(StationWriter, ArchiveHoldsTheRawScanAndItsSideFiles)
{
    StationSettings station;
    station.name = "North";
    station.scan = smallScan(3);
    station.uniqueId = 0x1234;
    QLSMemoryStream archiveBytes;
    ASSERT_EQ(writeStation(station, archiveBytes), kWritten);
    archiveBytes.SetPosition(0);

    QLSArchiveFileReader archive(&archiveBytes);
    ASSERT_EQ(archive.Read(), 0);
    ASSERT_EQ(archive.GetFileCount(), 3);
    EXPECT_STREQ(archive.GetFileName(0), "North.q4r");
    EXPECT_STREQ(archive.GetFileName(1), "North.q4m");
    EXPECT_STREQ(archive.GetFileName(2), "North.txt");
    EXPECT_EQ(archive.UniqueID(), 0x1234u);
    EXPECT_STREQ(archive.GetSource(), "q4sim");
    EXPECT_EQ(entryText(archive, 0), rawBytes(station.scan));
    EXPECT_NE(entryText(archive, 1).find("Version=14\r\n"), std::string::npos);
    EXPECT_NE(entryText(archive, 2).find("Room 24000 x 18000 x 8000 mm"), std::string::npos);

    // The raw scan entry reads straight from the archive.
    QLSRawFileReader reader(testing_support::twoWorkers(), archive.GetStream(0));
    // entryText has already read this entry, so it is rewound before the reader starts.
    archive.GetStream(0)->SetPosition(0);
    EXPECT_EQ(reader.Read(false), 0);
}

TEST(StationWriter, LargeEntriesGoThroughTemporaryFilesAndLeaveNoneBehind)
{
    StationSettings station;
    station.scan.columns = 4200;  // 4200 columns of 1000 points: above the in-memory limit
    station.scan.pointsPerColumn = 1000;
    testing_support::TempDir dir;
    const std::string path = dir.file("big.q4a");
    int result = 0;
    {
        // TMPDIR points at the test's folder only inside this block, so any temporary file lands
        // there and is counted below.
        const testing_support::ScopedVariable tmpdir("TMPDIR", dir.path().c_str());
        result = writeStationFile(station, path.c_str());
    }
    ASSERT_EQ(result, kWritten);
    // Constant bytes plus the sizes of the three entries, the side files' sizes as stationEntries
    // reports them; any other content would change the total.
    const int64_t expected = 88 + 3 * 512 + rawScanSize(station.scan) + 8 +
                             int64_t(stationEntries(station)[1].size + stationEntries(station)[2].size);
    EXPECT_EQ(QLSFileStream::getFileSize(path.c_str()), expected);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // Only big.q4a remains: the temporary files were removed.
    EXPECT_EQ(files, 1);
}

} // namespace
