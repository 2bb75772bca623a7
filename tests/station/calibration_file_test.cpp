// Calibration files: fields read back from a hand-made file, distortion coefficient lists,
// refusals of malformed files, the camera matrices, the reprojection check, and a file as the
// synthetic scanner writes it.
#include "station/calibration_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

using MtxLib::TGenMtx;

namespace {

// Value a match field is expected to hold when its attribute is absent, unreadable or named in
// other case, as the second match of kFullFile shows. Header fields read as C conversions instead
// and fall to zero.
constexpr double kMissing = -DBL_MAX;

// Every field with a value of its own. The matches hold a missing, an unreadable and a
// wrongly cased value, and a wrongly cased element that is no match.
const std::string kFullFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<CameraCalibration Width="4000" Height="3000" FocalLength="8.25" Image="C:\scan\st01-U045000000.jpeg"
    PanPos="45000000" SensorHeight="4.5" SensorWidth="6.25" FOVX="70.5" FOVY="55.75" Colour="red">
  <InternalOpenCV fx="3100.5" fy="3101.25" cx="2000" cy="1500.25" TiltAngle="0.125" p1="7" p2="7"
      PanAngle="45" k1="7" k2="7" k3="7" DistCoeffs="0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.0,1.1,1.2,1.3,1.4"
      K2="-2"/>
  <Model2CameraMatrix>
    <Matrix4x4 RowOrder="1 2 3 4
                         5 6 7 8	9 10 11 12 13 14 15 16"/>
  </Model2CameraMatrix>
  <Model>
    <Pose>
      <Matrix4x4 RowOrder="0.5 0 0 10 0 0.25 0 20 0 0 0.125 30 0 0 0 1"/>
    </Pose>
    <Matches>
      <Match GridX="10" GridY="20" ImageX="100.5" ImageY="200.25" ModelX="1.5" ModelY="-2.5" ModelZ="3.25"/>
      <match GridX="99" GridY="99" ImageX="99" ImageY="99" ModelX="99" ModelY="99" ModelZ="99"/>
      <Match gridx="11" GridY="21" ImageX="wide" ImageY="201" ModelX="1" ModelY="2" Weight="5"/>
    </Matches>
  </Model>
</CameraCalibration>
)";

// As the synthetic scanner writes camera U's file (640 x 480 pictures, five of its matches).
const std::string kScannerFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<CameraCalibration Width="640" Height="480" FocalLength="2.5135404918661215" Image="st01-U120000000.jpeg" PanPos="120000000" SensorHeight="2.6399999999999997" SensorWidth="3.5199999999999996" FOVX="70" FOVY="55.39406543481563">
  <InternalOpenCV fx="457.0073621574767" fy="457.1901651023396" cx="323.84000000000003" cy="238.07999999999998" TiltAngle="0" PanAngle="120" k1="-0.08" k2="0.02" p1="0.00035" p2="-0.00025" k3="-0.003" DistCoeffs="-0.08,0.02,0.00035,-0.00025,-0.003,0.012,0.002,4e-04,0.00012,-4e-05,-0.00018,2.5e-05"/>
  <Model2CameraMatrix>
    <Matrix4x4 RowOrder="0.5199701953541187 0.8541609701080705 0.006327170571372358 0.02682526470421595 -0.36398022137182484 0.21485955108928 0.9062857009551846 -0.11590792716279248 0.7727544204943229 -0.47354451791753716 0.42261826174069944 -0.15409658527810904 0 0 0 1"/>
  </Model2CameraMatrix>
  <Model>
    <Pose>
      <Matrix4x4 RowOrder="0.9993908270190958 0.0006090802009086826 0.03489418134011367 10.8 0 0.9998476951563913 -0.01745240643728351 9 -0.03489949670250097 0.017441774902830158 0.9992386149554826 3.2 0 0 0 1"/>
    </Pose>
    <Matches>
      <Match GridX="4" GridY="0" ImageX="121.7684844992101" ImageY="41.67384520059636" ModelX="4.994317987726721" ModelY="-0.001499999999999694" ModelZ="4.9781126162495415"/>
      <Match GridX="4" GridY="84" ImageX="80.9897663887607" ImageY="206.27166622706613" ModelX="10.589907623005548" ModelY="-0.0014999999999993515" ModelZ="5.173561388480122"/>
      <Match GridX="4" GridY="168" ImageX="42.60383861381274" ImageY="376.892229553178" ModelX="13.150520115035112" ModelY="-0.0014999999999991947" ModelZ="1.646757895929116"/>
      <Match GridX="5" GridY="60" ImageX="258.9454433972338" ImageY="188.7865128416267" ModelX="7.756690833610854" ModelY="-3.214550130717124" ModelZ="5.130698564784183"/>
      <Match GridX="5" GridY="156" ImageX="249.44204850336746" ImageY="364.92997414923354" ModelX="13.125329737852361" ModelY="-5.43831317633779" ModelZ="2.4651415504726453"/>
    </Matches>
  </Model>
