// The campaign: stations prepared, candidate pairs chosen and measured on the operation's
// threads, the pose graph solved and every station decided.
#include "registration/registration.h"

#include "platform/workers.h"
#include "registration/coarse_alignment.h"
#include "registration/fixed_text.h"
#include "registration/pair_alignment.h"
#include "registration/pose_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

namespace registration {

namespace {

// Up to this many stations every pair is measured; beyond, each station's best partners by the
// cheap overlap test.
constexpr int kAllPairsUpTo = 8;
constexpr int kPartnersPerStation = 5;
constexpr double kMinimumOverlapScore = 0.05;
// The plan shows at most this many points per station.
constexpr size_t kPlanPointsPerStation = 40000;

// Every pair i < j is listed first. For example, 8 stations give 28 pairs, and all of them are
// measured; 9 stations give 36 pairs, which are scored and filtered.
std::vector<std::pair<int, int>> candidatePairs(platform::Workers& workers, const std::vector<StationCloud>& clouds)
{
    const int n = int(clouds.size());
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            all.push_back({i, j});
    if (n <= kAllPairsUpTo)
        return all;
    // Far apart by GPS: no common surface to find.
    std::vector<double> score(all.size(), 0.0);
    // Each iteration writes only its own score slot, so the parallel loop shares nothing writable.
    // A pair whose GPS distance exceeds the sum of the two reaches keeps score 0, which is below
    // kMinimumOverlapScore, so it is never chosen.
    workers.parallelFor(int(all.size()), [&](int k) {
        const auto [i, j] = all[size_t(k)];
        const StationCloud &a = clouds[size_t(i)], &b = clouds[size_t(j)];
        if (a.gps && b.gps && gpsDistanceM(*a.gps, *b.gps) > double(a.reach + b.reach))
            return;
        score[size_t(k)] = overlapScore(a, b);
    });
    std::vector<bool> chosen(all.size(), false);
    // A pair is kept when it is among the top kPartnersPerStation of either of its stations. A
    // station can therefore end up in more than five pairs, and a station whose pairs all score
    // under the minimum gets none.
    for (int station = 0; station < n; ++station) {
        std::vector<size_t> mine;
        for (size_t k = 0; k < all.size(); ++k) {
            if ((all[k].first == station || all[k].second == station) && score[k] >= kMinimumOverlapScore)
                mine.push_back(k);
        }
        std::sort(mine.begin(), mine.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });
        for (size_t m = 0; m < mine.size() && int(m) < kPartnersPerStation; ++m)
            chosen[mine[m]] = true;
    }
    // Kept pairs come out in the enumeration order, independent of how the workers were scheduled.
    std::vector<std::pair<int, int>> pairs;
    for (size_t k = 0; k < all.size(); ++k) {
        if (chosen[k])
            pairs.push_back(all[k]);
    }
    return pairs;
}

// Each station's starting pose from the options, by name; none where it is not given.
std::vector<std::optional<Eigen::Matrix4d>> startingPoses(const std::vector<LevelledGrid>& stations,
                                                          const Options& options)
{
    // A name given in the options places every station carrying that name. Later entries in
    // options.startingPoses overwrite earlier ones for the same station.
    std::vector<std::optional<Eigen::Matrix4d>> poses(stations.size());
    for (const auto& [name, pose] : options.startingPoses) {
        for (size_t i = 0; i < stations.size(); ++i) {
            if (stations[i].name == name)
                poses[i] = pose;
        }
    }
    return poses;
}

int chooseReference(const std::vector<LevelledGrid>& stations, const std::vector<PairResult>& pairs,
                    const std::string& wanted, std::string& note)
{
    const int n = int(stations.size());
    // An exact name match wins outright. When the name is empty this loop is skipped.
    for (int i = 0; i < n && !wanted.empty(); ++i) {
        if (stations[size_t(i)].name == wanted)
            return i;
    }
    if (!wanted.empty())
        note = "the reference station " + wanted + " is not among the stations; the first registered one is used";
    // The first station of the largest group tied together by accepted pairs.
    std::vector<int> group(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        group[size_t(i)] = i;
    // Union-find with path halving: each step points a node at its grandparent, which keeps later
    // lookups short.
    const auto root = [&](int i) {
        while (group[size_t(i)] != i)
            i = group[size_t(i)] = group[size_t(group[size_t(i)])];
        return i;
    };
    // Only accepted pairs join groups, so a measured but refused pair leaves both stations apart.
    for (const PairResult& pair : pairs) {
        if (pair.accepted)
            group[size_t(root(pair.first))] = root(pair.second);
    }
    std::vector<int> size(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        ++size[size_t(root(i))];
    // The strict > keeps the lowest index among equally large groups. For example, with groups
    // {0,1} and {2,3,4} the answer is 2. With no accepted pair at all, every group has size 1 and
    // station 0 is chosen.
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (size[size_t(root(i))] > size[size_t(root(best))])
            best = i;
    }
    return best;
}

std::string refusalOf(int station, const std::vector<PairResult>& pairs, const std::string& reference)
{
    const PairResult* closest = nullptr;
    bool anyAccepted = false;
    for (const PairResult& pair : pairs) {
        if (pair.first != station && pair.second != station)
            continue;
        // Having an accepted pair means the station belongs to a group that does not contain the
        // reference. That case gets a different reason than a lack of overlap.
        anyAccepted = anyAccepted || pair.accepted;
        if (!closest || pair.overlap > closest->overlap)
            closest = &pair;
    }
    if (anyAccepted)
        return "no chain of accepted pairs ties it to " + reference;
    // The closest pair is the one with the largest overlap. If it is missing or below
    // kMinimumOverlap, the station overlaps nothing usable.
    if (!closest || closest->overlap < kMinimumOverlap)
        return "no overlap with any other station";
    return "no pair with another station accepted (best pair: " + closest->reason + ")";
}

} // namespace

// The yaw, in degrees in [-180, 180], taken from the rotation's first column. For example, a 90
// degree turn about z has pose(0,0) = 0 and pose(1,0) = 1, which gives 90.
double headingOf(const Eigen::Matrix4d& pose)
{
    return std::atan2(pose(1, 0), pose(0, 0)) * 180.0 / std::numbers::pi;
}

CampaignResult registerCampaign(platform::Workers& workers, const std::vector<LevelledGrid>& stations,
                                const Options& options)
{
    CampaignResult result;
    const int n = int(stations.size());
    result.stations.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        result.stations[size_t(i)].name = stations[size_t(i)].name;
    if (n == 0)
        return result;

    // Once asked, the answer stays: every later part is skipped.
    std::atomic<bool> stopped = false;
    const auto stopNow = [&] {
        if (!stopped && options.stopRequested && options.stopRequested())
            stopped = true;
        return stopped.load();
    };
    std::vector<StationCloud> clouds(stations.size());
    std::vector<std::unique_ptr<SurfaceIndex>> indices(stations.size());
    // Each worker fills only slot i. The index is built from clouds[i] after that cloud has been
    // prepared.
    workers.parallelFor(n, [&](int i) {
        if (stopNow())
            return;
        clouds[size_t(i)] = prepareStation(stations[size_t(i)]);
        indices[size_t(i)] = std::make_unique<SurfaceIndex>(clouds[size_t(i)]);
    });
    // Stations skipped after a stop have empty clouds and no index, so nothing below may run on
    // them.
    if (stopNow()) {
        result.stopped = true;
        return result;
    }

    const std::vector<std::optional<Eigen::Matrix4d>> placed = startingPoses(stations, options);
    const std::vector<std::pair<int, int>> candidates = candidatePairs(workers, clouds);
    result.pairs.resize(candidates.size());
    workers.parallelFor(int(candidates.size()), [&](int k) {
        if (stopNow())
            return;
        const auto [i, j] = candidates[size_t(k)];
        std::optional<Eigen::Matrix4d> start;
        // A starting transform is given only when both stations have starting poses. inverse(Pi) *
        // Pj takes station j's frame into station i's.
        if (placed[size_t(i)] && placed[size_t(j)])
            start = placed[size_t(i)]->inverse() * *placed[size_t(j)];
        result.pairs[size_t(k)] = alignPair(*indices[size_t(i)], *indices[size_t(j)], i, j, start);
    });
    if (stopNow()) {
        result.stopped = true;
        return result;
    }

    std::string note;
    const int reference = chooseReference(stations, result.pairs, options.reference, note);
    if (!note.empty())
        result.notes.push_back(note);
    if (n == 1)
        result.notes.push_back("one station: it is its own frame");
    std::vector<GraphStation> graphStations(stations.size());
    for (int i = 0; i < n; ++i)
        graphStations[size_t(i)].levelled = stations[size_t(i)].levelled;
    const GraphSolution solution = solvePoseGraph(graphStations, result.pairs, reference);
    result.reference = reference;
    result.loopErrorM = solution.loopErrorM;

    for (int i = 0; i < n; ++i) {
        StationResult& station = result.stations[size_t(i)];
        // A station the graph could not place keeps its default status, and only its reason is
        // filled in.
        if (!solution.placed[size_t(i)]) {
            station.reason = refusalOf(i, result.pairs, stations[size_t(reference)].name);
            continue;
        }
        station.pose = solution.poses[size_t(i)];
        station.headingDeg = headingOf(station.pose);
        station.headingKnown = !solution.undeterminedHeading[size_t(i)];
        station.positionM = station.pose.topRightCorner<3, 1>();
        station.undetermined = solution.undeterminedPositions[size_t(i)];
        if (!station.undetermined.empty() || solution.undeterminedHeading[size_t(i)]) {
            // Placed along a free direction by the coarse guess alone: not a measurement.
            std::string what;
            // Example: two free directions and a free heading give "position along <d1> and along
            // <d2> and heading not determined by the overlapping surfaces".
            for (const Eigen::Vector3d& d : station.undetermined)
                what += (what.empty() ? "position along " : " and along ") + directionText(d);
            if (solution.undeterminedHeading[size_t(i)])
                what += what.empty() ? "heading" : " and heading";
            station.reason = what + " not determined by the overlapping surfaces";
            continue;
        }
        station.status = StationStatus::Registered;
        // Only the reference gets a reason among registered stations; the others keep an empty
        // one.
        if (i == reference)
            station.reason = n == 1 ? "one station: it is its own frame" : "reference: the campaign frame";
    }
    // The thinned points of the registered stations, for the plan.
    for (int i = 0; i < n; ++i) {
        const StationResult& station = result.stations[size_t(i)];
        if (station.status != StationStatus::Registered)
            continue;
        const StationCloud& cloud = clouds[size_t(i)];
        // The stride is the point count divided by the limit, at least 1. For example, 100000
        // points give stride 2 and 50000 plan points, so a station can show up to almost twice
        // kPlanPointsPerStation.
        const size_t stride = std::max<size_t>(1, cloud.points.size() / kPlanPointsPerStation);
        const Eigen::Matrix4f pose = station.pose.cast<float>();
        for (size_t k = 0; k < cloud.points.size(); k += stride)
            result.planPoints.push_back((pose * cloud.points[k].homogeneous()).head<3>());
    }
    // Every station's points are kept, registered or not, in station order and in the station's
    // own frame.
    result.stationPoints.reserve(clouds.size());
    for (const StationCloud& cloud : clouds)
        result.stationPoints.push_back(cloud.points);
    return result;
}

} // namespace registration
