// Colourisation through the library's public interface on station folders of the synthetic
// scanner: the exported points carry the colour of the surface the pictures show them on (E
// pictures included, which are stored turned), and the calls that cannot colour are refused.
#include "nubo_object.h"
#include "station_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace nubo_test;

// JPEG coding moves a plain colour by a few steps.
constexpr int kJpegTolerance = 12;
// Pixels this close to another colour are not compared: rounding and JPEG blur edges.
constexpr int kEdgeMargin = 2;

struct ExportedPoint {
    q4sim::Vec3 model;
    int rgb[3];
};

std::vector<ExportedPoint> readColouredText(const std::string& path)
{
    std::vector<ExportedPoint> points;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ExportedPoint point{};
        if (fields >> point.model.x >> point.model.y >> point.model.z >> point.rgb[0] >> point.rgb[1] >> point.rgb[2])
            points.push_back(point);
    }
    return points;
}

// The colour of pixel (x, y) when every pixel within the margin has it, else -1.
int plainColourAround(const platform::RgbImage& picture, int x, int y)
{
    const auto at = [&](int px, int py) {
        const uint8_t* p = &picture.pixels[(size_t(py) * picture.width + px) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    };
    if (x < kEdgeMargin || y < kEdgeMargin || x + kEdgeMargin >= picture.width || y + kEdgeMargin >= picture.height)
        return -1;
    const int colour = at(x, y);
    for (int dy = -kEdgeMargin; dy <= kEdgeMargin; ++dy)
        for (int dx = -kEdgeMargin; dx <= kEdgeMargin; ++dx)
            if (at(x + dx, y + dy) != colour)
                return -1;
    return colour;
}

class Colourising : public testing::TestWithParam<const char*> {
protected:
    // Opens the station's grid and loads the calibration files of the cameras named.
    void open(const StationFolder& station, const std::string& cameras)
    {
        cloud = newPointCloud();
        ASSERT_TRUE(cloud);
        std::u16string paths[3];
        for (int i = 0; i < 3; ++i)
            if (cameras.find("UDE"[i]) != std::string::npos)
                paths[i] = utf16(station.calibrationPath("UDE"[i]));
        const QrlLoadCalFilesParams params{paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), 0};
        ASSERT_EQ(cloud->LoadCalibrationFiles(&params), S_OK);
        ASSERT_EQ(cloud->OpenPointCloudFile(utf16(station.gridPath()).c_str(), nullptr), S_OK);
    }

    PointCloudPtr cloud;
    QrlPointCloudColorizeFromImagesParams params{0, 0, nullptr};
};

// With one camera or all three, every point whose pictures all show it well inside one
// surface is exported in that surface's colour; points no picture sees stay grey.
TEST_P(Colourising, PointsTakeTheColourOfTheSurfaceThePicturesShow)
{
    const std::string cameras = GetParam();
    const StationFolder station(smallStation("st01", cameras, 2));
    ASSERT_EQ(station.failure(), "");
    open(station, cameras);
    ASSERT_EQ(cloud->AutoLoadUnrectifiedImages(nullptr, nullptr), S_OK);

    ASSERT_EQ(cloud->ColorizeFromImages(&params), 1);
    const std::string outputFolder = station.file("out");
    std::filesystem::create_directory(outputFolder);
    ASSERT_EQ(cloud->ExportPointCloudFile_Normal_AsXYZ(1, 0, utf16(outputFolder).c_str(), nullptr), S_OK);
    const std::vector<ExportedPoint> points = readColouredText(outputFolder + "/st01.xyz");
    ASSERT_FALSE(points.empty());

    std::vector<platform::RgbImage> rendered;
    for (const StationPicture& picture : station.pictures())
        rendered.push_back(station.sampledPicture(picture.camera, picture.pan));
    int compared = 0, unseen = 0;
    for (const ExportedPoint& point : points) {
        int seen = 0, colour = -1;
        bool plain = true;
        for (size_t i = 0; i < rendered.size(); ++i) {
            const StationPicture& picture = station.pictures()[i];
            int32_t x, y;
            if (!station.camera(picture.camera).sampledPixel(point.model, picture.pan, x, y))
                continue;
            const int here = plainColourAround(rendered[i], x, y);
            plain = plain && here >= 0 && (seen == 0 || here == colour);
            colour = here;
            ++seen;
        }
        if (seen == 0) {
            ++unseen;
            EXPECT_TRUE(point.rgb[0] == point.rgb[1] && point.rgb[1] == point.rgb[2]);
        } else if (plain) {
            ++compared;
            const int wanted[3] = {colour >> 16, colour >> 8 & 0xFF, colour & 0xFF};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(point.rgb[c], wanted[c], kJpegTolerance)
                    << "point " << point.model.x << " " << point.model.y << " " << point.model.z;
        }
    }
    // The comparison is only as strong as the points it covers.
    EXPECT_GT(compared, int(points.size()) / 10) << unseen << " of " << points.size() << " points seen in no picture";
}

