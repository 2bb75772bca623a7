// What the campaign frame's tests read back: the truth's and the report's 4 x 4 poses, the
// points of a LAS file with their point sources and the header's bounds, and how many points
// miss the synthetic site's surfaces once taken into it through the reference station's pose.
#pragma once

#include "support/text_files.h"
#include "tools/q4sim/lib/scene_catalogue.h"

#include <nlohmann/json.hpp>

#include <Eigen/Core>

#include <cstring>
#include <string>
#include <vector>

namespace campaign_points {

// Points further than this from every surface of the site: registration error within 2 mm,
// times the lever of a far wall, and the outputs' rounding.
constexpr double kSurfaceTolerance = 0.006;

inline Eigen::Matrix4d matrixOf(const nlohmann::json& rows)
{
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = rows.at(size_t(r)).at(size_t(c)).get<double>();
    return m;
}

struct LasCloud {
    std::vector<Eigen::Vector3d> points;
    std::vector<uint16_t> sources;
    Eigen::Vector3d minimum = Eigen::Vector3d::Zero(), maximum = Eigen::Vector3d::Zero();
};

// Empty when the file is no LAS file whose records it holds whole.
inline LasCloud readLas(const std::string& path)
{
    const std::string bytes = testing_support::readText(path);
    const auto number = [&](size_t at, auto value) {
        std::memcpy(&value, bytes.data() + at, sizeof(value));
        return value;
    };
    LasCloud cloud;
    if (bytes.size() < 227 || bytes.compare(0, 4, "LASF") != 0)
        return cloud;
    const size_t first = number(96, uint32_t{}), length = number(105, uint16_t{}), count = number(107, uint32_t{});
    if (length < 20 || first + count * length > bytes.size())
        return cloud;
    for (int axis = 0; axis < 3; ++axis) {
        cloud.maximum[axis] = number(179 + 16 * size_t(axis), double{});
        cloud.minimum[axis] = number(187 + 16 * size_t(axis), double{});
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t record = first + i * length;
        Eigen::Vector3d p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = number(record + 4 * size_t(axis), int32_t{}) * number(131 + 8 * size_t(axis), double{}) +
                      number(155 + 8 * size_t(axis), double{});
        cloud.points.push_back(p);
        cloud.sources.push_back(number(record + 18, uint16_t{}));
    }
    return cloud;
}

// How many of the points, taken into the site through the reference's pose, lie on no surface.
inline size_t offTheSite(const std::vector<Eigen::Vector3d>& points, const Eigen::Matrix4d& reference,
                         double tolerance = kSurfaceTolerance)
{
    const q4sim::Scene site = q4sim::siteScene();
    size_t off = 0;
    for (const Eigen::Vector3d& p : points) {
        const Eigen::Vector3d x = reference.topLeftCorner<3, 3>() * p + reference.topRightCorner<3, 1>();
        off += site.surfaceAt({x.x(), x.y(), x.z()}, tolerance) == q4sim::kNoSurface;
    }
    return off;
}

} // namespace campaign_points
