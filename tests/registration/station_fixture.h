// Stations of a synthetic campaign made at test time: the synthetic scanner's raw scan at a
// position in a scene, turned into a grid as qrlconvert turns it, loaded and levelled, then
// turned by a known heading (the scanner records no heading of its own yet).
#pragma once

#include "app/driver/station_grid.h"
#include "core/qls_memory_stream.h"
#include "registration/grid_station.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace registration_test {

struct SimStation {
    std::string name;
    q4sim::Vec3 position;
    double headingDeg = 0;
    double tiltXDeg = 0, tiltYDeg = 0;  // both 0: no tilt data recorded
    double noiseM = 0;                  // Gaussian noise along each ray, added after loading
    bool gps = false;
};

constexpr double kDegree = std::numbers::pi / 180.0;

// Where the station truly stands: levelled station coordinates into the room.
inline Eigen::Matrix4d truthPose(const SimStation& s)
{
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(s.headingDeg * kDegree, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    pose.topRightCorner<3, 1>() = Eigen::Vector3d(s.position.x, s.position.y, s.position.z);
    return pose;
}

// The standard room with a cabinet in one corner, so that no turn of the room maps it onto itself.
inline q4sim::Scene asymmetricRoom()
{
    q4sim::Scene scene = q4sim::Scene::standardRoom();
    scene.obstacles.push_back({{19.0, 15.5, 0.0}, {21.5, 16.3, 2.6}});
    return scene;
}

inline registration::LevelledGrid makeStation(const SimStation& s, const q4sim::Scene& scene,
                                              const testing_support::TempDir& folder, int columns = 1000,
                                              int points = 400)
{
    q4sim::ScanSettings settings;
    settings.scene = scene;
    settings.columns = columns;
    settings.pointsPerColumn = points;
    settings.pose.position = s.position;
    if (s.tiltXDeg != 0 || s.tiltYDeg != 0) {
        settings.pose.tilted = true;
        settings.pose.aboutX = s.tiltXDeg * kDegree;
        settings.pose.aboutY = s.tiltYDeg * kDegree;
    }
    if (s.gps) {
        // A receiver a metre or two off, as they are.
        settings.gps = {true, 47.0 + (s.position.y + 1.5) / 111195.0,
                        8.0 + (s.position.x - 1.0) / (111195.0 * std::cos(47.0 * kDegree)), 400.0};
    }
    registration::LevelledGrid grid;
    grid.name = s.name;
    QLSMemoryStream raw;
    EXPECT_EQ(q4sim::writeRawScan(settings, raw), 0);
    raw.Seek(QLSStream::spBegin, 0);
    const std::string path = folder.file(s.name + ".q4s");
    ScanFacts facts;
    EXPECT_GE(convertRawToReducedGrid(testing_support::twoWorkers(), &raw, path, 1, nullptr, facts), 0);
    EXPECT_EQ(registration::loadLevelledGrid(testing_support::twoWorkers(), path, grid), "");
    // The scanner turned by the heading sees the room turned the other way.
    const Eigen::Matrix3f turn =
        Eigen::AngleAxisf(float(-s.headingDeg * kDegree), Eigen::Vector3f::UnitZ()).toRotationMatrix();
    uint64_t state = 0x9E3779B97F4A7C15ull ^ std::hash<std::string>()(s.name);
    const auto gaussian = [&state] {
        // Box-Muller over a 64-bit LCG: the same noise on every run.
        const auto uniform = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return (double(state >> 11) + 0.5) / 9007199254740992.0;
        };
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    };
    for (Eigen::Vector3f& p : grid.points) {
        if (!std::isfinite(p.x()))
            continue;
        if (s.noiseM > 0)
            p *= float(1.0 + s.noiseM * gaussian() / double(p.norm()));
        p = turn * p;
    }
    return grid;
}

} // namespace registration_test
