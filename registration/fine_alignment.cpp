// Point-to-plane ICP with a shrinking search distance, robust weights and a solve restricted
// to the directions the surfaces determine.
#include "registration/fine_alignment.h"

#include "registration/rigid_motion.h"

#include <Eigen/Eigenvalues>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>

namespace registration {

namespace {


// The search distances of the stages, widest first; the last is repeated to convergence.
constexpr float kStages[] = {0.6f, 0.3f, 0.15f, 0.08f, 0.04f, 0.025f};
// Each stage before the last runs at most this many Gauss-Newton iterations, and it stops sooner
// once an update becomes negligibly small.
constexpr int kIterationsPerStage = 12;
// The last stage (the 0.025 m search) gets this larger iteration budget so that it can run to
// convergence.
constexpr int kFinalIterations = 30;
// Points per early stage; the last stages use every point.
constexpr size_t kEarlyPoints = 20000;
// A correspondence is dropped when the two normals' dot product is below this; for unit normals
// that is more than about 37 degrees apart.
constexpr float kNormalAgreement = 0.8f;
// A direction whose share of the information is below this is not determined by the surfaces.
constexpr double kDeterminedShare = 0.02;
// The assumed range noise for the weights of the information matrix.
constexpr double kNoiseM = 0.003;
// Radius within which a point looks for the other station's surface when overlap is measured.
constexpr float kOverlapSearch = 0.25f;
// Only surfaces this squarely facing the other station count against a pose.
constexpr float kFacing = 0.4f;


// Holds a reference to the points, so the vector must outlive the tree. Returning false from
// kdtree_get_bbox makes nanoflann compute the bounding box itself.
struct CloudAdaptor {
    const std::vector<Eigen::Vector3f>& points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return points[i][int(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};

using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudAdaptor>, CloudAdaptor, 3>;

// Indices of the free parameters among (x, y, z, roll, pitch, heading).
std::vector<int> freeParameters(bool sixDof)
{
    // Levelled stations free only x, y, z and heading (index 5), so roll and pitch updates stay
    // zero.
    return sixDof ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{0, 1, 2, 5};
}


// Sums from one pass over the correspondences. normal and gradient are the weighted J·Jᵀ and J·r.
// squares is unweighted, so the RMS reflects raw residuals.
struct Step {
    Matrix6 normal = Matrix6::Zero();
    Vector6 gradient = Vector6::Zero();
    double weightSum = 0;
    double squares = 0;
    int64_t used = 0;
    int64_t inliers = 0;
    double lever = 0;  // sum of weighted squared horizontal distances, for the angle scale
};

// Moves every stride-th point of second by pose and takes the first's nearest point within
// maxDistance. It keeps the pair only if the normals agree. r is the signed point-to-plane
// distance. The Jacobian is (n, p×n): the change of r under a small translation and a small
// rotation applied in the first's frame.
Step accumulate(const SurfaceIndex& first, const StationCloud& second, const Eigen::Matrix4d& pose, float maxDistance,
                size_t stride)
{
    Step step;
    const Eigen::Matrix3f rotation = pose.topLeftCorner<3, 3>().cast<float>();
    const Eigen::Vector3f translation = pose.topRightCorner<3, 1>().cast<float>();
    const StationCloud& target = first.cloud();
    // The Huber threshold is a third of the search distance, floored at 5 mm. At 0.04 m it is
    // 0.0133 m, so a 0.03 m residual gets weight 0.0133/0.03 ≈ 0.44.
    const double huber = std::max(0.005, double(maxDistance) / 3.0);
    for (size_t i = 0; i < second.points.size(); i += stride) {
        const Eigen::Vector3f p = rotation * second.points[i] + translation;
        const int match = first.nearest(p, maxDistance);
        if (match < 0)
            continue;
        const Eigen::Vector3f& n = target.normals[size_t(match)];
        // The second's normal is rotated into the first's frame before the comparison.
        if (n.dot(rotation * second.normals[i]) < kNormalAgreement)
            continue;
        const double r = double(n.dot(p - target.points[size_t(match)]));
        const Eigen::Vector3d pd = p.cast<double>(), nd = n.cast<double>();
        Vector6 jacobian;
        jacobian << nd, pd.cross(nd);
        const double confidence = double(second.confidence[i]) * double(target.confidence[size_t(match)]);
        const double robust = std::abs(r) <= huber ? 1.0 : huber / std::abs(r);
        const double w = confidence * robust;
        step.normal += w * jacobian * jacobian.transpose();
        step.gradient += w * jacobian * r;
        step.weightSum += w;
        step.squares += r * r;
        // This is the weighted squared horizontal distance of the moved point from the first's
        // origin. It sets the angle scale in scaledBlock.
        step.lever += w * pd.head<2>().squaredNorm();
        ++step.used;
        step.inliers += std::abs(r) < kInlierDistance;
    }
    return step;
}

// The free block with the angle columns scaled by the lever, so that all directions are metres.
struct ScaledBlock {
    Eigen::MatrixXd matrix;
    Eigen::VectorXd scale;
};

// lever is the weighted RMS horizontal distance. The angle rows and columns are multiplied by
// 1/max(lever, 1), so the solved variable is angle × lever in metres. For example, lever 5 m gives
// scale 0.2, which multiplies a heading-heading entry by 0.04.
ScaledBlock scaledBlock(const Step& step, const std::vector<int>& parameters)
{
    const int n = int(parameters.size());
    const double lever = step.weightSum > 0 ? std::sqrt(step.lever / step.weightSum) : 1.0;
    ScaledBlock block{Eigen::MatrixXd(n, n), Eigen::VectorXd(n)};
    for (int i = 0; i < n; ++i)
        block.scale(i) = parameters[size_t(i)] >= 3 ? 1.0 / std::max(lever, 1.0) : 1.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            block.matrix(i, j) = step.normal(parameters[size_t(i)], parameters[size_t(j)]) * block.scale(i) * block.scale(j);
    return block;
}

// The Gauss-Newton update over the determined directions only; the others keep their value.
Vector6 solve(const Step& step, const std::vector<int>& parameters, std::vector<Vector6>* undetermined)
{
    Vector6 delta = Vector6::Zero();
    // With fewer than 10 correspondences the pose is left unchanged and no undetermined directions
    // are reported.
    if (step.used < 10)
        return delta;
    const ScaledBlock block = scaledBlock(step, parameters);
    const int n = int(parameters.size());
    Eigen::VectorXd gradient(n);
    for (int i = 0; i < n; ++i)
        gradient(i) = step.gradient(parameters[size_t(i)]) * block.scale(i);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(block.matrix);
    const Eigen::VectorXd& values = eigen.eigenvalues();
    const double largest = values.maxCoeff();
    Eigen::VectorXd scaledDelta = Eigen::VectorXd::Zero(n);
    for (int k = 0; k < n; ++k) {
        const Eigen::VectorXd v = eigen.eigenvectors().col(k);
        if (values(k) > kDeterminedShare * largest) {
            scaledDelta -= v * (v.dot(gradient) / values(k));
        } else if (undetermined) {
            Vector6 direction = Vector6::Zero();
            for (int i = 0; i < n; ++i)
                direction(parameters[size_t(i)]) = v(i);
            undetermined->push_back(direction);
        }
    }
    for (int i = 0; i < n; ++i)
        delta(parameters[size_t(i)]) = scaledDelta(i) * block.scale(i);
    return delta;
}

} // namespace

struct SurfaceIndex::Tree {
    CloudAdaptor adaptor;
    KdTree tree;
    explicit Tree(const StationCloud& cloud)
        : adaptor{cloud.points}, tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(16))
    {
        tree.buildIndex();
    }
};

// The cloud is stored by reference and must outlive the index. The kd-tree is built here, once.
SurfaceIndex::SurfaceIndex(const StationCloud& cloud) : cloud_(cloud), tree_(std::make_unique<Tree>(cloud)) {}

// A point counts when it lies closer than the cell's stored range minus a margin of 0.1 m + 2 %.
// For a stored 10 m, the margin is 0.3 m: 9.6 m counts and 9.8 m does not. A negative cell, an
// empty nearestRange or a zero range gives false.
bool SurfaceIndex::seenThrough(const Eigen::Vector3f& point) const
{
    const int cell = panoramaCell(point);
    if (cell < 0)
        return false;
    const float seen = cloud_.nearestRange.empty() ? 0.0f : cloud_.nearestRange[size_t(cell)];
    const float r = point.norm();
    return seen > 0 && r < seen - (0.1f + 0.02f * seen);
}

SurfaceIndex::~SurfaceIndex() = default;

// Runs an exact (eps 0) single-neighbour search. nanoflann's L2_Simple_Adaptor yields squared
// distances, hence the comparison with maxDistance². An empty cloud returns -1 before the tree is
// queried.
int SurfaceIndex::nearest(const Eigen::Vector3f& query, float maxDistance) const
{
    if (cloud_.points.empty())
        return -1;
    size_t index = 0;
    float squared = 0;
    nanoflann::KNNResultSet<float> result(1);
    result.init(&index, &squared);
    tree_->tree.findNeighbors(result, query.data(), nanoflann::SearchParams(32, 0.0f, false));
    if (result.size() == 0 || squared > maxDistance * maxDistance)
        return -1;
    return int(index);
}

namespace {

// Stages below this index (0.6, 0.3, 0.15) are rough. The rest are run by refineAlignment.
constexpr int kFirstFineStage = 3;

Eigen::Matrix4d runStages(const SurfaceIndex& first, const StationCloud& second, Eigen::Matrix4d pose, bool sixDof,
                          int from, int to)
{
    const std::vector<int> parameters = freeParameters(sixDof);
    // For example, 150000 points give stride 7, about 21400 points tried. Clouds under 20000
    // points use stride 1.
    const size_t earlyStride = std::max<size_t>(1, second.points.size() / kEarlyPoints);
    constexpr int stageCount = int(std::size(kStages));
    for (int stage = from; stage < to; ++stage) {
        // Stage 3 still samples; only stages 4 and 5 use every point.
        const size_t stride = stage >= kFirstFineStage + 1 ? 1 : earlyStride;
        const int iterations = stage == stageCount - 1 ? kFinalIterations : kIterationsPerStage;
        for (int iteration = 0; iteration < iterations; ++iteration) {
            const Step step = accumulate(first, second, pose, kStages[stage], stride);
            const Vector6 delta = solve(step, parameters, nullptr);
            // The update is multiplied on the left, matching the Jacobian taken in the first's
            // frame.
            pose = motionOf(delta) * pose;
            // Stops once translation moves under 0.01 mm and rotation under 1e-7 rad.
            if (delta.head<3>().norm() < 1e-5 && delta.tail<3>().norm() < 1e-7)
                break;
        }
    }
    return pose;
}

} // namespace

namespace {

struct OneWayFit {
    int64_t walls = 0, met = 0, all = 0, conflicts = 0;
};

// For each stride-th point of second moved into the first's frame, every point counts in all and
// may add a conflict. Only points with a normal |z| below 0.5 count as walls. A wall is met when
// the first has a point within 0.25 m with an agreeing normal and a plane distance under 2 cm.
OneWayFit fitOneWay(const SurfaceIndex& first, const StationCloud& second, const Eigen::Matrix4d& pose, size_t stride)
{
    const Eigen::Matrix3f rotation = pose.topLeftCorner<3, 3>().cast<float>();
    const Eigen::Vector3f translation = pose.topRightCorner<3, 1>().cast<float>();
    const StationCloud& target = first.cloud();
    OneWayFit fit;
    for (size_t i = 0; i < second.points.size(); i += stride) {
        const Eigen::Vector3f p = rotation * second.points[i] + translation;
        ++fit.all;
        const Eigen::Vector3f n = rotation * second.normals[i];
        // A surface the first sees at a grazing angle spans many ranges within one panorama cell.
        fit.conflicts += std::abs(n.dot(p)) > kFacing * p.norm() && first.seenThrough(p);
        if (std::abs(n.z()) >= 0.5f)
            continue;
        ++fit.walls;
        // The first's points lie a grid step apart, far more than kThinningCell at long range.
        const int match = first.nearest(p, kOverlapSearch);
        fit.met += match >= 0 && target.normals[size_t(match)].dot(n) >= kNormalAgreement &&
                   std::abs(target.normals[size_t(match)].dot(p - target.points[size_t(match)])) < 2 * kInlierDistance;
    }
    return fit;
}

} // namespace

// Runs both directions, the inverse pose carrying first into second. The shares pool the counts:
// 300 of 1000 walls met forward and 500 of 1000 backward give overlap 0.4.
PoseFit measureFit(const SurfaceIndex& first, const SurfaceIndex& second, const Eigen::Matrix4d& pose, size_t stride)
{
    const OneWayFit forward = fitOneWay(first, second.cloud(), pose, stride);
    const OneWayFit backward = fitOneWay(second, first.cloud(), inverseOf(pose), stride);
    const int64_t walls = forward.walls + backward.walls, all = forward.all + backward.all;
    PoseFit fit;
    fit.overlap = walls > 0 ? double(forward.met + backward.met) / double(walls) : 0.0;
    fit.conflict = all > 0 ? double(forward.conflicts + backward.conflicts) / double(all) : 0.0;
    return fit;
}

Eigen::Matrix4d roughAlignment(const SurfaceIndex& first, const StationCloud& second, const Eigen::Matrix4d& start,
                               bool sixDof)
{
    return runStages(first, second, start, sixDof, 0, kFirstFineStage);
}

FineAlignment refineAlignment(const SurfaceIndex& first, const SurfaceIndex& secondIndex, const Eigen::Matrix4d& start,
                              bool sixDof)
{
    const StationCloud& second = secondIndex.cloud();
    FineAlignment result;
    result.sixDof = sixDof;
    const std::vector<int> parameters = freeParameters(sixDof);
    constexpr int stageCount = int(std::size(kStages));
    const Eigen::Matrix4d pose = runStages(first, second, start, sixDof, kFirstFineStage, stageCount);

    // One more pass at the final distance on every point supplies the statistics and the
    // information.
    const Step step = accumulate(first, second, pose, kStages[stageCount - 1], 1);
    // The returned update is discarded. The call only collects the undetermined directions, and
    // the pose stays as runStages left it.
    solve(step, parameters, &result.undetermined);
    result.relative = pose;
    result.points = step.used;
    result.rmsM = step.used > 0 ? std::sqrt(step.squares / double(step.used)) : 0.0;
    result.inliers = step.used > 0 ? double(step.inliers) / double(step.used) : 0.0;
    // Rescaling by used/weightSum makes the average weight 1, so each correspondence contributes
    // about 1/0.003² ≈ 111111 per unit of J·Jᵀ. For example, weightSum 500 over 1000 used doubles
    // the sums.
    result.information = step.normal / (kNoiseM * kNoiseM) * (step.weightSum > 0 ? double(step.used) / step.weightSum : 0.0);
    result.fit = measureFit(first, secondIndex, pose, 1);
    return result;
}

} // namespace registration
