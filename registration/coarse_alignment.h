// The first guess of how a levelled station lies in another's frame, found without a starting
// pose: headings from the walls' directions, then position from where the walls and the
// floor and ceiling meet.
#pragma once

#include "registration/station_cloud.h"

#include <optional>
#include <vector>

namespace registration {

struct CoarseCandidate {
    double heading = 0;                                  // radians, second into first
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    double score = 0;                                    // normalised wall correlation, 0 to 1
};

// Candidates best first. The GPS distance between the stations, when both have one, rules out
// translations that disagree with it by more than the receivers' error.
std::vector<CoarseCandidate> coarseCandidates(const StationCloud& first, const StationCloud& second,
                                              std::optional<double> gpsDistanceM);

// The vertical offset that lays the second's floors and ceilings onto the first's (metres).
double heightOffset(const StationCloud& first, const StationCloud& second);

// Cheaper measure of whether two stations can share surfaces: the best wall correlation at a
// coarse cell over every heading candidate (0 to 1).
double overlapScore(const StationCloud& first, const StationCloud& second);

} // namespace registration
