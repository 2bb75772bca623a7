// Normals from grid neighbours and even thinning of a station's points.
#include "registration/station_cloud.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace registration {

namespace {

// Neighbours this many cells away give a normal less disturbed by range noise than adjacent ones.
constexpr int kNormalStep = 2;
// A neighbour whose range differs from the centre's by more than this share lies across an edge.
constexpr float kDepthJump = 0.08f;
// Points closer than this to the scanner are its own tripod and surroundings.
constexpr float kNearest = 0.5f;

bool usable(const Eigen::Vector3f& p) { return std::isfinite(p.x()); }

// The normal at (row, column) from the cells kNormalStep away, or false at an edge or a gap.
bool gridNormal(const LevelledGrid& grid, uint32_t row, uint32_t column, Eigen::Vector3f& normal)
{
    const uint32_t s = kNormalStep;
    if (row < s || column < s || row + s >= grid.rows || column + s >= grid.columns)
        return false;
    const Eigen::Vector3f& centre = grid.at(row, column);
    const Eigen::Vector3f around[4] = {grid.at(row - s, column), grid.at(row + s, column), grid.at(row, column - s),
                                       grid.at(row, column + s)};
    const float range = centre.norm();
    for (const Eigen::Vector3f& p : around) {
        if (!usable(p) || std::abs(p.norm() - range) > kDepthJump * range)
            return false;
    }
    normal = (around[1] - around[0]).cross(around[3] - around[2]);
    const float length = normal.norm();
    if (!(length > 0))
        return false;
    normal /= length;
    if (normal.dot(centre) > 0)
        normal = -normal;
    // The four neighbours must lie on the plane, or the point sits on a fold or a small object.
    for (const Eigen::Vector3f& p : around) {
        if (std::abs(normal.dot(p - centre)) > 0.02f + 0.001f * range)
            return false;
    }
    return true;
}

struct CellKey {
    int32_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    size_t operator()(const CellKey& k) const
    {
        return (size_t(uint32_t(k.x)) * 73856093u) ^ (size_t(uint32_t(k.y)) * 19349663u) ^
               (size_t(uint32_t(k.z)) * 83492791u);
    }
};

// Each cell's least range with its eight neighbours', so that an edge that falls just across a
// cell boundary still counts as seen.
std::vector<float> spreadNearest(const std::vector<float>& ranges)
{
    std::vector<float> out(ranges.size(), 0.0f);
    for (int row = 0; row < kPanoramaRows; ++row) {
        for (int column = 0; column < kPanoramaColumns; ++column) {
            float least = 0;
            for (int dr = -1; dr <= 1; ++dr) {
                const int r = row + dr;
                if (r < 0 || r >= kPanoramaRows)
                    continue;
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c = (column + dc + kPanoramaColumns) % kPanoramaColumns;
                    const float range = ranges[size_t(r) * kPanoramaColumns + size_t(c)];
                    if (range > 0 && (least == 0 || range < least))
                        least = range;
                }
            }
            out[size_t(row) * kPanoramaColumns + size_t(column)] = least;
        }
    }
    return out;
}

} // namespace

int panoramaCell(const Eigen::Vector3f& p)
{
    const float horizontal = p.head<2>().norm();
    if (!(horizontal > 0) && p.z() == 0)
        return -1;
    const float azimuth = std::atan2(p.y(), p.x()), elevation = std::atan2(p.z(), horizontal);
    constexpr float pi = 3.14159265f;
    const int a = std::clamp(int((azimuth + pi) / (2 * pi) * kPanoramaColumns), 0, kPanoramaColumns - 1);
    const int e = std::clamp(int((elevation + pi / 2) / pi * kPanoramaRows), 0, kPanoramaRows - 1);
    return e * kPanoramaColumns + a;
}

StationCloud prepareStation(const LevelledGrid& grid)
{
    StationCloud cloud;
    cloud.levelled = grid.levelled;
    cloud.gps = grid.gps;
    if (grid.points.size() != size_t{grid.rows} * grid.columns)
        return cloud;

    // One point per cell: the most confident one met.
    std::unordered_map<CellKey, uint32_t, CellHash> cells;
    std::vector<float> nearest(size_t{kPanoramaColumns} * kPanoramaRows, 0.0f);
    for (uint32_t row = 0; row < grid.rows; ++row) {
        for (uint32_t column = 0; column < grid.columns; ++column) {
            const Eigen::Vector3f& p = grid.at(row, column);
            if (!usable(p))
                continue;
            const float range = p.norm();
            if (range < kNearest)
                continue;
            float& seen = nearest[size_t(panoramaCell(p))];
            seen = seen == 0 ? range : std::min(seen, range);
            Eigen::Vector3f normal;
            if (!gridNormal(grid, row, column, normal))
                continue;
            // A grazing ray and a long range both spread the measure over more surface.
            const float incidence = std::abs(normal.dot(p)) / range;
            const float confidence = incidence / (1.0f + range / 30.0f);
            const CellKey key{int32_t(std::floor(p.x() / kThinningCell)), int32_t(std::floor(p.y() / kThinningCell)),
                              int32_t(std::floor(p.z() / kThinningCell))};
            auto [place, added] = cells.try_emplace(key, uint32_t(cloud.points.size()));
            if (added) {
                cloud.points.push_back(p);
                cloud.normals.push_back(normal);
                cloud.confidence.push_back(confidence);
            } else if (confidence > cloud.confidence[place->second]) {
                cloud.points[place->second] = p;
                cloud.normals[place->second] = normal;
                cloud.confidence[place->second] = confidence;
            }
        }
    }
    cloud.nearestRange = spreadNearest(nearest);
    for (const Eigen::Vector3f& p : cloud.points)
        cloud.reach = std::max(cloud.reach, p.head<2>().norm());
    return cloud;
}

} // namespace registration