INSTANTIATE_TEST_SUITE_P(Cameras, Colourising, testing::Values("U", "E", "UDE"));

class ColourisingRefusals : public Colourising {
protected:
    ColourisingRefusals() : station(smallStation("st01", "UD", 2)) {}
    StationFolder station;
};

TEST_F(ColourisingRefusals, WithoutGridCalibrationOrPictures)
{
    ASSERT_EQ(station.failure(), "");
    {
        SCOPED_TRACE("no calibration");
        cloud = newPointCloud();
        ASSERT_EQ(cloud->OpenPointCloudFile(utf16(station.gridPath()).c_str(), nullptr), S_OK);
        EXPECT_EQ(cloud->AutoLoadUnrectifiedImages(nullptr, nullptr), S_OK);
        EXPECT_EQ(cloud->ColorizeFromImages(&params), E_FAIL);
    }
    {
        SCOPED_TRACE("no pictures in the folder searched");
        open(station, "UD");
        const std::string empty = station.file("empty");
        std::filesystem::create_directory(empty);
        EXPECT_EQ(cloud->AutoLoadUnrectifiedImages(utf16(empty).c_str(), nullptr), S_OK);
        EXPECT_EQ(cloud->ColorizeFromImages(&params), E_FAIL);
    }
    {
        SCOPED_TRACE("rectified pictures asked for, none loaded");
        open(station, "UD");
        ASSERT_EQ(cloud->AutoLoadUnrectifiedImages(nullptr, nullptr), S_OK);
        const QrlPointCloudColorizeFromImagesParams rectified{0, 1, nullptr};
        EXPECT_EQ(cloud->ColorizeFromImages(&rectified), E_FAIL);
        EXPECT_EQ(cloud->ColorizeFromImages(nullptr), E_FAIL);
        ASSERT_EQ(cloud->ClosePointCloudFile(), S_OK);
        EXPECT_EQ(cloud->ColorizeFromImages(&params), E_FAIL);
    }
}

TEST_F(ColourisingRefusals, ReferencePictureByNameOrPath)
{
    ASSERT_EQ(station.failure(), "");
    open(station, "UD");
    ASSERT_EQ(cloud->AutoLoadUnrectifiedImages(nullptr, nullptr), S_OK);
    const StationPicture d = station.pictures('D')[0];
    const std::string name = d.path.substr(d.path.find_last_of('/') + 1);
    struct Case {
        std::string reference;
        HRESULT result;
    } cases[] = {
        {"", 1},
        {name, S_OK},
        {d.path, S_OK},
        {"/elsewhere/" + name, E_FAIL},
        {"st01-D123000000.jpeg", E_FAIL},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(cloud->SetReferenceImageForColorCalibration(utf16(c.reference).c_str()), S_OK);
        EXPECT_EQ(cloud->ColorizeFromImages(&params), c.result) << c.reference;
    }
}

} // namespace
