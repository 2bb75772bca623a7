// Calibration files of the synthetic cameras, built as plain text.
#include "tools/q4sim/lib/calibration_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace q4sim {

namespace {

// Pixel pitch of the simulated sensors; only the lengths in millimetres depend on it.
constexpr double kPixelPitchMm = 0.0055;
// Matches keep this share of the picture's size away from its edges.
constexpr double kMatchMargin = 0.05;
// A measure counts as seen when the camera's ray meets the room this close to it (metres).
constexpr double kSeenTolerance = 0.01;

// The shortest text that reads back to the same double, whatever the locale.
std::string number(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + '"';
}

std::string attribute(const char* name, double value) { return attribute(name, number(value)); }

std::string matrixElement(const std::array<double, 16>& m)
{
    std::string values;
    for (size_t i = 0; i < m.size(); ++i)
        values += (i ? " " : "") + number(m[i]);
    return "<Matrix4x4" + attribute("RowOrder", values) + "/>";
}

// Instrument frame to room: the tilt's rotation and the scanner's position.
std::array<double, 16> poseMatrix(const Pose& pose)
{
    const Vec3 ex = pose.rotate({1, 0, 0}), ey = pose.rotate({0, 1, 0}), ez = pose.rotate({0, 0, 1});
    const Vec3& p = pose.position;
    return {ex.x, ey.x, ez.x, p.x, ex.y, ey.y, ez.y, p.y, ex.z, ey.z, ez.z, p.z, 0, 0, 0, 1};
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

} // namespace

std::string calibrationFileName(char camera, const std::string& serial)
{
    return std::string(1, camera) + "_" + serial + ".cal";
}

std::vector<ReferenceMatch> referenceMatches(const CameraModel& camera, const ScanModel& scan, int count)
{
    std::vector<ReferenceMatch> candidates;
    if (scan.error() || count <= 0)
        return candidates;
    const ScanSettings& settings = scan.settings();
    const int32_t passes = scan.passes(), gridColumns = settings.columns / passes;
    const int32_t columnStep = std::max(1, gridColumns / 64), pointStep = std::max(1, settings.pointsPerColumn / 32);
    const double marginX = kMatchMargin * camera.width, marginY = kMatchMargin * camera.height;
    for (int32_t column = 0; column < gridColumns; column += columnStep)
        for (int32_t point = 0; point < settings.pointsPerColumn; point += pointStep) {
            const ExpectedMeasure m = scan.measure(column * passes, point);
            double x, y;
            Hit hit;
            if (m.flags != 0 || !camera.project(m.point, camera.referencePan, x, y) || x < marginX ||
                x > camera.width - 1 - marginX || y < marginY || y > camera.height - 1 - marginY ||
                !castPicturePosition(camera, settings.scene, settings.pose, x, y, camera.referencePan, hit) ||
                length(hit.point - settings.pose.toRoom(m.point)) > kSeenTolerance)
                continue;
            // The first pass of a grid column fills every passes-th row from row 0.
            candidates.push_back({double(column), double(point * passes), x, y, m.point});
        }
    if (candidates.size() <= size_t(count))
        return candidates;
    std::vector<ReferenceMatch> spread;
    for (int i = 0; i < count; ++i)
        spread.push_back(candidates[candidates.size() * size_t(i) / size_t(count)]);
    return spread;
}

std::string calibrationXml(const CameraModel& camera, const Pose& pose, const std::string& referencePicture,
                           const std::vector<ReferenceMatch>& matches)
{
    const Distortion& d = camera.distortion;
    std::string distCoeffs;
    for (double k : {d.k1, d.k2, d.p1, d.p2, d.k3, d.k4, d.k5, d.k6, d.s1, d.s2, d.s3, d.s4})
        distCoeffs += (distCoeffs.empty() ? "" : ",") + number(k);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<CameraCalibration" + attribute("Width", std::to_string(camera.width)) +
           attribute("Height", std::to_string(camera.height)) + attribute("FocalLength", camera.fx * kPixelPitchMm) +
           attribute("Image", escaped(referencePicture)) + attribute("PanPos", std::to_string(camera.referencePan)) +
           attribute("SensorHeight", camera.height * kPixelPitchMm) +
           attribute("SensorWidth", camera.width * kPixelPitchMm) +
           attribute("FOVX", degrees(2 * std::atan(camera.width / (2 * camera.fx)))) +
           attribute("FOVY", degrees(2 * std::atan(camera.height / (2 * camera.fy)))) + ">\n";
    // The matrix and coefficients the colourisation projects with; k1 to p2 also one by one.
    xml += "  <InternalOpenCV" + attribute("fx", camera.fx) + attribute("fy", camera.fy) + attribute("cx", camera.cx) +
           attribute("cy", camera.cy) + attribute("TiltAngle", 0.0) +
           attribute("PanAngle", camera.referencePan * 1e-6) + attribute("k1", d.k1) + attribute("k2", d.k2) +
           attribute("p1", d.p1) + attribute("p2", d.p2) + attribute("k3", d.k3) + attribute("DistCoeffs", distCoeffs) +
           "/>\n";
    xml += "  <Model2CameraMatrix>\n    " + matrixElement(camera.modelToCamera()) + "\n  </Model2CameraMatrix>\n";
    xml += "  <Model>\n    <Pose>\n      " + matrixElement(poseMatrix(pose)) + "\n    </Pose>\n    <Matches>\n";
    for (const ReferenceMatch& m : matches)
        xml += "      <Match" + attribute("GridX", m.gridX) + attribute("GridY", m.gridY) +
               attribute("ImageX", m.imageX) + attribute("ImageY", m.imageY) + attribute("ModelX", m.model.x) +
               attribute("ModelY", m.model.y) + attribute("ModelZ", m.model.z) + "/>\n";
    xml += "    </Matches>\n  </Model>\n</CameraCalibration>\n";
    return xml;
}

} // namespace q4sim
