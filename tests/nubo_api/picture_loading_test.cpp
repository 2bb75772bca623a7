// Picture loading and rectification through the library's public interface, on station
// folders made by the synthetic scanner: which files are found and how they are turned, the
// progress reported, refusals, and the rectified pictures written.
#include "nubo_object.h"
#include "station_folder.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

using namespace nubo_test;
namespace fs = std::filesystem;

struct ProgressLog {
    std::vector<int> values;
    int stopAfter = -1;  // reports answered before the callback asks to stop; -1 never
    static int32_t report(int32_t value, void* context)
    {
        auto* log = static_cast<ProgressLog*>(context);
        log->values.push_back(value);
        return log->stopAfter < 0 || int(log->values.size()) <= log->stopAfter;
    }
};

// rgb of pixel (x, y) of a top-down RGB picture, as 0xRRGGBB.
int rgbAt(const platform::RgbImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 3];
    return p[0] << 16 | p[1] << 8 | p[2];
}

platform::RgbImage turnCounterClockwise(const platform::RgbImage& image)
{
    platform::RgbImage turned{image.height, image.width, std::vector<uint8_t>(image.pixels.size())};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(&image.pixels[(size_t(y) * image.width + x) * 3], 3,
                        &turned.pixels[(size_t(image.width - 1 - x) * turned.width + y) * 3]);
    return turned;
}

std::string rectifiedPath(const StationPicture& picture)
{
    const fs::path source(picture.path);
    return (source.parent_path() / ("Rectified-" + source.stem().string() + ".bmp")).string();
}

TEST(StationFolderFixture, HoldsTheGridTheCalibrationFilesAndThePicturesAsStored)
{
    const StationFolder station(smallStation("st01", "UDE", 2));
    ASSERT_EQ(station.failure(), "");
    EXPECT_TRUE(fs::is_regular_file(station.gridPath()));
    for (char camera : {'U', 'D', 'E'}) {
        ASSERT_FALSE(station.calibrationPath(camera).empty());
        EXPECT_TRUE(fs::is_regular_file(station.calibrationPath(camera))) << camera;
        ASSERT_EQ(station.pictures(camera).size(), 2u) << camera;
    }
    EXPECT_EQ(station.pictures().size(), 6u);
    EXPECT_EQ(station.pictures('D')[1].path, station.file("st01-D180000000.jpeg"));

    // E pictures are stored turned a quarter clockwise: the sampled pixel (x, y) is stored at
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

class PictureLoading : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(station.failure(), ""); }

    // Loads the calibration files of the station's cameras (U, D, E, empty for none) and
    // opens its grid.
    void openStation()
    {
        cloud = newPointCloud();
        ASSERT_TRUE(cloud);
        const std::u16string u = utf16(station.calibrationPath('U')), d = utf16(station.calibrationPath('D')),
                             e = utf16(station.calibrationPath('E'));
        const QrlLoadCalFilesParams params{u.c_str(), d.c_str(), e.c_str(), 0};
        ASSERT_EQ(cloud->LoadCalibrationFiles(&params), S_OK);
        ASSERT_EQ(cloud->OpenPointCloudFile(utf16(station.gridPath()).c_str(), nullptr), S_OK);
    }

    // Writes a camera's calibration file again with other distortion coefficients.
    void rewriteCalibration(char camera, const q4sim::Distortion& distortion)
    {
        q4sim::CameraModel model = station.camera(camera);
        model.distortion = distortion;
        const std::string reference = q4sim::pictureName(station.settings().name, camera, model.referencePan) + ".jpeg";
        std::ofstream(station.calibrationPath(camera), std::ios::trunc)
            << q4sim::calibrationXml(model, station.pose(), reference, {});
    }

    HRESULT autoLoad(ProgressLog* log = nullptr, const std::string& folder = "")
    {
        const NuboProgressCBDef progress{&ProgressLog::report, 0, 100, log};
        const std::u16string searched = utf16(folder);
        return cloud->AutoLoadUnrectifiedImages(searched.c_str(), log ? &progress : nullptr);
    }

    // The rectified pictures written, per camera U, D, E.
    std::vector<int> rectifiedFilesPerCamera() const
    {
        std::vector<int> counts(3, 0);
        for (const auto& entry : fs::directory_iterator(station.folder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Rectified-") && name.ends_with(".bmp"))
                ++counts[std::string("UDE").find(char(std::toupper(name[name.size() - 14])))];
        }
        return counts;
    }

    StationFolder station{smallStation("st01", "UDE", 2)};
    PointCloudPtr cloud;
};

