// Stations of one campaign aligned into one frame: what the driver and qrlconvert hand in (each
// station's levelled grid of points) and what they get back (a pose or a refusal per station,
// the pairs measured, the loop error).
#pragma once

#include "platform/workers.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace registration {

// A receiver's position: degrees and metres.
struct GpsFix {
    double latitude = 0, longitude = 0, altitude = 0;
};

// One station as scanned: its points in the scanner's frame, levelled by the tilt sensor when the
// station has tilt data, still in their grid (row after row, NaN where the cell has no point).
struct LevelledGrid {
    std::string name;
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<Eigen::Vector3f> points;  // metres
    bool levelled = false;                // tilt applied: only heading and position are unknown
    std::optional<GpsFix> gps;

    const Eigen::Vector3f& at(uint32_t row, uint32_t column) const { return points[size_t{row} * columns + column]; }
};

enum class StationStatus { Registered, Refused };

struct StationResult {
    std::string name;
    StationStatus status = StationStatus::Refused;
    std::string reason;             // why it was refused, or a note (empty when nothing to say)
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();  // levelled station -> campaign frame
    double headingDeg = 0;          // rotation about the vertical, counter-clockwise from above
    Eigen::Vector3d positionM = Eigen::Vector3d::Zero();
    bool headingKnown = false;      // a refused station may still have a determined heading
    // Unit directions (campaign frame) along which the station's position is not determined.
    std::vector<Eigen::Vector3d> undetermined;
};

// How well a pair's alignment pins each of its directions down: the standard deviation the
// residuals leave in x, y, z (metres) and heading (degrees); NaN for a direction not determined.
struct DirectionSpread {
    double x = 0, y = 0, z = 0, headingDeg = 0;
};

struct PairResult {
    int first = 0, second = 0;  // station indices; the pose maps the second into the first
    double overlap = 0;         // share of the second's points that meet the first's surfaces
    int64_t points = 0;         // correspondences used in the last step
    double rmsM = 0;
    double inliers = 0;         // share of correspondences within the inlier distance
    bool accepted = false;
    std::string reason;         // why it was refused, or a note on an accepted pair
    Eigen::Matrix4d relative = Eigen::Matrix4d::Identity();
    DirectionSpread spread;
    // The normal equations' matrix in (x, y, z, roll, pitch, heading), metres and radians.
    Eigen::Matrix<double, 6, 6> information = Eigen::Matrix<double, 6, 6>::Zero();
};

struct CampaignResult {
    std::vector<StationResult> stations;  // in input order
    std::vector<PairResult> pairs;        // every pair that was measured, in order of stations
    double loopErrorM = 0;                // largest disagreement of a pair with the solved poses
    int reference = -1;                   // the station that is the campaign frame; -1 without one
    std::vector<std::string> notes;       // said once for the whole campaign
    // Thinned points of the registered stations in the campaign frame, for the plan.
    std::vector<Eigen::Vector3f> planPoints;
    // Every station's thinned points in its own levelled frame, in input order (refused ones too,
    // so that a view can place them where a person puts them).
    std::vector<std::vector<Eigen::Vector3f>> stationPoints;
    bool stopped = false;  // ended by Options::stopRequested: nothing above is decided
};

struct Options {
    std::string reference;   // the station whose frame is the campaign's; empty: the first registered
    // Asked on the run's threads (so it must be safe there) between stations and between pairs;
    // true ends the run with stopped set.
    std::function<bool()> stopRequested;
    // Where stations stand to begin with (levelled station -> one common frame), by name, as a
    // person placed them on a plan: a pair of two such stations is refined from their relative
    // heading and horizontal offset (the height from floors and ceilings) and the search's
    // candidates near it, the GPS unasked. Stations not named here are searched as usual.
    std::vector<std::pair<std::string, Eigen::Matrix4d>> startingPoses;
};

// Registers the stations: prepares each, measures the candidate pairs, solves the pose graph and
// decides for every station, on the run's threads. Never throws; a station that cannot be tied to
// the rest is refused.
CampaignResult registerCampaign(platform::Workers& workers, const std::vector<LevelledGrid>& stations,
                                const Options& options);

// The heading in degrees of a levelled pose, counter-clockwise seen from above, in (-180, 180].
double headingOf(const Eigen::Matrix4d& pose);

} // namespace registration