</CameraCalibration>
)";

// Copies each byte into one UTF-16 unit, so a path converts faithfully only while it is plain
// ASCII. LoadFromFile takes its path in this wide form.
std::u16string widened(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// text with every occurrence of from replaced; from must occur.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The expectation flags a pattern that no longer occurs in the text. Without it, the unchanged
    // fixture would be loaded and a case could pass or fail for the wrong reason.
    EXPECT_NE(text.find(from), std::string::npos) << from;
    // Resuming at at + to.size() skips the text just inserted. The repeated-attribute case turns
    // Colour="red" into text that still contains Colour="red", which would otherwise be found and
    // replaced again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// text with offset added to the value of every attribute name="...".
std::string shifted(std::string text, const std::string& name, double offset)
{
    // The leading space and the trailing =" make only whole attribute names match, so shifting
    // ImageX touches no attribute whose name merely ends the same way.
    const std::string key = " " + name + "=\"";
    // Each search starts one past the last hit, so every occurrence is shifted, one per match in
    // the scanner file.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // The value runs from just after the opening quote to the next quote.
        const size_t begin = at + key.size(), end = text.find('"', begin);
        char number[32];
        // strtod reads the old value. ImageX="121.7684844992101" shifted by 31.99 becomes about
        // 153.758.
        const double value = std::strtod(text.substr(begin, end - begin).c_str(), nullptr) + offset;
        // to_chars without a format writes the shortest text that reads back as the same double,
        // so writing adds no rounding beyond the sum itself. The 32-byte buffer holds that text.
        text.replace(begin, end - begin, std::string(number, std::to_chars(number, number + 32, value).ptr));
    }
    return text;
}

