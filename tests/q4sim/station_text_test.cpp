// A whole station as a surveyor gets it: the archive written by the synthetic scanner, its raw
// scan entry read through the archive and exported as X,Y,Z,I text, every line on a wall.
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "core/qls_memory_stream.h"
#include "raw/raw_text_export.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/scan_model.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

using namespace q4sim;

namespace {

// Writes a tilted, four-pass version 14 station to a temporary archive, finds its raw entry by
// name, exports it as text and maps each point back into the room.
TEST(StationText, EveryExportedPointLiesOnTheRoomsSurfaces)
{
    StationSettings station;
    station.scan.version = 14;
    station.scan.columns = 120;
    station.scan.pointsPerColumn = 60;
    station.scan.passes = 4;
    station.scan.pose.tilted = true;
    station.scan.pose.aboutX = 0.02;
    // Every invalid share at 0.02 leaves some measures flagged, so the count check below also
    // shows that the export leaves those out.
    station.scan.invalid = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02};
    testing_support::TempDir dir;
    const std::string archivePath = dir.file("station.q4a");
    ASSERT_EQ(writeStationFile(station, archivePath.c_str()), kWritten);

    QLSFileStream file;
    ASSERT_EQ(file.Open(archivePath.c_str(), QLSFileStream::ofRead), 0);
    QLSArchiveFileReader archive(&file);
    ASSERT_EQ(archive.Read(), 0);
    // Stays -1 if no entry has that name; the loop runs until GetFileName returns null.
    int rawEntry = -1;
    for (int i = 0; archive.GetFileName(i) != nullptr; ++i)
        if (std::string(archive.GetFileName(i)) == "Station001.q4r")
            rawEntry = i;
    ASSERT_GE(rawEntry, 0);

    // The converter's X,Y,Z,I settings: equalized, gamma-corrected intensities.
    QLSMemoryStream text;
    ASSERT_EQ(convertRawFileToAscFile(testing_support::twoWorkers(), archive.GetStream(rawEntry), &text, 0x88, 2.2, nullptr, 0, nullptr), 0);

    // Built again from the same settings, the model gives each measure's flags; those with none
    // are the lines the export must write.
    const ScanModel model(station.scan);
    int valid = 0;
    for (int c = 0; c < station.scan.columns; ++c)
        for (int j = 0; j < station.scan.pointsPerColumn; ++j)
            valid += model.measure(c, j).flags == 0;

    // The stream is rewound and read whole; a short read fails the test.
    std::string content(static_cast<size_t>(text.GetSize()), '\0');
    text.SetPosition(0);
    ASSERT_EQ(text.Read(content.data(), text.GetSize()), text.GetSize());
    std::istringstream lines(content);
    std::string line;
    int count = 0, offWall = 0;
    while (std::getline(lines, line)) {
        // getline strips only the newline, so each line must still end in a carriage return.
        ASSERT_EQ(line.back(), '\r');
        Vec3 p;
        double intensity = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &p.x, &p.y, &p.z, &intensity), 4) << line;
        EXPECT_TRUE(intensity >= 0 && intensity <= 1) << line;
        // Distances are stored to 0.1 mm and the text to 1 µm.
        offWall += station.scan.scene.surfaceAt(station.scan.pose.toRoom(p), 2e-4) == kNoSurface;
        ++count;
    }
    EXPECT_EQ(count, valid);
    // More than 80 percent must be valid: with 120 x 60 = 7200 measures, that is above 5760 lines.
    EXPECT_GT(count, station.scan.columns * station.scan.pointsPerColumn * 8 / 10);
    EXPECT_EQ(offWall, 0);
}

} // namespace
