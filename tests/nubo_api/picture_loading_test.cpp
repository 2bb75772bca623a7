// Picture loading and rectification through the library's public interface, on station
// folders made by the synthetic scanner.
#include "nubo_object.h"
#include "station_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace nubo_test;

TEST(StationFolderFixture, HoldsTheGridTheCalibrationFilesAndThePicturesAsStored)
{
    const StationFolder station(smallStation("st01", "UDE", 2));
    ASSERT_EQ(station.failure(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(station.gridPath()));
    for (char camera : {'U', 'D', 'E'}) {
        ASSERT_FALSE(station.calibrationPath(camera).empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(station.calibrationPath(camera))) << camera;
        ASSERT_EQ(station.pictures(camera).size(), 2u) << camera;
    }
    EXPECT_EQ(station.pictures().size(), 6u);
    EXPECT_EQ(station.pictures('D')[1].path, station.file("st01-D180000000.jpeg"));

    // E pictures are stored turned a quarter clockwise; the sampled pixel (x, y) is stored at
    // column height - 1 - y, row x.
    const StationPicture e = station.pictures('E')[0];
    platform::RgbImage stored;
    ASSERT_EQ(platform::readPicture(e.path, stored), 0);
    const platform::RgbImage sampled = station.sampledPicture('E', e.pan);
    ASSERT_EQ(stored.width, sampled.height);
    ASSERT_EQ(stored.height, sampled.width);
    const int x = 20, y = 30;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(stored.pixels[(size_t(x) * stored.width + (sampled.height - 1 - y)) * 3 + c],
                    sampled.pixels[(size_t(y) * sampled.width + x) * 3 + c], 12);
}

} // namespace
