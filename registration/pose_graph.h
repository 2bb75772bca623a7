// One least-squares solution for every station's pose from the accepted pairs, with a robust
// loss, a check of the loops, and the stations and directions the pairs leave undetermined.
#pragma once

#include "registration/registration.h"

#include <vector>

namespace registration {

struct GraphStation {
    bool levelled = true;  // roll and pitch fixed by the tilt sensor
};

struct GraphSolution {
    std::vector<bool> placed;                 // tied to the reference by accepted pairs
    std::vector<Eigen::Matrix4d> poses;       // of the placed stations
    // Per station: unit directions of the campaign frame along which its position is free, and
    // whether its heading is.
    std::vector<std::vector<Eigen::Vector3d>> undeterminedPositions;
    std::vector<bool> undeterminedHeading;
    std::vector<double> pairErrorM;           // per pair: its disagreement with the solved poses
    double loopErrorM = 0;
};

// A pair disagreeing with the solved poses by more than this is taken out as inconsistent.
constexpr double kLoopToleranceM = 0.03;

// Solves the poses of the stations tied to reference through the accepted pairs. Pairs found
// inconsistent with the loops are marked refused (accepted false, reason set) and the graph
// solved again without them.
GraphSolution solvePoseGraph(const std::vector<GraphStation>& stations, std::vector<PairResult>& pairs, int reference);

} // namespace registration
