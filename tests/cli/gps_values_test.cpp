// The station's GPS position in GPSCoords.csv and in the E57 file's description reads as the
// scanner recorded it: 8.2 degrees, not 8.19999999999972.
#include "batch/manager_run.h"
#include "support/e57_read_back.h"

#include <gtest/gtest.h>

namespace {

TEST(GpsValues, PrintedAsRecordedWithoutBinaryNoise)
{
    testing_support::TempDir folder;
    q4sim::StationSettings station = batch_test::smallStation();
    station.pictures.perCamera = 0;
    // These values have few decimals but are not held exactly in binary floating point; the
    // outputs must print them as given.
    station.scan.gps = {true, 46.5197, 8.2, 372.25};
    const std::string archive = folder.file("gps.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);

    testing_support::TempDir out;
    const batch_test::RunResult run = batch_test::runManager({archive, out.path(), "E57"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    // One line per station with comma-separated fields, ending in CR LF.
    EXPECT_EQ(batch_test::readText(out.file("GPSCoords.csv")), "Station001.q4r,46.5197,8.2,372.25\r\n");

    const testing_support::E57ReadBack e57(batch_test::readText(out.file("Station001.e57")));
    ASSERT_EQ(e57.error(), "");
    // The position is read from the text of the root's coordinateMetadata element.
    const tinyxml2::XMLElement* description = e57.root->FirstChildElement("coordinateMetadata");
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->GetText(), nullptr);
    EXPECT_STREQ(description->GetText(),
                 "Station position (GPS, WGS 84): latitude 46.5197 deg, longitude 8.2 deg, altitude 372.25 m");
}

} // namespace
