// Preview builders without a toolkit: the raw scan's grey panorama, camera pictures developed
// at the asked size or decoded as stored, calibration text byte for byte, and the streams of
// files and archive entries they are built from.
#include "app/driver/previews.h"

#include "core/qls_memory_stream.h"
#include "recording_host.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/camera_model.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <set>

namespace {

void fill(QLSMemoryStream& stream, const std::vector<uint8_t>& bytes)
{
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
}

TEST(Previews, RawScanIsAGreyPanoramaOfTheScan)
{
    q4sim::ScanSettings scan;
    scan.columns = 400;
    scan.pointsPerColumn = 100;
    scan.passes = 1;
    QLSMemoryStream stream;
    ASSERT_EQ(q4sim::writeRawScan(scan, stream), q4sim::kWritten);
    stream.SetPosition(0);
    ConverterState state;
    RecordingHost host;
    ProgressState progress(state, host);
    QLSQ4RPreviewObserver_ observer(progress);

    const PreviewPicture picture = rawScanPreview(testing_support::twoWorkers(), &stream, &observer);
    ASSERT_GT(picture.width, 0);
    ASSERT_GT(picture.height, 0);
    ASSERT_EQ(picture.pixels.size(), size_t(picture.width) * picture.height * 3);
    std::set<uint8_t> greys;
    for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        ASSERT_EQ(picture.pixels[i], picture.pixels[i + 1]);
        ASSERT_EQ(picture.pixels[i], picture.pixels[i + 2]);
        greys.insert(picture.pixels[i]);
    }
    // The room's surfaces reflect differently.
    EXPECT_GE(greys.size(), 4u);
    // The events ran at the first column, so the stop button can be seen during a preview.
    EXPECT_GT(host.eventRounds, 0);
}

TEST(Previews, RawScanStoppedOrDamagedShowsNothing)
{
    q4sim::ScanSettings scan;
    QLSMemoryStream stream;
    ASSERT_EQ(q4sim::writeRawScan(scan, stream), q4sim::kWritten);
    stream.SetPosition(0);
    ConverterState state;
    RecordingHost host;
    host.stopAfterEventRounds = 0;
    ProgressState progress(state, host);
    progress.progressStart(false, "");
    QLSQ4RPreviewObserver_ observer(progress);
    EXPECT_TRUE(rawScanPreview(testing_support::twoWorkers(), &stream, &observer).pixels.empty());
    progress.progressStop();

    QLSMemoryStream damaged;
    fill(damaged, {'Q', '4', 'R', 0, 1, 2});
    RecordingHost quiet;
    ProgressState calm(state, quiet);
    QLSQ4RPreviewObserver_ calmObserver(calm);
    EXPECT_TRUE(rawScanPreview(testing_support::twoWorkers(), &damaged, &calmObserver).pixels.empty());
}

TEST(Previews, CameraRawDevelopedAtTheAskedReduction)
{
    q4sim::PictureSettings settings;
    settings.perCamera = 1;
    QLSMemoryStream stream;
    const q4sim::CameraModel camera = q4sim::CameraModel::standard('U', settings.width, settings.height);
    ASSERT_EQ(q4sim::writeCameraPicture(camera, q4sim::Scene::standardRoom(), q4sim::Pose(), 0, settings, stream),
              q4sim::kWritten);
    const struct {
        uint32_t binning;
        int width, height;
    } cases[] = {{ipBinning4, 160, 120}, {ipBinning2, 320, 240}, {ipBinning8, 80, 60}};
    for (const auto& c : cases) {
        const PreviewPicture picture = cameraImagePreview(testing_support::twoWorkers(), &stream, c.binning);
        EXPECT_EQ(picture.width * picture.height, c.width * c.height) << c.binning;
        EXPECT_EQ(picture.pixels.size(), size_t(c.width) * c.height * 3) << c.binning;
    }
}

TEST(Previews, StoredJpegDecodedAtItsSize)
{
    platform::RgbImage original;
    original.width = 48;
    original.height = 32;
    for (int i = 0; i < original.width * original.height; ++i)
        original.pixels.insert(original.pixels.end(), {uint8_t(i % 48 * 5), 90, 200});
    std::vector<uint8_t> jpeg;
    ASSERT_EQ(platform::encodePicture(original, platform::PictureFormat::Jpeg, jpeg), 0);
    QLSMemoryStream stream;
    fill(stream, jpeg);
    stream.SetPosition(7);  // the builder rewinds

    const PreviewPicture picture = cameraImagePreview(testing_support::twoWorkers(), &stream);
    ASSERT_EQ(picture.width, 48);
    ASSERT_EQ(picture.height, 32);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        ASSERT_NEAR(picture.pixels[i], original.pixels[i], 8) << i;
}

TEST(Previews, EmptyOrDamagedCameraImageShowsNothing)
{
    QLSMemoryStream empty;
    EXPECT_TRUE(cameraImagePreview(testing_support::twoWorkers(), &empty).pixels.empty());
    QLSMemoryStream shortHeader;
    fill(shortHeader, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_TRUE(cameraImagePreview(testing_support::twoWorkers(), &shortHeader).pixels.empty());
    QLSMemoryStream brokenJpeg;
    fill(brokenJpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2});
    EXPECT_TRUE(cameraImagePreview(testing_support::twoWorkers(), &brokenJpeg).pixels.empty());
}

TEST(Previews, CalibrationTextIsTheBytesUnchanged)
{
    const std::string text = "<Calibration>\r\n  caf\xc3\xa9 \x01\xff\n</Calibration>";
    QLSMemoryStream stream;
    fill(stream, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(calibrationText(&stream), text);
    EXPECT_EQ(calibrationText(&stream), text) << "read again from the start";
}

TEST(Previews, StreamsOfFilesAndArchiveEntries)
{
    testing_support::TempDir folder;
    q4sim::StationSettings station;
    station.scan.columns = 32;
    station.scan.pointsPerColumn = 20;
    const std::string archive = folder.file("Station001.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), q4sim::kWritten);

    // The station notes are entry 2 (raw scan, scan notes, station notes).
    std::string notes;
    EXPECT_TRUE(withArchiveEntry(archive, 2, [&](QLSStream* entry) { notes = calibrationText(entry); }));
    EXPECT_FALSE(notes.empty());
    int calls = 0;
    const auto count = [&](QLSStream*) { ++calls; };
    EXPECT_FALSE(withArchiveEntry(archive, 3, count));
    EXPECT_FALSE(withArchiveEntry(archive, -1, count));
    EXPECT_FALSE(withArchiveEntry(folder.file("none.q4a"), 0, count));
    testing_support::writeText(folder.file("plain.txt"), "not an archive");
    EXPECT_FALSE(withArchiveEntry(folder.file("plain.txt"), 0, count));
    EXPECT_EQ(calls, 0);

    std::string read;
    EXPECT_TRUE(withFileStream(folder.file("plain.txt"), [&](QLSStream* file) { read = calibrationText(file); }));
    EXPECT_EQ(read, "not an archive");
    EXPECT_FALSE(withFileStream(folder.file("absent.txt"), count));
    EXPECT_EQ(calls, 0);
}

} // namespace
