// Point-to-plane ICP of one station's thinned points onto another's surfaces: in heading and
// position for levelled stations, in all six degrees when either has no tilt data.
#pragma once

#include "registration/station_cloud.h"

#include <memory>

namespace registration {

// A search structure over a station's thinned points, built once and shared by its pairs.
class SurfaceIndex {
public:
    explicit SurfaceIndex(const StationCloud& cloud);
    ~SurfaceIndex();
    SurfaceIndex(const SurfaceIndex&) = delete;
    SurfaceIndex& operator=(const SurfaceIndex&) = delete;

    const StationCloud& cloud() const { return cloud_; }
    // The nearest point to query, or -1 when none lies within maxDistance.
    int nearest(const Eigen::Vector3f& query, float maxDistance) const;
    // Whether the station saw through point (its own frame): a surface there would have hidden
    // what it measured further along the same ray.
    bool seenThrough(const Eigen::Vector3f& point) const;

private:
    struct Tree;
    const StationCloud& cloud_;
    std::unique_ptr<Tree> tree_;
};

// How a pose lets two stations' points meet: the share of the wall points of either lying on
// the other's walls, and the share of the points of either lying where the other saw through
// (a wrong pose puts surfaces there; a right one only the odd stray point).
struct PoseFit {
    double overlap = 0;
    double conflict = 0;
    double score() const { return overlap - 50.0 * conflict; }
};

// pose takes the second into the first; every stride-th point of each is tried.
PoseFit measureFit(const SurfaceIndex& first, const SurfaceIndex& second, const Eigen::Matrix4d& pose, size_t stride);

// The early, wide stages on a share of the points: enough to tell a right start from a wrong one.
Eigen::Matrix4d roughAlignment(const SurfaceIndex& first, const StationCloud& second, const Eigen::Matrix4d& start,
                               bool sixDof);

struct FineAlignment {
    Eigen::Matrix4d relative = Eigen::Matrix4d::Identity();  // second -> first
    PoseFit fit;
    int64_t points = 0;       // correspondences of the last step
    double rmsM = 0;          // of those correspondences
    double inliers = 0;       // share of them within the inlier distance
    // Normal equations of the last step in (x, y, z, roll, pitch, heading), metres and radians,
    // each correspondence weighted by 1 / its variance.
    Eigen::Matrix<double, 6, 6> information = Eigen::Matrix<double, 6, 6>::Zero();
    // Free directions of the alignment (4 or 6) that the surfaces do not determine, as unit
    // vectors over (x, y, z, roll, pitch, heading) with the angles scaled to metres.
    std::vector<Eigen::Matrix<double, 6, 1>> undetermined;
    bool sixDof = false;
};

// Refines start (second -> first) to convergence with the narrow stages on every point.
FineAlignment refineAlignment(const SurfaceIndex& first, const SurfaceIndex& second, const Eigen::Matrix4d& start,
                              bool sixDof);

// Correspondences closer than this count as inliers.
constexpr double kInlierDistance = 0.01;

} // namespace registration
