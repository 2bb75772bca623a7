// Pairwise alignment: every plausible coarse start refined, the one whose surfaces meet best kept.
#include "registration/pair_alignment.h"

#include "registration/coarse_alignment.h"
#include "registration/fixed_text.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace registration {

namespace {

// Coarse starts refined per pair: the room's near-symmetries give several good correlations.
constexpr size_t kStartsRefined = 6;
constexpr double kStartScoreShare = 0.5;
// Points measured per start when the starts are compared.
constexpr size_t kRoughFitPoints = 10000;
// A second pose scoring at least this share of the best makes the pair ambiguous.
constexpr double kAmbiguousShare = 0.9;

// How far a candidate may lie from a placement by hand and still be taken for it.
constexpr double kPlacementReachM = 2.0;
constexpr double kPlacementTurnDeg = 20.0;

bool nearPlacement(const Eigen::Matrix4d& placed, const Eigen::Matrix4d& candidate)
{
    const Eigen::Matrix4d difference = placed.inverse() * candidate;
    return difference.block<2, 1>(0, 3).norm() <= kPlacementReachM &&
           std::abs(headingOf(difference)) <= kPlacementTurnDeg;
}

std::string percent(double share) { return fixedText(share * 100.0, 0) + " %"; }

void describeSpread(const FineAlignment& fine, PairResult& pair)
{
    const double nan = std::nan("");
    const std::vector<int> free = fine.sixDof ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{0, 1, 2, 5};
    Eigen::MatrixXd block(free.size(), free.size());
    for (size_t i = 0; i < free.size(); ++i)
        for (size_t j = 0; j < free.size(); ++j)
            block(Eigen::Index(i), Eigen::Index(j)) = fine.information(free[i], free[j]);
    // Spreads from the inverse over the determined directions; a free one has none.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(block);
    const double largest = eigen.eigenvalues().maxCoeff();
    Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(block.rows(), block.cols());
    for (Eigen::Index k = 0; k < block.rows(); ++k) {
        if (eigen.eigenvalues()(k) > 1e-9 * largest)
            covariance += eigen.eigenvectors().col(k) * eigen.eigenvectors().col(k).transpose() / eigen.eigenvalues()(k);
    }
    const auto spread = [&](int parameter) {
        for (const auto& direction : fine.undetermined) {
            if (std::abs(direction(parameter)) > 0.3)
                return nan;
        }
        const auto at = std::find(free.begin(), free.end(), parameter) - free.begin();
        return std::sqrt(covariance(at, at));
    };
    pair.spread.x = spread(0);
    pair.spread.y = spread(1);
    pair.spread.z = spread(2);
    pair.spread.headingDeg = spread(5) * 180.0 / std::numbers::pi;
}

// The pair's information with nothing left along the directions its surfaces do not determine,
// so that the pose graph finds them free too instead of pinning them by a weak residue.
Eigen::Matrix<double, 6, 6> determinedInformation(const FineAlignment& fine)
{
    Eigen::Matrix<double, 6, 6> information = fine.information;
    for (const auto& direction : fine.undetermined) {
        const Eigen::Matrix<double, 6, 6> across =
            Eigen::Matrix<double, 6, 6>::Identity() - direction * direction.transpose() / direction.squaredNorm();
        information = across * information * across;
    }
    return information;
}

std::string undeterminedNote(const FineAlignment& fine)
{
    std::string note;
    for (const auto& direction : fine.undetermined) {
        const Eigen::Vector3d position = direction.head<3>();
        note += note.empty() ? "" : "; ";
        if (position.norm() > 0.5) {
            note += "position along " + directionText(position.normalized()) + " not determined by the common surfaces";
        } else {
            note += "rotation not determined by the common surfaces";
        }
    }
    return note;
}

} // namespace

double gpsDistanceM(const GpsFix& a, const GpsFix& b)
{
    constexpr double earthRadius = 6371000.0;
    const double toRadians = std::numbers::pi / 180.0;
    const double north = (b.latitude - a.latitude) * toRadians * earthRadius;
    const double east = (b.longitude - a.longitude) * toRadians * earthRadius *
                        std::cos(0.5 * (a.latitude + b.latitude) * toRadians);
    return std::hypot(north, east);
}

