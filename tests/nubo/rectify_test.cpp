// Rectification of one picture against a hand-made camera (where each pixel is sampled from,
// the checkerboard outside, a degenerate camera), and the picture sets' handling of camera
// letters seen from inside the interface object.
#include "colour/rectify.h"
#include "nubo/point_cloud.h"

#include "platform/picture_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ImageIO::TOLEImage;

namespace {

// An 8 x 6 camera with focal length 4 and the principal point, once mirrored, at (4, 3).
std::string cameraFile(const std::string& fx, const std::string& k1)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<CameraCalibration Width="8" Height="6" Image="st01-U000000000.jpeg" PanPos="0">
  <InternalOpenCV fx=")" + fx + R"(" fy="4" cx="3.5" cy="2.5" k1=")" + k1 + R"("/>
  <Model2CameraMatrix><Matrix4x4 RowOrder="1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"/></Model2CameraMatrix>
  <Model/>
</CameraCalibration>
)";
}

class Rectification : public testing::Test {
protected:
    void load(const std::string& text)
    {
        const std::string path = dir.file("CAMU.cal");
        std::ofstream(path, std::ios::trunc) << text;
        ASSERT_EQ(calibration.LoadFromFile(std::u16string(path.begin(), path.end()).c_str(), false, false), S_OK);
    }

    // Every pixel a colour of its own.
    static std::unique_ptr<TOLEImage> numbered()
    {
        auto picture = TOLEImage::AllocPicture(false, 8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                picture->SetPixel(x, y, 0x102030 + 16 * y + x);
        return picture;
    }

    testing_support::TempDir dir;
    TQrlCalibrationFile calibration;
};

TEST_F(Rectification, SamplesTheNearestSourcePixelOfTheDistortedPosition)
{
    load(cameraFile("4", "1"));
    const auto source = numbered();
    std::unique_ptr<TOLEImage> result;
    MtxLib::TGenMtx newMatrix;
    ASSERT_EQ(RectifyImage(calibration, *source, result, newMatrix), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->BitsPerPixel(), 32);
    EXPECT_EQ(result->Width(), 8);
    EXPECT_EQ(result->Height(), 6);
    MtxLib::TGenMtx a;
    ASSERT_TRUE(calibration.Get_A_Mtx(a));
    EXPECT_TRUE(newMatrix.Equals(a, 1e-12));
    EXPECT_EQ(newMatrix(0, 2), 4.0);

    struct Case {
        int x, y;
        int sourceX, sourceY;  // -1: outside, the checkerboard's light colour
    };
    // x' = (x - 4) / 4, scaled by 1 + x'^2 + y'^2, back to pixels and rounded.
    const Case cases[] = {
        {4, 3, 4, 3},   // the principal point stays
        {6, 3, 7, 3},   // 0.5 -> 0.625: 6.5, rounded up
        {2, 3, 2, 3},   // -0.5 -> -0.625: 1.5, rounded up
        {4, 5, -1, 0},  // 0.5 down -> 0.625: 5.5 lies inside but rounds to 6, outside
        {7, 3, -1, 0},  // 0.75 -> 1.17: beyond the right edge
        {0, 0, -1, 0},  // a corner: far outside
    };
    for (const Case& c : cases) {
        const int expected = c.sourceX < 0 ? 0xF0F0F0 : source->GetPixel(c.sourceX, c.sourceY);
        EXPECT_EQ(result->GetPixel(c.x, c.y), expected) << c.x << "," << c.y;
    }
}

TEST_F(Rectification, ADegenerateCameraGivesOnlyTheCheckerboard)
{
    load(cameraFile("0", "0"));
    std::unique_ptr<TOLEImage> result;
    MtxLib::TGenMtx newMatrix;
    ASSERT_EQ(RectifyImage(calibration, *numbered(), result, newMatrix), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(result->GetPixel(x, y), 0xF0F0F0) << x << "," << y;
}

struct ReleaseImp {
    void operator()(IQrlPointCloudImp* object) const { object->Release(); }
};

TEST_F(Rectification, PicturesOfOtherCameraLettersAreReadAndDropped)
{
    load(cameraFile("4", "0"));
    const std::string calPath = dir.file("CAMU.cal");
    const std::u16string cal(calPath.begin(), calPath.end());
    std::unique_ptr<IQrlPointCloudImp, ReleaseImp> cloud(new IQrlPointCloudImp);
    const QrlLoadCalFilesParams params{cal.c_str(), nullptr, nullptr, 0};
    ASSERT_EQ(cloud->LoadCalibrationFiles(&params), S_OK);

    const std::string picture = dir.file("st01-U000000000.png");
    ASSERT_EQ(platform::writePicture(picture, platform::RgbImage{8, 6, std::vector<uint8_t>(8 * 6 * 3, 77)}), 0);
    EXPECT_EQ(cloud->LoadUnrectifiedImage(u'X', picture), S_OK);
    EXPECT_EQ(cloud->LoadUnrectifiedImage(u'u', picture), S_OK);
    EXPECT_EQ(cloud->LoadUnrectifiedImage(u'X', dir.file("missing.png")), E_FAIL);
    EXPECT_EQ(cloud->RectifyImages(nullptr), E_FAIL);  // nothing went into camera U's set

    EXPECT_EQ(cloud->LoadUnrectifiedImage(u'U', picture), S_OK);
    EXPECT_EQ(cloud->RectifyImages(nullptr), S_OK);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Rectified-st01-U000000000.bmp")));
    // The copy is kept even though its file exists from the run before.
    EXPECT_EQ(cloud->RectifyImages(nullptr), S_OK);
}

} // namespace
