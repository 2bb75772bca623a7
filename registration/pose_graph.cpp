// Gauss-Newton over the station poses: each accepted pair's measured relative pose against
// the solved ones, weighted by the pair's normal equations, with a Huber loss.
#include "registration/pose_graph.h"

#include "registration/fixed_text.h"

#include "registration/rigid_motion.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

namespace registration {

namespace {


// Stands in for the roll and pitch information of a pair whose two stations are both levelled, so
// that any relative roll or pitch left in the error costs far more than any other direction.
constexpr double kLevelStiffness = 1e12;  // roll and pitch between two levelled stations: known
// Huber threshold in whitened units: a pair whose Mahalanobis error is above 3 is down-weighted by
// 3 / error, so an error of 6 counts with weight 0.5.
constexpr double kHuberSigmas = 3.0;
constexpr int kIterations = 20;
// Angles are scaled by 1 / kLever before the eigen analysis, so 0.01 rad weighs like 0.1 m when
// deciding which directions are free.
constexpr double kLever = 10.0;           // metres that an angle is worth in the degeneracy test
// An eigenvalue at or below this share of the largest marks a direction the pairs leave
// undetermined; it gets no step.
constexpr double kFreeShare = 1e-6;




// The pair's disagreement with the poses, in the perturbation its information is given in.
Vector6 pairError(const Eigen::Matrix4d& first, const Eigen::Matrix4d& second, const PairResult& pair)
{
    // Identity, and so a zero vector, when the second pose seen from the first equals the measured
    // relative pose; translation comes first, then the rotation vector.
    return vectorOf(inverseOf(first) * second * inverseOf(pair.relative));
}

// The information with the directions the pair did not determine taken out, and roll and pitch
// pinned between levelled stations.
Matrix6 pairWeight(const PairResult& pair, bool bothLevelled)
{
    Matrix6 information = pair.information;
    // Between two levelled stations the measured roll and pitch information and its coupling to
    // the other directions are dropped and replaced by kLevelStiffness on the diagonal.
    if (bothLevelled) {
        information.row(3).setZero();
        information.row(4).setZero();
        information.col(3).setZero();
        information.col(4).setZero();
        information(3, 3) = information(4, 4) = kLevelStiffness;
    }
    return information;
}

struct Component {
    std::vector<int> members;  // station indices, reference first
    // The reference and stations not reached by accepted pairs keep -1 and so get no parameters;
    // fixing the reference removes the graph's overall freedom.
    std::vector<int> slot;     // per station: first parameter index, or -1 (fixed or outside)
    std::vector<std::vector<int>> freeOf;  // per station: its free parameters
    int parameters = 0;
};

// The stations tied to reference, and a first pose for each along the strongest pairs.
Component spanningTree(const std::vector<GraphStation>& stations, const std::vector<PairResult>& pairs, int reference,
                       std::vector<Eigen::Matrix4d>& poses)
{
    const int n = int(stations.size());
    Component component;
    component.slot.assign(size_t(n), -1);
    component.freeOf.assign(size_t(n), {});
    std::vector<bool> seen(size_t(n), false);
    // Prim's tree: the pair with the most inlying correspondences first.
    using Entry = std::pair<double, int>;
    // Max-heap on points times inliers; a pair is pushed once from each end, and the second copy
    // is skipped once both ends are seen.
    std::priority_queue<Entry> frontier;
    const auto open = [&](int station) {
        seen[size_t(station)] = true;
        component.members.push_back(station);
        for (size_t k = 0; k < pairs.size(); ++k) {
            const PairResult& p = pairs[k];
            if (p.accepted && (p.first == station || p.second == station))
                frontier.push({double(p.points) * p.inliers, int(k)});
        }
    };
    // Poses of stations the tree does not reach are left as they were.
    poses[size_t(reference)] = Eigen::Matrix4d::Identity();
    open(reference);
    while (!frontier.empty()) {
        const PairResult& p = pairs[size_t(frontier.top().second)];
        frontier.pop();
        if (seen[size_t(p.first)] && seen[size_t(p.second)])
            continue;
        // relative maps the second into the first, so the second's pose is the first's times
        // relative; from the other end the inverse is used.
        if (seen[size_t(p.first)]) {
            poses[size_t(p.second)] = poses[size_t(p.first)] * p.relative;
            open(p.second);
        } else {
            poses[size_t(p.first)] = poses[size_t(p.second)] * inverseOf(p.relative);
            open(p.first);
        }
    }
    // Parameter layout in tree order: a levelled station gets x, y, z and heading, any other all
    // six. Example: reference 0, levelled 1, unlevelled 2 gives slots 0 and 4 and 10 parameters.
    for (int station : component.members) {
        if (station == reference)
            continue;
        component.freeOf[size_t(station)] =
            stations[size_t(station)].levelled ? std::vector<int>{0, 1, 2, 5} : std::vector<int>{0, 1, 2, 3, 4, 5};
        component.slot[size_t(station)] = component.parameters;
        component.parameters += int(component.freeOf[size_t(station)].size());
    }
    return component;
}

struct Normal {
    Eigen::MatrixXd matrix;
    Eigen::VectorXd gradient;
};

Normal normalEquations(const std::vector<GraphStation>& stations, const std::vector<PairResult>& pairs,
                       const Component& component, const std::vector<Eigen::Matrix4d>& poses)
{
    Normal normal{Eigen::MatrixXd::Zero(component.parameters, component.parameters),
                  Eigen::VectorXd::Zero(component.parameters)};
    for (const PairResult& pair : pairs) {
        if (!pair.accepted)
            continue;
        const int ends[2] = {pair.first, pair.second};
        // Checking only the first end is enough: open pushes every accepted pair touching a
        // member, and every push is popped, so both ends of such a pair are members.
        if (std::find(component.members.begin(), component.members.end(), pair.first) == component.members.end())
            continue;
        const Matrix6 weight =
            pairWeight(pair, stations[size_t(pair.first)].levelled && stations[size_t(pair.second)].levelled);
        const Vector6 error = pairError(poses[size_t(pair.first)], poses[size_t(pair.second)], pair);
        // Huber on the pair's whitened error.
        const double mahalanobis = std::sqrt(std::max(0.0, error.dot(weight * error)));
        const double robust = mahalanobis <= kHuberSigmas ? 1.0 : kHuberSigmas / mahalanobis;
        // Numeric derivatives of the error by each end's free parameters.
        std::vector<std::pair<int, Vector6>> columns;
        // Forward differences with the same left-multiplied perturbation that optimise applies, so
        // a column is the error's change per unit step of that parameter; an end with no slot adds
        // no columns.
        for (int end : ends) {
            const int slot = component.slot[size_t(end)];
            if (slot < 0)
                continue;
            const std::vector<int>& free = component.freeOf[size_t(end)];
            for (size_t k = 0; k < free.size(); ++k) {
                constexpr double h = 1e-6;
                Vector6 delta = Vector6::Zero();
                delta(free[k]) = h;
                std::vector<Eigen::Matrix4d> moved{poses[size_t(pair.first)], poses[size_t(pair.second)]};
                Eigen::Matrix4d& pose = moved[end == pair.first ? 0 : 1];
                pose = motionOf(delta) * pose;
                columns.push_back({slot + int(k), (pairError(moved[0], moved[1], pair) - error) / h});
            }
        }
        // Accumulates the robust-weighted J^T W J and J^T W e, with each pair's columns placed at
        // its ends' slots.
        for (const auto& [i, ji] : columns) {
            normal.gradient(i) += robust * ji.dot(weight * error);
            for (const auto& [j, jj] : columns)
                normal.matrix(i, j) += robust * ji.dot(weight * jj);
        }
    }
    return normal;
}

// Scale of each parameter for the eigen analysis: angles worth kLever metres.
Eigen::VectorXd parameterScale(const Component& component)
{
    Eigen::VectorXd scale = Eigen::VectorXd::Ones(component.parameters);
    for (int station : component.members) {
        const int slot = component.slot[size_t(station)];
        if (slot < 0)
            continue;
        const std::vector<int>& free = component.freeOf[size_t(station)];
        for (size_t k = 0; k < free.size(); ++k)
            scale(slot + int(k)) = free[k] >= 3 ? 1.0 / kLever : 1.0;
    }
    return scale;
}

// The solve over the determined directions; the free eigenvectors are handed back (scaled).
Eigen::VectorXd solveDetermined(const Normal& normal, const Eigen::VectorXd& scale, std::vector<Eigen::VectorXd>* free)
{
    // Solved in scaled parameters so that metres and radians are comparable in the eigenvalue
    // test.
    const Eigen::MatrixXd matrix = scale.asDiagonal() * normal.matrix * scale.asDiagonal();
    const Eigen::VectorXd gradient = scale.asDiagonal() * normal.gradient;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(matrix);
    const double largest = eigen.eigenvalues().size() > 0 ? eigen.eigenvalues().maxCoeff() : 0.0;
    Eigen::VectorXd delta = Eigen::VectorXd::Zero(matrix.rows());
    // Pseudo-inverse step: each determined eigen-direction gets -(v·g)/λ along v, each free one
    // nothing, or it is collected when free is given.
    for (Eigen::Index k = 0; k < matrix.rows(); ++k) {
        const Eigen::VectorXd v = eigen.eigenvectors().col(k);
        if (eigen.eigenvalues()(k) > kFreeShare * largest)
            delta -= v * (v.dot(gradient) / eigen.eigenvalues()(k));
        else if (free)
            free->push_back(v);
    }
    // Back to metres and radians per parameter.
    return scale.asDiagonal() * delta;
}

void optimise(const std::vector<GraphStation>& stations, const std::vector<PairResult>& pairs,
              const Component& component, std::vector<Eigen::Matrix4d>& poses)
{
    const Eigen::VectorXd scale = parameterScale(component);
    // With no parameters only the reference is placed and nothing is solved; the loop also ends
    // once the largest step entry falls below 1e-9.
    for (int iteration = 0; iteration < kIterations && component.parameters > 0; ++iteration) {
        const Normal normal = normalEquations(stations, pairs, component, poses);
        const Eigen::VectorXd delta = solveDetermined(normal, scale, nullptr);
        for (int station : component.members) {
            const int slot = component.slot[size_t(station)];
            if (slot < 0)
                continue;
            Vector6 step = Vector6::Zero();
            const std::vector<int>& free = component.freeOf[size_t(station)];
            for (size_t k = 0; k < free.size(); ++k)
                step(free[k]) = delta(slot + int(k));
            // The step is applied on the left, as in the numeric derivatives.
            poses[size_t(station)] = motionOf(step) * poses[size_t(station)];
        }
        if (delta.lpNorm<Eigen::Infinity>() < 1e-9)
            break;
    }
}

} // namespace

GraphSolution solvePoseGraph(const std::vector<GraphStation>& stations, std::vector<PairResult>& pairs, int reference)
{
    const size_t n = stations.size();
    GraphSolution solution;
    solution.poses.assign(n, Eigen::Matrix4d::Identity());
    // Entries are only written for accepted pairs with a placed first station, so a refused pair
    // keeps the value it had when it was taken out.
    solution.pairErrorM.assign(pairs.size(), 0.0);
    // Each round solves, then refuses at most one pair and solves again; rounds are bounded by the
    // number of accepted pairs plus one.
    for (;;) {
        solution.placed.assign(n, false);
        solution.undeterminedPositions.assign(n, {});
        solution.undeterminedHeading.assign(n, false);
        const Component component = spanningTree(stations, pairs, reference, solution.poses);
        for (int station : component.members)
            solution.placed[size_t(station)] = true;
        optimise(stations, pairs, component, solution.poses);

        // The pair that disagrees most with the loops it closes is taken out, one at a time.
        int worst = -1;
        // Reset each round, so the value returned is from the final solve only.
        solution.loopErrorM = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            const PairResult& pair = pairs[k];
            if (!pair.accepted || !solution.placed[size_t(pair.first)])
                continue;
            const Vector6 error = pairError(solution.poses[size_t(pair.first)], solution.poses[size_t(pair.second)], pair);
            // Only the translation part, in metres, is compared with kLoopToleranceM.
            solution.pairErrorM[k] = error.head<3>().norm();
            solution.loopErrorM = std::max(solution.loopErrorM, solution.pairErrorM[k]);
            // Of the pairs beyond tolerance, the one with the largest error is chosen.
            if (solution.pairErrorM[k] > kLoopToleranceM &&
                (worst < 0 || solution.pairErrorM[k] > solution.pairErrorM[size_t(worst)]))
                worst = int(k);
        }
        if (worst >= 0) {
            pairs[size_t(worst)].accepted = false;
            pairs[size_t(worst)].reason = "disagrees with the other pairs' loops by " +
                                          fixedText(solution.pairErrorM[size_t(worst)], 3) + " m";
            continue;
        }

        // What the pairs together leave free.
        std::vector<Eigen::VectorXd> free;
        const Eigen::VectorXd scale = parameterScale(component);
        // The free eigenvectors of the normal equations at the final poses; the step itself is
        // discarded.
        solveDetermined(normalEquations(stations, pairs, component, solution.poses), scale, &free);
        for (const Eigen::VectorXd& v : free) {
            for (int station : component.members) {
                const int slot = component.slot[size_t(station)];
                if (slot < 0)
                    continue;
                const std::vector<int>& params = component.freeOf[size_t(station)];
                Eigen::Vector3d position = Eigen::Vector3d::Zero();
                double heading = 0;
                // Each eigenvector has unit length over all parameters; a station's x, y, z and
                // heading entries are read from its slot, and its roll and pitch entries are
                // ignored.
                for (size_t k = 0; k < params.size(); ++k) {
                    if (params[k] < 3)
                        position(params[k]) = v(slot + int(k));
                    else if (params[k] == 5)
                        heading = v(slot + int(k));
                }
                // A share above 0.1 marks the station as moving with that free direction. Example:
                // four stations moving equally along x have 0.5 each, so each reports unit x.
                if (position.norm() > 0.1)
                    solution.undeterminedPositions[size_t(station)].push_back(position.normalized());
                if (std::abs(heading) > 0.1)
                    solution.undeterminedHeading[size_t(station)] = true;
            }
        }
        return solution;
    }
}

} // namespace registration