TEST_F(PictureLoading, FindsEveryCamerasPicturesWithProgressByCamera)
{
    openStation();
    ProgressLog log;
    ASSERT_EQ(autoLoad(&log), S_OK);
    // Start, then for each camera its base and one report per picture within its third.
    EXPECT_EQ(log.values, (std::vector<int>{0, 0, 16, 33, 33, 49, 66, 66, 83, 99}));

    ProgressLog rectifyLog;
    const NuboProgressCBDef progress{&ProgressLog::report, 1000, 2000, &rectifyLog};
    ASSERT_EQ(cloud->RectifyImages(&progress), S_OK);
    EXPECT_EQ(rectifyLog.values, (std::vector<int>{1000, 1000, 1166, 1333, 1333, 1499, 1666, 1666, 1832, 1999}));
    EXPECT_EQ(rectifiedFilesPerCamera(), (std::vector<int>{2, 2, 2}));
    // Rectified pictures keep the size the colourisation samples: E pictures turned back.
    for (const StationPicture& picture : station.pictures()) {
        platform::RgbImage rectified;
        ASSERT_EQ(platform::readPicture(rectifiedPath(picture), rectified), 0) << picture.path;
        EXPECT_EQ(rectified.width, 64) << picture.path;
        EXPECT_EQ(rectified.height, 48) << picture.path;
    }
}

TEST_F(PictureLoading, MatchesNamesWithoutRegardToCaseAndSkipsOthers)
{
    // Renamed in other cases, a folder and files that match no pattern.
    fs::rename(station.pictures('U')[0].path, station.file("ST01-u000000000.JPEG"));
    fs::rename(station.pictures('D')[0].path, station.file("st01-d000000000.Jpeg"));
    fs::create_directory(station.file("st01-U200000000.jpeg"));
    fs::copy_file(station.pictures('U')[1].path, station.file("st01-U300000000.jpg"));
    fs::copy_file(station.pictures('U')[1].path, station.file("st02-U300000000.jpeg"));
    fs::copy_file(station.pictures('U')[1].path, station.file("st01U300000000.jpeg"));
    openStation();
    ASSERT_EQ(autoLoad(), S_OK);
    ASSERT_EQ(cloud->RectifyImages(nullptr), S_OK);
    EXPECT_EQ(rectifiedFilesPerCamera(), (std::vector<int>{2, 2, 2}));
    EXPECT_TRUE(fs::exists(station.file("Rectified-ST01-u000000000.bmp")));
}

TEST_F(PictureLoading, SearchesTheFolderNamedInsteadOfTheGridsOwn)
{
    const std::string elsewhere = station.file("pictures");
    fs::create_directory(elsewhere);
    for (const StationPicture& picture : station.pictures('D'))
        fs::rename(picture.path, elsewhere + "/" + fs::path(picture.path).filename().string());
    openStation();
    ASSERT_EQ(autoLoad(nullptr, elsewhere), S_OK);
    ASSERT_EQ(cloud->RectifyImages(nullptr), S_OK);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        written += entry.path().filename().string().starts_with("Rectified-st01-D");
    EXPECT_EQ(written, 2);
}

TEST_F(PictureLoading, OnlyCamerasWithCalibrationLoadPictures)
{
    cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    const std::u16string d = utf16(station.calibrationPath('D'));
    const QrlLoadCalFilesParams params{nullptr, d.c_str(), nullptr, 0};
    ASSERT_EQ(cloud->LoadCalibrationFiles(&params), S_OK);
    ASSERT_EQ(cloud->OpenPointCloudFile(utf16(station.gridPath()).c_str(), nullptr), S_OK);
    ASSERT_EQ(autoLoad(), S_OK);
    ASSERT_EQ(cloud->RectifyImages(nullptr), S_OK);
    EXPECT_EQ(rectifiedFilesPerCamera(), (std::vector<int>{0, 2, 0}));
}

TEST_F(PictureLoading, RefusesWithoutGridAndReleasesEverythingOnABadPicture)
{
    cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    EXPECT_EQ(autoLoad(), E_FAIL);
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(nullptr, nullptr), E_FAIL);
    // Nothing loaded, nothing to rectify.
    EXPECT_EQ(cloud->RectifyImages(nullptr), E_FAIL);

    // The last E picture cannot be decoded: the pictures loaded before it are dropped too.
    std::ofstream(station.pictures('E')[1].path, std::ios::trunc) << "no picture";
    openStation();
    EXPECT_EQ(autoLoad(), E_FAIL);
    EXPECT_EQ(cloud->RectifyImages(nullptr), E_FAIL);
    EXPECT_EQ(rectifiedFilesPerCamera(), (std::vector<int>{0, 0, 0}));
}

// Pictures are decoded two at a time on two threads, yet reported one at a time: a picture that
// cannot be decoded is the last reported, whether its neighbour decoded or not.
TEST_F(PictureLoading, ABadPictureIsTheLastReportedOnEveryThreadCount)
{
    std::ofstream(station.pictures('D')[0].path, std::ios::trunc) << "no picture";
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        // The object takes its thread count from QRL_THREADS when it is made.
        const testing_support::ScopedVariable variable("QRL_THREADS", threads);
        openStation();
        ProgressLog log;
        EXPECT_EQ(autoLoad(&log), E_FAIL);
        EXPECT_EQ(log.values, (std::vector<int>{0, 0, 16, 33, 33, 49}));
        EXPECT_EQ(cloud->RectifyImages(nullptr), E_FAIL);
    }
}

