// One pair of stations measured: coarse candidates refined by ICP, the best kept, and the pair
// accepted or refused with its reason.
#pragma once

#include "registration/fine_alignment.h"

namespace registration {

// Thresholds a pair must meet to be accepted.
constexpr double kMinimumOverlap = 0.10;
constexpr double kMinimumInliers = 0.5;
constexpr double kMaximumRmsM = 0.02;
constexpr double kMaximumConflict = 0.01;

// The pair's pose takes the second station into the first's frame. With a start (the second in
// the first's frame, as a person placed it on a plan) only that start and the coarse search's
// candidates within a few metres and degrees of it are refined, its height from the floors and
// ceilings, and the GPS is not asked.
PairResult alignPair(const SurfaceIndex& first, const SurfaceIndex& second, int firstStation, int secondStation,
                     const std::optional<Eigen::Matrix4d>& start = std::nullopt);

// Horizontal distance between two receivers' positions (metres), by the local sphere.
double gpsDistanceM(const GpsFix& a, const GpsFix& b);

} // namespace registration
