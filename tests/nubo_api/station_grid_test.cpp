// A synthetic station as the converter hands it to the library: its raw scan converted to a
// grid file and its calibration files, opened through the public interface of libQrlNubo.so.
#include "nubo_object.h"

#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "grid/raw_to_grid.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace nubo_test;

// Records every progress value and always returns 1, so the work is never asked to stop.
struct ProgressLog {
    std::vector<int> values;
    static int32_t report(int32_t value, void* context)
    {
        static_cast<ProgressLog*>(context)->values.push_back(value);
        return 1;
    }
};

// Writes a station archive with one picture per camera into a temporary folder and copies every
// member out under its own name. It then converts the raw scan into the grid file that the tests
// open.
class StationInLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        station.name = "st01";
        station.scan.columns = 80;
        station.scan.pointsPerColumn = 50;
        station.scan.passes = 2;
        station.scan.gps = {true, 46.5197, 6.6323, 372.25};
        station.pictures.perCamera = 1;
        station.pictures.cameras = "UDE";
        station.pictures.width = 64;
        station.pictures.height = 48;
        // The archive is written whole and then read back, so the calibration files and the raw
        // scan come from the same file the converter would receive.
        const std::string archivePath = dir.file("st01.q4a");
        ASSERT_EQ(q4sim::writeStationFile(station, archivePath.c_str()), 0);

        QLSFileStream archiveFile;
        ASSERT_EQ(archiveFile.Open(archivePath.c_str(), QLSFileStream::ofRead), 0);
        QLSArchiveFileReader archive(&archiveFile);
        ASSERT_EQ(archive.Read(), 0);
        // GetFileName returns null past the last member, which ends the loop.
        for (int i = 0; archive.GetFileName(i) != nullptr; ++i)
            ASSERT_EQ(archive.CopyTo(i, dir.file(archive.GetFileName(i)).c_str()), 0) << archive.GetFileName(i);
        // The converter's grid settings: equalized intensities, gamma 2.2.
        ASSERT_EQ(convertRawFileToQrlFile(testing_support::twoWorkers(), dir.file("st01.q4r").c_str(), gridPath.c_str(), 0x88, 0, 2.2, nullptr, 0,
                                          nullptr, nullptr),
                  0);
    }

    // dir is declared before gridPath so that it is constructed first, because gridPath's
    // initializer calls dir.file and depends on that member order.
    testing_support::TempDir dir;
    q4sim::StationSettings station;
    const std::string gridPath = dir.file("st01.q4s");
};

TEST_F(StationInLibrary, GridOpensWithItsSerialAndPosition)
{
    PointCloudPtr cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    ProgressLog log;
    // Reports run from 0 to 100, and the checks below expect the first value to be the lower bound
    // and the last the upper.
    const NuboProgressCBDef progress{&ProgressLog::report, 0, 100, &log};
    ASSERT_EQ(cloud->OpenPointCloudFile(utf16(gridPath).c_str(), &progress), S_OK);
    EXPECT_NE(cloud->PointCloudFileIsOpen(), 0);
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(log.values.front(), 0);
    EXPECT_EQ(log.values.back(), 100);

    // 64 characters plus a terminator, zeroed so the result stays a terminated string.
    char serial[65] = {};
    EXPECT_NE(cloud->GetSerialNumberFromPointCloudFile(serial), 0);
    EXPECT_STREQ(serial, station.scan.serialNumber.c_str());

    double latitude = 0, longitude = 0, altitude = 0;
    // A return of 1 means the grid held a position.
    EXPECT_EQ(cloud->GetGPSCoordinates(&latitude, &longitude, &altitude), 1);
    // The grid keeps 1e-9 arc-second and micrometres.
    EXPECT_NEAR(latitude, station.scan.gps.latitude, 1e-9);
    EXPECT_NEAR(longitude, station.scan.gps.longitude, 1e-9);
    EXPECT_NEAR(altitude, station.scan.gps.altitude, 1e-6);
    EXPECT_EQ(cloud->ClosePointCloudFile(), S_OK);
    EXPECT_EQ(cloud->PointCloudFileIsOpen(), 0);
}

TEST_F(StationInLibrary, CalibrationFilesOfTheStationLoadAndTheirMatchesReproject)
{
    PointCloudPtr cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    // The calibration files are named by the camera letter, an underscore and the scanner serial,
    // with the extension ".cal", as the archive stores them.
    const std::u16string u = utf16(dir.file("U_" + station.scan.serialNumber + ".cal"));
    const std::u16string d = utf16(dir.file("D_" + station.scan.serialNumber + ".cal"));
    const std::u16string e = utf16(dir.file("E_" + station.scan.serialNumber + ".cal"));
    const QrlLoadCalFilesParams params{u.c_str(), d.c_str(), e.c_str(), 1};
    ASSERT_EQ(cloud->LoadCalibrationFiles(&params), S_OK);
    EXPECT_NE(cloud->CalibrationDataIsLoaded(1), 0);
    // Each camera's calibration is fetched by its letter as a char16_t, and a null result would
    // mean that camera's file did not load.
    for (char16_t camera : {u'U', u'D', u'E'}) {
        IQrlCalibrationFile* calibration = cloud->GetCalibrationData(camera);
        ASSERT_NE(calibration, nullptr) << char(camera);
        // The check answers true when some match reprojects far from its picture position.
        EXPECT_FALSE(calibration->CheckModelData()) << char(camera);
        ASSERT_NE(calibration->GetRefImageData(), nullptr);
    }
}

} // namespace