PairResult alignPair(const SurfaceIndex& first, const SurfaceIndex& secondIndex, int firstStation, int secondStation,
                     const std::optional<Eigen::Matrix4d>& start)
{
    const StationCloud& second = secondIndex.cloud();
    PairResult pair;
    pair.first = firstStation;
    pair.second = secondStation;
    const StationCloud& target = first.cloud();
    std::optional<double> gps;
    if (target.gps && second.gps)
        gps = gpsDistanceM(*target.gps, *second.gps);
    std::vector<Eigen::Matrix4d> starts;
    if (start) {
        // A plan shows no heights: the floors and ceilings tell the vertical offset.
        starts.push_back(*start);
        starts.back()(2, 3) = heightOffset(target, second);
    }
    // Placed by hand, the search's candidates near the placement (nothing else, the GPS unasked)
    // refine a hand's inaccuracy; else the best of all of them.
    const std::vector<CoarseCandidate> candidates = coarseCandidates(target, second, start ? std::nullopt : gps);
    for (size_t k = 0; k < candidates.size() && starts.size() < kStartsRefined; ++k) {
        if (candidates[k].score < kStartScoreShare * candidates.front().score && !start)
            break;
        Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
        pose.topLeftCorner<3, 3>() = Eigen::AngleAxisd(candidates[k].heading, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        pose.topRightCorner<3, 1>() = candidates[k].translation;
        if (!start || nearPlacement(*start, pose))
            starts.push_back(pose);
    }
    if (starts.empty()) {
        pair.reason = "no common wall directions";
        return pair;
    }
    const bool sixDof = !target.levelled || !second.levelled;
    // Every plausible start taken through the wide stages; the best two compared.
    struct Rough {
        Eigen::Matrix4d pose;
        PoseFit fit;
    };
    std::vector<Rough> roughs;
    const size_t stride = std::max<size_t>(1, second.points.size() / kRoughFitPoints);
    for (const Eigen::Matrix4d& from : starts) {
        const Eigen::Matrix4d pose = roughAlignment(first, second, from, sixDof);
        roughs.push_back({pose, measureFit(first, secondIndex, pose, stride)});
    }
    std::sort(roughs.begin(), roughs.end(), [](const Rough& a, const Rough& b) { return a.fit.score() > b.fit.score(); });
    const FineAlignment best = refineAlignment(first, secondIndex, roughs.front().pose, sixDof);
    // Another pose, clearly elsewhere, that fits about as well: the surfaces cannot tell them apart.
    const Rough* rival = nullptr;
    for (size_t k = 1; k < roughs.size() && !rival; ++k) {
        const Eigen::Matrix4d difference = roughs[k].pose.inverse() * best.relative;
        const double angle = Eigen::AngleAxisd(Eigen::Matrix3d(difference.topLeftCorner<3, 3>())).angle();
        if ((difference.topRightCorner<3, 1>().norm() > 0.5 || angle > 2 * std::numbers::pi / 180) &&
            roughs[k].fit.score() >= kAmbiguousShare * roughs.front().fit.score())
            rival = &roughs[k];
    }
    pair.relative = best.relative;
    pair.overlap = best.fit.overlap;
    pair.points = best.points;
    pair.rmsM = best.rmsM;
    pair.inliers = best.inliers;
    pair.information = determinedInformation(best);
    describeSpread(best, pair);

    if (best.points == 0 || best.fit.overlap == 0)
        pair.reason = "no common surfaces";
    else if (best.fit.overlap < kMinimumOverlap)
        pair.reason = "overlap " + percent(best.fit.overlap) + " is below " + percent(kMinimumOverlap);
    else if (best.fit.conflict > kMaximumConflict)
        pair.reason = percent(best.fit.conflict) + " of the points lie where the other station saw through";
    else if (rival)
        pair.reason = "ambiguous: a pose " + fixedText((rival->pose.inverse() * best.relative).topRightCorner<3, 1>().norm(), 2) +
                      " m and " + fixedText(std::abs(headingOf(rival->pose.inverse() * best.relative)), 1) +
                      " degrees away fits about as well";
    else if (best.inliers < kMinimumInliers)
        pair.reason = "inliers " + percent(best.inliers) + " are below " + percent(kMinimumInliers);
    else if (best.rmsM > kMaximumRmsM)
        pair.reason = "residual " + fixedText(best.rmsM, 4) + " m is above " + fixedText(kMaximumRmsM, 3) + " m";
    else {
        pair.accepted = true;
        pair.reason = undeterminedNote(best);
    }
    return pair;
}

} // namespace registration