// Shapes are asserted first so the element loop never reads outside m or values. values is
// row-major, and the default tolerance of zero demands exact equality.
void expectMatrix(const TGenMtx& m, int rows, int cols, const std::vector<double>& values,
                  double tolerance = 0.0)
{
    ASSERT_EQ(m.Rows(), rows);
    ASSERT_EQ(m.Cols(), cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            EXPECT_NEAR(m(i, j), values[size_t(i * cols + j)], tolerance) << "(" << i << ", " << j << ")";
}

// In the order of the file's list.
std::vector<double> coefficientsOf(const TQrlDistortion& d)
{
    // The fourteen fields in DistCoeffs order, so one vector comparison checks the whole set and
    // shows which positions a short list leaves alone.
    return {d.k1, d.k2, d.p1, d.p2, d.k3, d.k4, d.k5, d.k6, d.s1, d.s2, d.s3, d.s4, d.tauX, d.tauY};
}

std::vector<double> valuesOf(const TQrlCalibrationMatch& m)
{
    // The seven coordinates in attribute order. Weight is not part of the comparison.
    return {m.GridX, m.GridY, m.ImageX, m.ImageY, m.ModelX, m.ModelY, m.ModelZ};
}

// Each test gets a fresh temporary folder and calibration object. Tests with case loops, however,
// load repeatedly into the same object, so their expectations also check what a later load
// overwrites or keeps.
class CalibrationFileTest : public testing::Test {
protected:
    // Writes text as the calibration file and loads it.
    HRESULT load(const std::string& text, bool loadMatches = true, bool acceptUndecodable = false)
    {
        // Binary mode writes the bytes exactly as given. The temporary stream is closed at the end
        // of the statement, before LoadFromFile opens the file.
        std::ofstream(dir.file("CAMU.cal"), std::ios::binary) << text;
        // loadMatches decides whether Matches is read and required. acceptUndecodable decides
        // whether an Image name that cannot be decoded still loads, as MalformedFilesFail shows.
        return calibration.LoadFromFile(widened(dir.file("CAMU.cal")).c_str(), loadMatches,
                                        acceptUndecodable);
    }

    testing_support::TempDir dir;
    TQrlCalibrationFile calibration;
};

TEST_F(CalibrationFileTest, EveryFieldIsReadBack)
{
    ASSERT_EQ(load(kFullFile), S_OK);
    EXPECT_EQ(calibration.Width(), 4000);
    EXPECT_EQ(calibration.Height(), 3000);
    // Exact comparison of doubles works here because every value in kFullFile, such as 8.25 or
    // 4.5, is exactly representable in binary.
    EXPECT_EQ(calibration.FocalLength(), 8.25);
    // The name comes back as written, backslashes included. Its folder part does not stop the
    // decoding checked further down.
    EXPECT_STREQ(calibration.RefImageName(), "C:\\scan\\st01-U045000000.jpeg");
    EXPECT_EQ(calibration.PanPos(), 45000000);
    EXPECT_EQ(calibration.SensorHeight(), 4.5);
    EXPECT_EQ(calibration.SensorWidth(), 6.25);
    EXPECT_EQ(calibration.FovX(), 70.5);
    EXPECT_EQ(calibration.FovY(), 55.75);
    EXPECT_EQ(calibration.TiltAngle(), 0.125);
    EXPECT_EQ(calibration.PanAngle(), 45.0);

    TGenMtx a;
    // Get_A_Mtx builds the 3 x 3 camera matrix from fx, fy, cx and cy, mirroring the principal
    // point against Width and Height as worked out below.
    ASSERT_TRUE(calibration.Get_A_Mtx(a));
    // The principal point mirrored: 4000 - 2000 - 0.5 and 3000 - 1500.25 - 0.5.
    expectMatrix(a, 3, 3, {3100.5, 0, 1999.5, 0, 3101.25, 1499.25, 0, 0, 1});
    // The list replaces the single coefficients before it; K2 after it replaces its k2.
    EXPECT_EQ(coefficientsOf(calibration.Distortion()),
              std::vector<double>({0.1, -2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4}));
    // The RowOrder text spans a line break and a tab, so any whitespace separates the sixteen
    // numbers, which fill the rows in order.
    expectMatrix(calibration.ModelToCamera(), 4, 4,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    expectMatrix(calibration.Pose(), 4, 4,
                 {0.5, 0, 0, 10, 0, 0.25, 0, 20, 0, 0, 0.125, 30, 0, 0, 0, 1});

    // Camera letter and pan position come from the Image name st01-U045000000.jpeg: the U after
    // the dash, then the digits 045000000.
    const QRLNUBO_DECODEDFILENAME* reference = calibration.GetRefImageData();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Camera, u'U');
    EXPECT_EQ(reference->PanPosition, 45000000);

    // Two matches: the lower-case match element is skipped entirely, while the third Match counts
    // despite its faults.
    ASSERT_EQ(calibration.GetRefPointCount(), 2);
    const TQrlCalibrationMatch* first = calibration.GetRefPoint(0);
    const TQrlCalibrationMatch* second = calibration.GetRefPoint(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(valuesOf(*first), std::vector<double>({10, 20, 100.5, 200.25, 1.5, -2.5, 3.25}));
    // gridx in lower case is not GridX, "wide" is no number, and ModelZ is absent, so each of
    // those reads as kMissing. The extra Weight is ignored.
    EXPECT_EQ(valuesOf(*second), std::vector<double>({kMissing, 21, kMissing, 201, 1, 2, kMissing}));
    // Indices outside zero to count minus one give null rather than a match.
    EXPECT_EQ(calibration.GetRefPoint(-1), nullptr);
    EXPECT_EQ(calibration.GetRefPoint(2), nullptr);
}

TEST_F(CalibrationFileTest, AttributeValuesAsTheCFormatsReadThem)
{
    // Header attribute names match regardless of case, as fovy read as FOVY shows. Names inside
    // Match are case-sensitive.
    std::string text = replaced(kFullFile, "Width=\"4000\"", "Width=\"wide\"");
    text = replaced(text, "Height=\"3000\"", "Height=\"99999999999\"");
    text = replaced(text, "FocalLength=\"8.25\"", "FocalLength=\"  12.5e1\"");
    text = replaced(text, "PanPos=\"45000000\"", "PanPos=\"12 apples\"");
    text = replaced(text, "FOVX=\"70.5\"", "FOVX=\"\"");
    text = replaced(text, "FOVY=\"55.75\"", "fovy=\"12.5\"");
    text = replaced(text, "fx=\"3100.5\"", "fx=\"fast\"");
    ASSERT_EQ(load(text), S_OK);
    // Values read as C conversions do. A non-number gives 0; leading blanks and an exponent are
    // accepted, so 12.5e1 is 125; reading stops at the first non-digit, so "12 apples" is 12; the
    // out-of-range 99999999999 comes back as 0.
    EXPECT_EQ(calibration.Width(), 0);
    EXPECT_EQ(calibration.Height(), 0);
    EXPECT_EQ(calibration.FocalLength(), 125.0);
    EXPECT_EQ(calibration.PanPos(), 12);
    EXPECT_EQ(calibration.FovX(), 0.0);
    EXPECT_EQ(calibration.FovY(), 12.5);
    TGenMtx a;
    // Height also read as 0, so cy mirrors to 0 - 1500.25 - 0.5 = -1500.75. fx read from "fast"
    // gives 0 in the top left.
    ASSERT_TRUE(calibration.Get_A_Mtx(a));
    // Width read as 0 mirrors cx to 0 - 2000 - 0.5.
    expectMatrix(a, 3, 3, {0, 0, -2000.5, 0, 3101.25, -1500.75, 0, 0, 1});
}

TEST_F(CalibrationFileTest, DistortionCoefficientLists)
{
    struct Case {
        std::string list;
        bool loads;
        std::vector<double> coefficients;  // k1 k2 p1 p2 k3 k4 k5 k6 s1 s2 s3 s4 tauX tauY
    };
    // About 690 thousand characters of values. It shows that any number of values past the
    // fourteenth still leaves the list accepted.
    std::string longList = "-1";
    for (int i = 2; i <= 100000; ++i)
        longList += ",-" + std::to_string(i);
    // What the first, lower-case distcoeffs list sets; a refused list must leave exactly these.
    const std::vector<double> before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The fourteen values of a full list of negatives.
    const std::vector<double> all = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14};
    // Accepted lengths are 4, 5, 8, 12 and 14 or more. Four values clear k3 but keep k4 to k6;
    // five clear k4 to k6 but keep s1 onward. Lengths 3 and 6, an empty or wordy list, a blank
    // before a comma, another separator or a word inside are refused. Blanks or a tab after a
    // comma are fine.
    const Case cases[] = {
        {"0.1,0.01,0.001,0.0001", true, {0.1, 0.01, 0.001, 0.0001, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"-1,-2,-3,-4,-5", true, {-1, -2, -3, -4, -5, 0, 0, 0, 9, 10, 11, 12, 13, 14}},
        {"-1,-2,-3,-4,-5,-6,-7,-8", true, {-1, -2, -3, -4, -5, -6, -7, -8, 9, 10, 11, 12, 13, 14}},
        {"-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,-11,-12", true,
         {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, 13, 14}},
        {"-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,-11,-12,-13,-14", true, all},
        // Reading ends after fourteen values, however many follow.
        {"-1,-2,-3,-4,-5,-6,-7,-8,-9,-10,-11,-12,-13,-14,-15", true, all},
        {longList, true, all},
        {" -1, -2,\t-3, -4", true, {-1, -2, -3, -4, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"-1,-2,-3,-4,-5,-6", false, before},
        {"-1,-2,-3", false, before},
        {"", false, before},
        {"none", false, before},
        {"-1 ,-2,-3,-4", false, before},
        {"-1;-2;-3;-4", false, before},
        {"-1,-2,x,-4,-5", false, before},
    };
    for (const Case& c : cases) {
        // The trace is cut to 60 characters so the long list does not flood the failure output.
        SCOPED_TRACE(c.list.substr(0, 60));
        // A first list sets every coefficient; FX after the list tested is applied only when
        // the list is accepted.
        const std::string text = replaced(
            kFullFile, "DistCoeffs=\"0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.0,1.1,1.2,1.3,1.4\"\n      K2=\"-2\"",
            "distcoeffs=\"1,2,3,4,5,6,7,8,9,10,11,12,13,14\" DistCoeffs=\"" + c.list + "\" FX=\"777\"");
        // A refused list fails the whole load.
        EXPECT_EQ(load(text), c.loads ? S_OK : E_FAIL);
        // Checked after a failed load too: a refused list changes none of the values the earlier
        // list set.
        EXPECT_EQ(coefficientsOf(calibration.Distortion()), c.coefficients);
        TGenMtx a;
        // Get_A_Mtx still succeeds after a failed load. fx shows whether FX, placed after the
        // tested list, was read: 777 when the list is accepted, and the earlier 3100.5 when
        // reading stopped at the refused list.
        ASSERT_TRUE(calibration.Get_A_Mtx(a));
        EXPECT_EQ(a(0, 0), c.loads ? 777.0 : 3100.5);
    }
}

TEST_F(CalibrationFileTest, MalformedFilesFail)
{
    struct Case {
        const char* what;
        std::string from, to;
        bool loadMatches, acceptUndecodable;
        HRESULT expected;
    };
    // The camera letter X in place of U gives a name the decoder refuses.
    const std::string undecodable = "Image=\"C:\\scan\\st01-X045000000.jpeg\"";
    // Each case makes one edit to kFullFile. Element names are case-sensitive. Model2CameraMatrix
    // and Pose each need a Matrix4x4 whose RowOrder holds at least sixteen blank-separated
    // numbers; extras are ignored. Model is needed even without matches, but Matches only when
    // matches are loaded. An undecodable or empty Image passes only with acceptUndecodable.
    // Unclosed elements and repeated attributes fail.
    const Case cases[] = {
        {"root element in lower case", "CameraCalibration", "cameraCalibration", true, false, E_FAIL},
        {"no InternalOpenCV", "InternalOpenCV", "InternalOpenCv", true, false, E_FAIL},
        {"no Model2CameraMatrix", "Model2CameraMatrix", "ModelToCameraMatrix", true, false, E_FAIL},
        {"no Matrix4x4 in it", "<Matrix4x4 RowOrder=\"1 2", "<Matrix RowOrder=\"1 2", true, false, E_FAIL},
        {"no RowOrder", "RowOrder=\"1 2", "Rows=\"1 2", true, false, E_FAIL},
        {"15 numbers", " 16\"", "\"", true, false, E_FAIL},
        {"17 numbers, the last one unread", " 16\"", " 16 17\"", true, false, S_OK},
        {"a word among the numbers", " 11 ", " eleven ", true, false, E_FAIL},
        {"numbers separated by commas", "1 2 3 4", "1,2,3,4", true, false, E_FAIL},
        {"pose with 15 numbers", " 0 0 0 1\"/>\n    </Pose>", " 0 0 1\"/>\n    </Pose>", true, false, E_FAIL},
        {"pose without its matrix", "Matrix4x4 RowOrder=\"0.5", "Matrix RowOrder=\"0.5", true, false, E_FAIL},
        {"no Model", "Model>", "Modell>", false, false, E_FAIL},
        {"no Matches, matches wanted", "Matches>", "Matchez>", true, false, E_FAIL},
        {"no Matches, matches not wanted", "Matches>", "Matchez>", false, false, S_OK},
        {"undecodable reference picture", "Image=\"C:\\scan\\st01-U045000000.jpeg\"", undecodable, true,
         false, E_FAIL},
        {"undecodable reference picture accepted", "Image=\"C:\\scan\\st01-U045000000.jpeg\"", undecodable,
         true, true, S_OK},
        {"no reference picture accepted", "Image=\"C:\\scan\\st01-U045000000.jpeg\"", "", true, true, S_OK},
        {"unclosed element", "</Model2CameraMatrix>", "", true, false, E_FAIL},
        {"repeated attribute", "Colour=\"red\"", "Colour=\"red\" Colour=\"blue\"", true, false, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(replaced(kFullFile, c.from, c.to), c.loadMatches, c.acceptUndecodable), c.expected);
    }
}

TEST_F(CalibrationFileTest, FilesThatAreNoCalibrationFail)
{
    // 100000 <a> elements, nested inside Model and never closed.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // An empty file, blanks only, text without markup, picture signature bytes, the first half of
    // a valid file, and deep nesting.
    const std::string texts[] = {
        "",
        "   \n",
        "CameraCalibration Width=4000",
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR",
        kFullFile.substr(0, kFullFile.size() / 2),
        replaced(kFullFile, "<Model>", "<Model>" + deep),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // Each must end in E_FAIL rather than a partial load.
        EXPECT_EQ(load(text), E_FAIL);
    }

    // A null path, an empty path, a missing file and a folder in place of a file fail the same
    // way.
    EXPECT_EQ(calibration.LoadFromFile(nullptr, true, false), E_FAIL);
    EXPECT_EQ(calibration.LoadFromFile(u"", true, false), E_FAIL);
    EXPECT_EQ(calibration.LoadFromFile(widened(dir.file("missing.cal")).c_str(), true, false), E_FAIL);
    EXPECT_EQ(calibration.LoadFromFile(widened(dir.path()).c_str(), true, false), E_FAIL);
}

TEST_F(CalibrationFileTest, FilesBeyondTheSizeLimitAreRefusedUnread)
{
    // A valid file padded with zero bytes, which the parser stops at: only the size tells.
    ASSERT_EQ(load(kFullFile), S_OK);
    const std::string path = dir.file("CAMU.cal");
    // resize_file pads with zero bytes. A file of exactly kMaxFileBytes still loads, so the limit
    // is inclusive.
    std::filesystem::resize_file(path, TQrlCalibrationFile::kMaxFileBytes);
    EXPECT_EQ(calibration.LoadFromFile(widened(path).c_str(), true, false), S_OK);
    std::filesystem::resize_file(path, TQrlCalibrationFile::kMaxFileBytes + 1);
    // One byte more is refused, though the text before the padding is the same valid file.
    EXPECT_EQ(calibration.LoadFromFile(widened(path).c_str(), true, false), E_FAIL);
}

TEST_F(CalibrationFileTest, ResetAndReferenceCounting)
{
    ASSERT_EQ(load(kFullFile), S_OK);
    // Camera E with pan position 90000000 replaces the decoded U and 45000000, as the next two
    // lines check.
    const QRLNUBO_DECODEDFILENAME forced = {u'E', 90000000};
    calibration.ForceRefImageData(&forced);
    EXPECT_EQ(calibration.GetRefImageData()->Camera, u'E');
    EXPECT_EQ(calibration.GetRefImageData()->PanPosition, 90000000);

    // Reset restores every field to a default: zero sizes and angles, an empty name, zero
    // coefficients, identity matrices and no matches. Camera ? with pan position -1 replaces even
    // the forced values, and GetRefImageData still returns an entry afterwards.
    EXPECT_EQ(calibration.Reset(), S_OK);
    EXPECT_EQ(calibration.Width(), 0);
    EXPECT_STREQ(calibration.RefImageName(), "");
    EXPECT_EQ(calibration.PanAngle(), 0.0);
    EXPECT_EQ(coefficientsOf(calibration.Distortion()), std::vector<double>(14, 0.0));
    TGenMtx a;
    ASSERT_TRUE(calibration.Get_A_Mtx(a));
    expectMatrix(a, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    expectMatrix(calibration.ModelToCamera(), 4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expectMatrix(calibration.Pose(), 4, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(calibration.GetRefPointCount(), 0);
    EXPECT_EQ(calibration.GetRefPoint(0), nullptr);
    EXPECT_EQ(calibration.GetRefImageData()->Camera, u'?');
    EXPECT_EQ(calibration.GetRefImageData()->PanPosition, -1);

    // Created with new and never deleted here; its lifetime is driven only through AddRef and
    // Release.
    auto* counted = new TQrlCalibrationFile;
    // out starts pointing at itself, so it is non-null and the next line can see QueryInterface
    // clear it.
    void* out = &out;
    // Even IID_IUnknown is refused, with *out set to null. A null out pointer gives E_INVALIDARG
    // instead.
    EXPECT_EQ(counted->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(counted->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    // AddRef returning 2 shows the count starts at 1 after new. Each Release returns the count
    // left, down to 0.
    EXPECT_EQ(counted->AddRef(), 2u);
    EXPECT_EQ(counted->Release(), 1u);
    EXPECT_EQ(counted->Release(), 0u);
}

// Placement: a quarter turn about x, translation (1, 2, 3) and a last element of 2, so that
// every part of the 4 x 4 matrices is told apart.
const std::string kTurnedFile = R"(<CameraCalibration Width="100" Height="80" Image="st01-D000000000.jpeg">
  <InternalOpenCV fx="50" fy="60" cx="40" cy="30"/>
  <Model2CameraMatrix><Matrix4x4 RowOrder="1 0 0 1 0 0 -1 2 0 1 0 3 0 0 0 2"/></Model2CameraMatrix>
  <Model/>
</CameraCalibration>)";

TEST_F(CalibrationFileTest, CameraMatrices)
{
    // The cosine of the rounded quarter turn is about 6e-17 rather than 0, so turned results are
    // compared within 1e-15.
    constexpr double kQuarter = std::numbers::pi / 2, kTolerance = 1e-15;
    // kTurnedFile's Model holds no Matches, so it loads only with loadMatches false.
    ASSERT_EQ(load(kTurnedFile, false), S_OK);
    TGenMtx m;
    // t is the top three entries of the last column, 1, 2, 3, not divided by the last element 2.
    ASSERT_TRUE(calibration.Get_t_Vector(m));
    expectMatrix(m, 3, 1, {1, 2, 3});
    // At angle 0, R is the placement's upper-left 3 x 3 block.
    ASSERT_TRUE(calibration.Get_R_Mtx(0.0, m));
    expectMatrix(m, 3, 3, {1, 0, 0, 0, 0, -1, 0, 1, 0});
    // The placement's turn after a quarter turn about z.
    const std::vector<double> turned = {0, -1, 0, 0, 0, -1, 1, 0, 0};
    // The angle form equals the axis form about (0, 0, 1). Both give R times Rz(angle), so the z
    // turn acts on the point first: R times [[0,-1,0],[1,0,0],[0,0,1]] has rows (0,-1,0), (0,0,-1)
    // and (1,0,0).
    ASSERT_TRUE(calibration.Get_R_Mtx(kQuarter, m));
    expectMatrix(m, 3, 3, turned, kTolerance);
    ASSERT_TRUE(calibration.Get_R_Mtx(0, 0, 1, kQuarter, m));
    expectMatrix(m, 3, 3, turned, kTolerance);
    // About x instead: Rx(90) Rx(90) is a half turn.
    ASSERT_TRUE(calibration.Get_R_Mtx(1, 0, 0, kQuarter, m));
    expectMatrix(m, 3, 3, {1, 0, 0, 0, -1, 0, 0, 0, -1}, kTolerance);

    const double scale[] = {2, 0, 0, 0, 3, 0, 0, 0, 4};
    // The given matrix multiplies on the right: turned times diag(2, 3, 4) scales its columns,
    // giving rows (0,-3,0), (0,0,-4) and (2,0,0).
    ASSERT_TRUE(calibration.Get_R_MtxEx(TGenMtx(3, 3, scale), kQuarter, m));
    expectMatrix(m, 3, 3, {0, -3, 0, 0, 0, -4, 2, 0, 0}, kTolerance);
    // A matrix that is not 3 x 3 is refused with false.
    EXPECT_FALSE(calibration.Get_R_MtxEx(TGenMtx(2, 2), kQuarter, m));

    // Rt replaces only the rotation block. It keeps the placement's translation column and bottom
    // row, the last element 2 included.
    ASSERT_TRUE(calibration.Get_Rt_Mtx(kQuarter, m));
    expectMatrix(m, 4, 4, {0, -1, 0, 1, 0, 0, -1, 2, 1, 0, 0, 3, 0, 0, 0, 2}, kTolerance);
    ASSERT_TRUE(calibration.Get_Rt_Mtx(0, 0, 1, kQuarter, m));
    expectMatrix(m, 4, 4, {0, -1, 0, 1, 0, 0, -1, 2, 1, 0, 0, 3, 0, 0, 0, 2}, kTolerance);
    ASSERT_TRUE(calibration.Get_Rt_MtxEx(TGenMtx(3, 3, scale), kQuarter, m));
    expectMatrix(m, 4, 4, {0, -3, 0, 1, 0, 0, -4, 2, 2, 0, 0, 3, 0, 0, 0, 2}, kTolerance);

    // K = [[50, 0, 59.5, 0], [0, 60, 49.5, 0], [0, 0, 1, 0], [0, 0, 0, 1]] times the placement.
    ASSERT_TRUE(calibration.Get_ARt_Mtx(0.0, m));
    // 59.5 = 100 - 40 - 0.5 and 49.5 = 80 - 30 - 0.5. The translation column is 50 * 1 + 59.5 * 3
    // = 228.5 and 60 * 2 + 49.5 * 3 = 268.5, and the bottom row keeps its 2.
    expectMatrix(m, 4, 4, {50, 59.5, 0, 228.5, 0, 49.5, -60, 268.5, 0, 1, 0, 3, 0, 0, 0, 2});

    // RotateR changes the stored model-to-camera matrix itself, leaving it equal to what
    // Get_Rt_Mtx about z computed above.
    ASSERT_TRUE(calibration.RotateR(0, 0, 1, kQuarter));
    expectMatrix(calibration.ModelToCamera(), 4, 4, {0, -1, 0, 1, 0, 0, -1, 2, 1, 0, 0, 3, 0, 0, 0, 2},
                 kTolerance);
}

// 1000 x 800 pictures, f = 500, principal point (499.5, 399.5) once mirrored, no placement:
// the model point (1, 0.5, 2) projects to u = 749.5, v = 524.5, that is to the picture
// position (249.5, 274.5) without distortion.
std::string reprojectionFile(double k1, double imageX, double imageY)
{
    // Mirrored, u = 749.5 gives 1000 - 749.5 - 0.5 = 249.5 and v = 524.5 gives 800 - 524.5 - 0.5 =
    // 274.5. to_string writes six decimals, which holds every position the cases use exactly, for
    // example 254.96875.
    return "<CameraCalibration Width=\"1000\" Height=\"800\" Image=\"st01-U000000000.jpeg\">"
           "<InternalOpenCV fx=\"500\" fy=\"500\" cx=\"500\" cy=\"400\" k1=\"" + std::to_string(k1) + "\"/>"
           "<Model2CameraMatrix><Matrix4x4 RowOrder=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/></Model2CameraMatrix>"
           "<Model><Matches>"
           "<Match ImageX=\"249.5\" ImageY=\"274.5\" ModelX=\"1\" ModelY=\"0.5\" ModelZ=\"2\"/>"
           "<Match ImageX=\"" + std::to_string(imageX) + "\" ImageY=\"" + std::to_string(imageY) +
           "\" ModelX=\"1\" ModelY=\"0.5\" ModelZ=\"2\"/>"
           "</Matches></Model></CameraCalibration>";
}

// CheckModelData returns true when any match lies beyond the tolerance. The limit is 32 pixels per
// axis and inclusive: a match 32 right and 32 up passes though it lies 45.25 pixels away, while
// 32.5 in either axis fails.
TEST_F(CalibrationFileTest, ReprojectionCheck)
{
    struct Case {
        double k1, imageX, imageY;
        bool tooFar;  // a match lies beyond the reprojection tolerance
    };
    // With k1 the normalised point is (0.5, 0.25) and r squared is 0.3125, so v moves 500 * 0.25 *
    // k1 * 0.3125, which is 15.625 at 0.4. The second match sits at the distorted position and
    // passes.
    const Case cases[] = {
        {0.0, 249.5, 274.5, false},
        {0.0, 249.5 + 32.0, 274.5 - 32.0, false},
        {0.0, 249.5 + 32.5, 274.5, true},
        {0.0, 249.5, 274.5 - 32.5, true},
        // k1 moves u by 500 * 0.5 * k1 * 0.3125: 31.25 pixels at 0.4, 39.06 at 0.5. The first
        // match stays at the undistorted position and decides alone.
        {0.4, 249.5 - 31.25, 274.5 - 15.625, false},
        {0.5, 249.5 - 39.0625, 274.5 - 19.53125, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k1 << " " << c.imageX << " " << c.imageY);
        // Every case reloads the same object, replacing the previous matches.
        ASSERT_EQ(load(reprojectionFile(c.k1, c.imageX, c.imageY)), S_OK);
        ASSERT_EQ(calibration.GetRefPointCount(), 2);
        EXPECT_EQ(calibration.CheckModelData(), c.tooFar);
    }
    // With loadMatches false even a match 40 pixels off is not read, so nothing lies beyond the
    // tolerance.
    ASSERT_EQ(load(reprojectionFile(0.0, 249.5 + 40, 274.5), false), S_OK);
    EXPECT_FALSE(calibration.CheckModelData());
}

TEST_F(CalibrationFileTest, FileOfTheSyntheticScanner)
{
    ASSERT_EQ(load(kScannerFile), S_OK);
    EXPECT_EQ(calibration.Width(), 640);
    EXPECT_EQ(calibration.PanPos(), 120000000);
    EXPECT_EQ(calibration.GetRefImageData()->Camera, u'U');
    EXPECT_EQ(calibration.GetRefImageData()->PanPosition, 120000000);
    // Twelve coefficients, the last of them s4.
    EXPECT_EQ(calibration.Distortion().k6, 4e-4);
    EXPECT_EQ(calibration.Distortion().s4, 2.5e-05);
    EXPECT_EQ(calibration.Distortion().tauX, 0.0);
    ASSERT_EQ(calibration.GetRefPointCount(), 5);
    EXPECT_EQ(calibration.GetRefPoint(0)->ModelZ, 4.9781126162495415);

    // The scanner placed its matches where this model projects them, to a hundredth of a
    // pixel in both directions.
    EXPECT_FALSE(calibration.CheckModelData());
    // Every ImageX, or every ImageY, of all five matches moves by the same offset. 31.99 stays
    // inside the 32-pixel limit and 32.01 crosses it.
    for (const char* name : {"ImageX", "ImageY"})
        for (double offset : {31.99, -31.99, 32.01, -32.01}) {
            SCOPED_TRACE(testing::Message() << name << " " << offset);
            ASSERT_EQ(load(shifted(kScannerFile, name, offset)), S_OK);
            EXPECT_EQ(calibration.CheckModelData(), std::abs(offset) > 32.0);
        }
}

} // namespace
