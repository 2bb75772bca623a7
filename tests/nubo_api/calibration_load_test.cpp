// Calibration files loaded through the library's interface: which cameras count as present,
// the third camera's borrowed reference position, and what a new load drops.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "nubo_object.h"
#include "support/temp_dir.h"

namespace {

using nubo_test::newPointCloud;
using nubo_test::utf16;

// Builds a calibration document for a 4000 by 3000 picture with fixed intrinsics and an identity
// model-to-camera matrix. The picture name carries the camera letter and pan that the reference
// check reads back: "st01-U045000000.jpeg" yields "U45000000".
std::string calibrationXml(const std::string& image, bool withMatches)
{
    return "<CameraCalibration Width=\"4000\" Height=\"3000\" Image=\"" + image + "\">\n"
           "  <InternalOpenCV fx=\"2000\" fy=\"2000\" cx=\"2000\" cy=\"1500\"/>\n"
           "  <Model2CameraMatrix><Matrix4x4 RowOrder=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/>"
           "</Model2CameraMatrix>\n"
           "  <Model>" +
           std::string(withMatches ? "<Matches><Match GridX=\"1\" GridY=\"2\" ImageX=\"3\" "
                                     "ImageY=\"4\" ModelX=\"5\" ModelY=\"6\" ModelZ=\"7\"/>"
                                     "</Matches>"
                                   : "") +
           "</Model>\n</CameraCalibration>\n";
}

// Calibration files of a station; "missing" names a file that does not exist.
class CalibrationLoad : public testing::Test {
protected:
    void SetUp() override
    {
        // No file named "missing" is ever written, so path("missing") names a file that does not
        // exist. E-undecodable.cal gets a picture name without the station pattern, so no camera
        // or pan can be read from it.
        write("U.cal", calibrationXml("st01-U045000000.jpeg", true));
        write("D.cal", calibrationXml("st01-D090000000.jpeg", true));
        write("E.cal", calibrationXml("st01-E180000000.jpeg", true));
        write("E-undecodable.cal", calibrationXml("camera-e.jpeg", true));
        write("U-without-matches.cal", calibrationXml("st01-U045000000.jpeg", false));
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir.file(name)) << text;
    }
    std::u16string path(const char* name) const
    {
        // An empty name becomes an empty string, not a null pointer, so load always passes three
        // valid c_str pointers, some of them empty.
        return *name ? utf16(dir.file(name)) : std::u16string();
    }
    HRESULT load(IQrlPointCloud& cloud, const char* u, const char* d, const char* e,
                 bool loadMatches = true)
    {
        // The three strings live until LoadCalibrationFiles returns, which keeps the c_str
        // pointers stored in params valid for the call.
        const std::u16string pathU = path(u), pathD = path(d), pathE = path(e);
        const QrlLoadCalFilesParams params{pathU.c_str(), pathD.c_str(), pathE.c_str(),
                                           loadMatches ? 1 : 0};
        return cloud.LoadCalibrationFiles(&params);
    }
    // The camera's reference picture as "U45000000", or "absent".
    static std::string reference(IQrlPointCloud& cloud, char16_t camera)
    {
        // A camera that is not present gives a null file; that is reported as "absent" rather than
        // dereferenced.
        IQrlCalibrationFile* file = cloud.GetCalibrationData(camera);
        if (!file) return "absent";
        const QRLNUBO_DECODEDFILENAME* ref = file->GetRefImageData();
        // A file kept present with reset values has Camera '?' and PanPosition -1, which prints as
        // "?-1" in the cases.
        std::string text = char(ref->Camera) + std::to_string(ref->PanPosition);
        EXPECT_EQ(file->Release(), 1u);  // the caller's reference only; the object keeps it
        return text;
    }

    // Holds the fixture's files; gtest builds a new fixture, and so a new TempDir, for each test.
    testing_support::TempDir dir;
};

