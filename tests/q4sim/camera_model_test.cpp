// The synthetic cameras: projection as the colourisation computes it (mirrored principal point,
// picture read back to front, turn by the pan difference), rays that project back onto their
// pixel, where the standard cameras look, and the calibration file that describes them.
#include "tools/q4sim/lib/calibration_writer.h"
#include "tools/q4sim/lib/camera_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace q4sim;

namespace {

constexpr double kPi = std::numbers::pi;

// A 640 x 480 camera at the model's origin looking along +z, without distortion.
CameraModel plainCamera()
{
    CameraModel camera;
    camera.width = 640;
    camera.height = 480;
    camera.fx = 1000;
    camera.fy = 800;
    camera.cx = 320;
    camera.cy = 240;
    return camera;
}

Vec3 turnedAboutZ(const Vec3& v, double degrees)
{
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

TEST(CameraModel, ProjectsAsTheColourisationDoes)
{
    // Camera point (0.1, 0.05, 1): u = 1000 * 0.1 + (640 - 320 - 0.5), read at x = 639 - u;
    // v = 800 * 0.05 + (480 - 240 - 0.5), read at y = 479 - v.
    const Vec3 seen{0.1, 0.05, 1};
    const double x0 = 639 - (100 + 319.5), y0 = 479 - (40 + 239.5);
    struct Case {
        const char* what;
        int32_t referencePan, pan;
        Vec3 point;
        Distortion distortion;
        double x, y;
    } cases[] = {
        {"reference pan", 0, 0, seen, {}, x0, y0},
        {"a quarter turn later", 0, 90000000, turnedAboutZ(seen, -90), {}, x0, y0},
        {"350 against 10 degrees turns by -20", 10000000, 350000000, turnedAboutZ(seen, 20), {}, x0, y0},
        {"10 against 350 degrees turns by 20", 350000000, 10000000, turnedAboutZ(seen, -20), {}, x0, y0},
        {"190 against 200 degrees turns by -10", 200000000, 190000000, turnedAboutZ(seen, 10), {}, x0, y0},
        {"radial k1", 0, 0, seen, {.k1 = 0.1}, 639 - (100.125 + 319.5), 479 - (40.05 + 239.5)},
        {"radial denominator k4", 0, 0, seen, {.k4 = 0.1}, 639 - (100 / 1.00125 + 319.5), 479 - (40 / 1.00125 + 239.5)},
        {"tangential p1", 0, 0, seen, {.p1 = 0.01}, 639 - (100.1 + 319.5), 479 - (40.14 + 239.5)},
        {"thin prism s1 and s4", 0, 0, seen, {.s1 = 0.01, .s4 = 0.01}, 639 - (100.125 + 319.5),
         479 - (800 * (0.05 + 0.01 * 0.0125 * 0.0125) + 239.5)},
    };
    for (const Case& c : cases) {
        CameraModel camera = plainCamera();
        camera.referencePan = c.referencePan;
        camera.distortion = c.distortion;
        double x = 0, y = 0;
        ASSERT_TRUE(camera.project(c.point, c.pan, x, y)) << c.what;
        EXPECT_NEAR(x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(y, c.y, 1e-9) << c.what;
    }
}

TEST(CameraModel, TurnsByThePanBeforeItsOwnRotationAndMoves)
{
    // Camera z along model -x, y along model y; its centre at (0.5, 0.01, -0.02).
    CameraModel camera = plainCamera();
    camera.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    camera.translation = {0.02, -0.01, 0.5};
    double x, y;
    // At the reference pan the camera sees (-0.5, 0.06, 0.08) at camera (0.1, 0.05, 1).
    ASSERT_TRUE(camera.project({-0.5, 0.06, 0.08}, 0, x, y));
    EXPECT_NEAR(x, 219.5, 1e-9);
    EXPECT_NEAR(y, 199.5, 1e-9);
    // A quarter turn later the same pixel shows the point turned back by a quarter.
    ASSERT_TRUE(camera.project(turnedAboutZ({-0.5, 0.06, 0.08}, -90), 90000000, x, y));
    EXPECT_NEAR(x, 219.5, 1e-9);
    EXPECT_NEAR(y, 199.5, 1e-9);
    // Nothing behind the camera, beside it or in its centre.
    EXPECT_FALSE(camera.project({1.5, 0.06, 0.08}, 0, x, y));
    EXPECT_FALSE(camera.project({0.5, 0.06, 0.08}, 0, x, y));
    EXPECT_FALSE(camera.project({0.5, 0.01, -0.02}, 0, x, y));
}

TEST(CameraModel, EveryPicturePositionsRayMeetsAPointThatProjectsBackOntoIt)
{
    Pose levelled;
    Pose tilted;
    tilted.position = {7.3, 11.2, 1.4};
    tilted.tilted = true;
    tilted.aboutX = 0.03;
    tilted.aboutY = -0.02;
    const Scene scene = Scene::standardRoom();
    for (const Pose& pose : {levelled, tilted})
        for (char letter : {'U', 'D', 'E'}) {
            const CameraModel camera = CameraModel::standard(letter, 640, 480);
            for (int32_t pan : {camera.referencePan, 0, 45000000, 181000000, 359000000})
                for (double y : {0.0, 61.5, 240.0, 400.25, 479.0})
                    for (double x : {0.0, 0.5, 160.0, 333.3, 639.0}) {
                        Hit hit;
                        ASSERT_TRUE(castPicturePosition(camera, scene, pose, x, y, pan, hit));
                        double backX, backY;
                        ASSERT_TRUE(projectRoomPoint(camera, pose, hit.point, pan, backX, backY));
                        EXPECT_NEAR(backX, x, 1e-6) << letter << " pan " << pan << " at " << x << ", " << y;
                        EXPECT_NEAR(backY, y, 1e-6) << letter << " pan " << pan << " at " << x << ", " << y;
                    }
        }
}

TEST(CameraModel, StandardCamerasTurnWithTheHeadLikeTheScansColumns)
{
    // A raw scan's column at horizontal angle h looks along (sin h, cos h); the cameras look
    // that way turned by their yaw, U upwards and D downwards.
    struct Case {
        char letter;
        int32_t pan;
        double azimuth, elevation;  // degrees
    } cases[] = {
        {'U', 0, 1.5, 25},  {'U', 90000000, 91.5, 25}, {'D', 0, -1, -25},
        {'D', 200000000, 199, -25}, {'E', 0, 90, 0},   {'E', 300000000, 30, 0},
    };
    for (const Case& c : cases) {
        const CameraModel camera = CameraModel::standard(c.letter, 640, 480);
        Vec3 origin, direction;
        // The optical axis, where the mirrored principal point puts it in the picture.
        ASSERT_TRUE(camera.ray(camera.cx - 0.5, camera.cy - 0.5, c.pan, origin, direction));
        const double azimuth = std::atan2(direction.x, direction.y) * 180 / kPi;
        const double elevation = std::atan2(direction.z, std::hypot(direction.x, direction.y)) * 180 / kPi;
        EXPECT_NEAR(std::remainder(azimuth - c.azimuth, 360), 0, 1e-6) << c.letter << ' ' << c.pan;
        EXPECT_NEAR(elevation, c.elevation, 1e-6) << c.letter << ' ' << c.pan;
        EXPECT_LT(length(origin), 0.25);  // on the head, near its centre
    }
}

// The text of attribute name in the first element called element; empty when missing.
std::string attribute(const std::string& xml, const std::string& element, const std::string& name,
                      size_t from = 0)
{
    const size_t start = xml.find("<" + element + " ", from);
    if (start == std::string::npos)
        return {};
    const size_t end = xml.find('>', start);
    const size_t at = xml.find(" " + name + "=\"", start);
    if (at == std::string::npos || at > end)
        return {};
    const size_t value = at + name.size() + 3;
    return xml.substr(value, xml.find('"', value) - value);
}

std::vector<double> numbers(const std::string& text, char separator)
{
    std::vector<double> values;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        values.push_back(std::strtod(item.c_str(), nullptr));
    return values;
}

// What the colourisation's self-check computes for a match from the file's numbers alone.
void reprojectAsTheLibrary(const std::string& xml, const std::vector<double>& model, double& x, double& y)
{
    const double width = std::stod(attribute(xml, "CameraCalibration", "Width"));
    const double height = std::stod(attribute(xml, "CameraCalibration", "Height"));
    const double fx = std::stod(attribute(xml, "InternalOpenCV", "fx")), fy = std::stod(attribute(xml, "InternalOpenCV", "fy"));
    const double cx = width - std::stod(attribute(xml, "InternalOpenCV", "cx")) - 0.5;
    const double cy = height - std::stod(attribute(xml, "InternalOpenCV", "cy")) - 0.5;
    const std::vector<double> k = numbers(attribute(xml, "InternalOpenCV", "DistCoeffs"), ',');
    const std::vector<double> t = numbers(attribute(xml, "Matrix4x4", "RowOrder"), ' ');
    ASSERT_EQ(k.size(), 12u);
    ASSERT_EQ(t.size(), 16u);
    double c[3];
    for (int r = 0; r < 3; ++r)
        c[r] = t[r * 4] * model[0] + t[r * 4 + 1] * model[1] + t[r * 4 + 2] * model[2] + t[r * 4 + 3];
    const double xp = c[0] * (1 / c[2]), yp = c[1] * (1 / c[2]);
    const double r2 = xp * xp + yp * yp, r4 = r2 * r2, r6 = r4 * r2;
    const double radial = (1 + k[0] * r2 + k[1] * r4 + k[4] * r6) / (1 + k[5] * r2 + k[6] * r4 + k[7] * r6);
    const double xd = xp * radial + 2 * k[2] * xp * yp + k[3] * (r2 + 2 * xp * xp) + k[8] * r2 + k[9] * r4;
    const double yd = yp * radial + k[2] * (r2 + 2 * yp * yp) + 2 * k[3] * xp * yp + k[10] * r2 + k[11] * r4;
    x = width - (fx * xd + cx) - 1;
    y = height - (fy * yd + cy) - 1;
}

TEST(CalibrationWriter, TheFileHoldsTheCameraAndMatchesThatReprojectOntoTheirPositions)
{
    ScanSettings scan;
    scan.pose.tilted = true;
    scan.pose.aboutX = 0.02;
    const ScanModel model(scan);
    const CameraModel camera = CameraModel::standard('D', 640, 480);
    const std::vector<ReferenceMatch> matches = referenceMatches(camera, model, 8);
    ASSERT_EQ(matches.size(), 8u);
    const std::string xml = calibrationXml(camera, scan.pose, "st&01-D240000000.jpeg", matches);

    EXPECT_EQ(calibrationFileName('D', "Q410PS300000"), "D_Q410PS300000.cal");
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    size_t at = 0;
    for (const char* tag : {"<CameraCalibration ", "<InternalOpenCV ", "<Model2CameraMatrix>", "<Matrix4x4 ", "<Model>",
                            "<Pose>", "<Matrix4x4 ", "</Pose>", "<Matches>", "<Match ", "</Matches>", "</Model>",
                            "</CameraCalibration>"}) {
        at = xml.find(tag, at);
        ASSERT_NE(at, std::string::npos) << tag;
    }
    EXPECT_EQ(attribute(xml, "CameraCalibration", "Width"), "640");
    EXPECT_EQ(attribute(xml, "CameraCalibration", "Height"), "480");
    EXPECT_EQ(attribute(xml, "CameraCalibration", "Image"), "st&amp;01-D240000000.jpeg");
    EXPECT_EQ(attribute(xml, "CameraCalibration", "PanPos"), "240000000");
    EXPECT_EQ(std::stod(attribute(xml, "InternalOpenCV", "fx")), camera.fx);
    EXPECT_EQ(std::stod(attribute(xml, "InternalOpenCV", "cy")), camera.cy);
    // The single coefficients agree with the list, which holds k1, k2, p1, p2, k3, k4 ... s4.
    const std::vector<double> k = numbers(attribute(xml, "InternalOpenCV", "DistCoeffs"), ',');
    ASSERT_EQ(k.size(), 12u);
    EXPECT_EQ(k[0], std::stod(attribute(xml, "InternalOpenCV", "k1")));
    EXPECT_EQ(k[3], std::stod(attribute(xml, "InternalOpenCV", "p2")));
    EXPECT_EQ(k[4], std::stod(attribute(xml, "InternalOpenCV", "k3")));
    EXPECT_EQ(k[11], camera.distortion.s4);
    const std::vector<double> pose = numbers(attribute(xml, "Matrix4x4", "RowOrder", xml.find("<Pose>")), ' ');
    ASSERT_EQ(pose.size(), 16u);
    EXPECT_EQ(pose[3], scan.pose.position.x);
    EXPECT_EQ(pose[9], scan.pose.rotate({0, 1, 0}).z);

    // Every match, read back from the text, lands on its picture position as the library
    // projects it at the reference pan (its self-check allows 32 pixels).
    int count = 0;
    for (size_t m = xml.find("<Match "); m != std::string::npos; m = xml.find("<Match ", m + 1), ++count) {
        std::vector<double> point;
        for (const char* name : {"ModelX", "ModelY", "ModelZ"})
            point.push_back(std::stod(attribute(xml, "Match", name, m)));
        double x = 0, y = 0;
        reprojectAsTheLibrary(xml, point, x, y);
        EXPECT_NEAR(x, std::stod(attribute(xml, "Match", "ImageX", m)), 1e-6);
        EXPECT_NEAR(y, std::stod(attribute(xml, "Match", "ImageY", m)), 1e-6);
        EXPECT_GE(x, 0.05 * 640);
        EXPECT_LE(y, 0.95 * 480);
    }
    EXPECT_EQ(count, 8);
}

TEST(CalibrationWriter, NoMatchesWhereTheScanDoesNotReachTheReferencePicture)
{
    ScanSettings scan;
    scan.horizontalStartDeg = 280;  // a sector the U camera does not see at 120 degrees
    scan.horizontalSpanDeg = 20;
    const CameraModel camera = CameraModel::standard('U', 640, 480);
    EXPECT_TRUE(referenceMatches(camera, ScanModel(scan), 8).empty());
    scan.columns = 0;
    EXPECT_TRUE(referenceMatches(camera, ScanModel(scan), 8).empty());
    const std::string xml = calibrationXml(camera, scan.pose, "st01-U120000000.jpeg", {});
    EXPECT_NE(xml.find("<Matches>\n    </Matches>"), std::string::npos);
}

} // namespace
