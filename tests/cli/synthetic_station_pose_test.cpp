// Synthetic stations that stand turned and tilted in their scenes, converted by qrlconvert into
// levelled points: every point goes back onto the scene's surfaces through the station's pose.
#include "batch/manager_run.h"
#include "tools/q4sim/lib/scene_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace {

using q4sim::Vec3;

// The measured points of a PTX file (cells without a measure are written at the origin).
std::vector<Vec3> ptxPoints(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    for (int header = 0; header < 10 && std::getline(in, line); ++header) {
    }
    std::vector<Vec3> points;
    while (std::getline(in, line)) {
        Vec3 p;
        std::istringstream fields(line);
        if (!(fields >> p.x >> p.y >> p.z))
            return {};
        if (p.x != 0 || p.y != 0 || p.z != 0)
            points.push_back(p);
    }
    return points;
}

// Levelled station coordinates into the scene: X = P + Rz(heading) p.
Vec3 intoScene(const Vec3& p, const Vec3& position, double heading)
{
    const double c = std::cos(heading), s = std::sin(heading);
    return position + Vec3{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

TEST(SyntheticStation, LevelledPointsLieOnTheSceneThroughPositionAndHeading)
{
    struct Case {
        q4sim::SceneKind scene;
        Vec3 position;
        double headingDeg;
    } cases[] = {{q4sim::SceneKind::room, {7.3, 5.1, 2.4}, 117.5}, {q4sim::SceneKind::site, {9.0, 12.2, 1.45}, -64.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(q4sim::sceneKindName(c.scene));
        q4sim::StationSettings station = batch_test::smallStation();
        station.scan.columns = 360;
        station.scan.pointsPerColumn = 120;
        station.scan.scene = q4sim::makeScene(c.scene);
        station.scan.pose.position = c.position;
        station.scan.pose.heading = c.headingDeg * std::numbers::pi / 180;
        station.scan.pose.tilted = true;
        station.scan.pose.aboutX = 0.8 * std::numbers::pi / 180;
        station.scan.pose.aboutY = -0.5 * std::numbers::pi / 180;
        station.pictures.perCamera = 1;  // the library's exports want the cameras' calibration
        station.pictures.width = 64;
        station.pictures.height = 48;
        testing_support::TempDir dir;
        ASSERT_EQ(q4sim::writeStationFile(station, dir.file("turned.q4a").c_str()), q4sim::kWritten);
        const batch_test::RunResult run =
            batch_test::runManager({"-q", "-o", dir.file("out"), "-f", "PTX", dir.file("turned.q4a")}, QRL_CONVERT_PATH);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;

        const std::vector<Vec3> points = ptxPoints(dir.file("out/turned/Station001.ptx"));
        ASSERT_GT(points.size(), 360u * 120 / 2);
        const q4sim::Pose& pose = station.scan.pose;
        const q4sim::Scene& scene = station.scan.scene;
        int offTheScene = 0, offTurnedTheOtherWay = 0, offTiltedTwice = 0;
        for (const Vec3& p : points) {
            // Distances are stored to 0.1 mm and the text to 1 µm.
            offTheScene += scene.surfaceAt(intoScene(p, pose.position, pose.heading), 2e-4) == q4sim::kNoSurface;
            offTurnedTheOtherWay += scene.surfaceAt(intoScene(p, pose.position, -pose.heading), 2e-4) == q4sim::kNoSurface;
            // Taken as the instrument's own points, they would be tilted a second time.
            offTiltedTwice += scene.surfaceAt(pose.toRoom(p), 2e-4) == q4sim::kNoSurface;
        }
        EXPECT_EQ(offTheScene, 0);
        // The pose is no accident of a symmetric scene: the heading's sign matters and the
        // points come out levelled.
        EXPECT_GT(offTurnedTheOtherWay, int(points.size()) / 2);
        EXPECT_GT(offTiltedTwice, int(points.size()) / 2);
    }
}

} // namespace