TEST_F(CalibrationLoad, DecidesWhichCamerasArePresent)
{
    // any and both are the expected results of CalibrationDataIsLoaded(0) and (1). In these cases,
    // 1 holds for "both" exactly when U and D are both present.
    struct Case {
        const char *u, *d, *e;
        bool loadMatches;
        HRESULT result;
        int32_t any, both;
        const char *refU, *refD, *refE;
    } cases[] = {
        {"U.cal", "D.cal", "", true, S_OK, 1, 1, "U45000000", "D90000000", "absent"},
        {"U.cal", "D.cal", "E.cal", true, S_OK, 1, 1, "U45000000", "D90000000", "E180000000"},
        {"", "", "E.cal", true, S_OK, 1, 0, "absent", "absent", "E180000000"},
        // A file that fails keeps its camera present with reset values once another loaded.
        {"U.cal", "missing", "", true, S_OK, 1, 1, "U45000000", "?-1", "absent"},
        // Matches are required only when asked for.
        {"U-without-matches.cal", "", "", true, E_FAIL, 0, 0, "absent", "absent", "absent"},
        {"U-without-matches.cal", "", "", false, S_OK, 1, 0, "U45000000", "absent", "absent"},
        // E borrows D's position, or U's without D.
        {"U.cal", "D.cal", "E-undecodable.cal", true, S_OK, 1, 1, "U45000000", "D90000000",
         "E90000000"},
        {"U.cal", "missing", "E-undecodable.cal", true, S_OK, 1, 1, "U45000000", "?-1",
         "E45000000"},
        {"", "", "E-undecodable.cal", true, E_FAIL, 0, 0, "absent", "absent", "absent"},
        {"missing", "missing", "missing", true, E_FAIL, 0, 0, "absent", "absent", "absent"},
        {"", "", "", true, E_FAIL, 0, 0, "absent", "absent", "absent"},
    };
    // Each case gets a new cloud, so nothing loaded by one case carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.u) + " | " + c.d + " | " + c.e);
        auto cloud = newPointCloud();
        ASSERT_TRUE(cloud);
        EXPECT_EQ(load(*cloud, c.u, c.d, c.e, c.loadMatches), c.result);
        EXPECT_EQ(cloud->CalibrationDataIsLoaded(0), c.any);
        EXPECT_EQ(cloud->CalibrationDataIsLoaded(1), c.both);
        EXPECT_EQ(reference(*cloud, u'U'), c.refU);
        EXPECT_EQ(reference(*cloud, u'D'), c.refD);
        EXPECT_EQ(reference(*cloud, u'E'), c.refE);
    }
}

TEST_F(CalibrationLoad, EachLoadAndDestroyDropsWhatWasLoaded)
{
    auto cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    ASSERT_EQ(load(*cloud, "U.cal", "D.cal", "E.cal"), S_OK);
    // Only the upper-case letters of loaded cameras are answered: lower case and unknown letters
    // both give null.
    EXPECT_EQ(cloud->GetCalibrationData(u'u'), nullptr);  // letters are upper case only
    EXPECT_EQ(cloud->GetCalibrationData(u'X'), nullptr);

    // A second load replaces the first entirely: U and E from the earlier load are gone, although
    // this load only named D.
    ASSERT_EQ(load(*cloud, "", "D.cal", ""), S_OK);
    EXPECT_EQ(reference(*cloud, u'U'), "absent");
    EXPECT_EQ(reference(*cloud, u'E'), "absent");

    // A load that fails leaves no camera present, not even D from the previous successful load.
    EXPECT_EQ(load(*cloud, "missing", "", ""), E_FAIL);
    EXPECT_EQ(cloud->CalibrationDataIsLoaded(0), 0);

    ASSERT_EQ(load(*cloud, "U.cal", "D.cal", ""), S_OK);
    // A null parameter block is refused, and it still clears the calibration loaded just before.
    EXPECT_EQ(cloud->LoadCalibrationFiles(nullptr), E_INVALIDARG);
    EXPECT_EQ(cloud->CalibrationDataIsLoaded(0), 0);

    ASSERT_EQ(load(*cloud, "U.cal", "D.cal", ""), S_OK);
    EXPECT_EQ(cloud->DestroyCalibrationData(), S_OK);
    EXPECT_EQ(cloud->CalibrationDataIsLoaded(0), 0);
}

TEST_F(CalibrationLoad, CalibrationOutlivesClosingTheGridFile)
{
    auto cloud = newPointCloud();
    ASSERT_TRUE(cloud);
    ASSERT_EQ(load(*cloud, "U.cal", "D.cal", ""), S_OK);
    // S_FALSE here means no grid file was open to close; the calibration loaded before stays in
    // place.
    EXPECT_EQ(cloud->ClosePointCloudFile(), S_FALSE);
    EXPECT_EQ(cloud->CalibrationDataIsLoaded(1), 1);
}

} // namespace