TEST_F(PictureLoading, AStopFromTheCallbackEndsTheLoadAndDropsItsPictures)
{
    openStation();
    for (int stopAfter : {0, 1, 3, 9}) {
        ProgressLog log;
        log.stopAfter = stopAfter;
        EXPECT_EQ(autoLoad(&log), -1) << stopAfter;
        EXPECT_EQ(int(log.values.size()), stopAfter + 1);
        EXPECT_EQ(cloud->RectifyImages(nullptr), E_FAIL) << stopAfter;
    }
    ASSERT_EQ(autoLoad(), S_OK);
    ProgressLog log;
    log.stopAfter = 4;
    const NuboProgressCBDef progress{&ProgressLog::report, 0, 100, &log};
    EXPECT_EQ(cloud->RectifyImages(&progress), -1);
    EXPECT_EQ(log.values.size(), 5u);
}

TEST_F(PictureLoading, RectificationWithoutDistortionCopiesEveryPixel)
{
    for (char camera : {'U', 'E'})
        rewriteCalibration(camera, {});
    openStation();
    ASSERT_EQ(autoLoad(), S_OK);
    ASSERT_EQ(cloud->RectifyImages(nullptr), S_OK);
    for (const StationPicture& picture : station.pictures()) {
        if (picture.camera == 'D')
            continue;
        platform::RgbImage source, rectified;
        ASSERT_EQ(platform::readPicture(picture.path, source), 0);
        if (picture.camera == 'E')
            source = turnCounterClockwise(source);
        ASSERT_EQ(platform::readPicture(rectifiedPath(picture), rectified), 0);
        ASSERT_EQ(rectified.width, source.width);
        ASSERT_EQ(rectified.height, source.height);
        // The border may fall a rounding error outside the picture and show the checkerboard.
        int differing = 0;
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x) {
                const int value = rgbAt(rectified, x, y);
                const bool border = x == 0 || y == 0 || x == source.width - 1 || y == source.height - 1;
                differing += value != rgbAt(source, x, y) && !(border && (value == 0xF0F0F0 || value == 0x7F7F7F));
            }
        EXPECT_EQ(differing, 0) << picture.path;
    }
}

TEST_F(PictureLoading, PixelsSentOutsideThePictureShowTheCheckerboard)
{
    q4sim::Distortion barrel;
    barrel.k1 = 1.5;
    rewriteCalibration('U', barrel);
    openStation();
    ASSERT_EQ(autoLoad(), S_OK);
    ASSERT_EQ(cloud->RectifyImages(nullptr), S_OK);
    platform::RgbImage rectified;
    ASSERT_EQ(platform::readPicture(rectifiedPath(station.pictures('U')[0]), rectified), 0);
    // Corners: light where bit 5 of x ^ y is clear, dark where it is set.
    EXPECT_EQ(rgbAt(rectified, 0, 0), 0xF0F0F0);
    EXPECT_EQ(rgbAt(rectified, 63, 47), 0xF0F0F0);
    EXPECT_EQ(rgbAt(rectified, 32, 0), 0x7F7F7F);
    EXPECT_EQ(rgbAt(rectified, 0, 47), 0x7F7F7F);
    // The centre is barely moved and comes from the picture.
    platform::RgbImage source;
    ASSERT_EQ(platform::readPicture(station.pictures('U')[0].path, source), 0);
    EXPECT_EQ(rgbAt(rectified, 32, 24), rgbAt(source, 32, 24));
}

TEST_F(PictureLoading, RectifiedTifPicturesLoadByTheirOwnPattern)
{
    openStation();
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(nullptr, nullptr), S_OK);  // none there yet
    // Decoded by content, found by name without regard to case.
    for (const StationPicture& picture : station.pictures('U'))
        fs::copy_file(picture.path, station.file("Rectified-" + fs::path(picture.path).stem().string() + ".TIF"));
    const platform::RgbImage plain{4, 4, std::vector<uint8_t>(48, 90)};
    ASSERT_EQ(platform::writePicture(station.file("rectified-st01-E000000000.tif"), plain), 0);
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(nullptr, nullptr), S_OK);

    std::ofstream(station.file("Rectified-st01-D000000000.tif")) << "no picture";
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(nullptr, nullptr), E_FAIL);
    // Rectified copies written as BMP are not what this loader looks for.
    fs::remove(station.file("Rectified-st01-D000000000.tif"));
    std::ofstream(station.file("Rectified-st01-D000000000.bmp")) << "no picture";
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(nullptr, nullptr), S_OK);
    EXPECT_EQ(cloud->AutoLoadRectifiedImages(utf16(station.file("missing")).c_str(), nullptr), S_OK);
}

} // namespace
