// Stations given a starting pose by hand: a pair of them is refined from where they were put
// instead of searched (its height from floors and ceilings), so a station the search cannot place
// (here, its GPS fix 30 m off rules out every true start) is registered from a rough placement on a
// plan, and one starting pose alone changes nothing.
#include "station_fixture.h"

#include "registration/registration.h"

#include <gtest/gtest.h>

namespace {

using namespace registration_test;
using registration::StationStatus;

// A placement by hand on a plan: the truth moved by about a metre across, turned by a few
// degrees, and at no height.
Eigen::Matrix4d roughly(const Eigen::Matrix4d& truth, double offsetM, double turnDeg)
{
    Eigen::Matrix4d pose = truth;
    pose.topLeftCorner<3, 3>() =
        Eigen::AngleAxisd(turnDeg * kDegree, Eigen::Vector3d::UnitZ()).toRotationMatrix() * truth.topLeftCorner<3, 3>();
    pose(0, 3) += offsetM;
    pose(1, 3) -= 0.5 * offsetM;
    pose(2, 3) = 0;
    return pose;
}

TEST(StartingPose, AStationTheSearchRefusesIsRegisteredFromWhereAPersonPutIt)
{
    testing_support::TempDir folder;
    const q4sim::Scene scene = asymmetricRoom();
    const std::vector<SimStation> truth = {{"A", {10.8, 9.0, 3.2}, 0, 0, 0, 0, true},
                                           {"B", {5.0, 4.5, 1.8}, 73, 0, 0, 0, true}};
    std::vector<registration::LevelledGrid> grids;
    for (const SimStation& s : truth)
        grids.push_back(makeStation(s, scene, folder));
    ASSERT_TRUE(grids[1].gps.has_value());
    grids[1].gps->latitude += 30.0 / 111195.0;
    const Eigen::Matrix4d expected = truthPose(truth[0]).inverse() * truthPose(truth[1]);

    struct Case {
        const char* label;
        std::vector<std::pair<std::string, Eigen::Matrix4d>> starts;
        bool registered;
    };
    const std::vector<Case> cases = {
        {"searched", {}, false},
        {"only B placed", {{"B", roughly(truthPose(truth[1]), 1.0, 6)}}, false},
        {"both placed", {{"A", truthPose(truth[0])}, {"B", roughly(truthPose(truth[1]), 1.0, 6)}}, true},
        {"both placed in another frame",
         {{"A", roughly(Eigen::Matrix4d::Identity(), 3.0, 40)},
          {"B", roughly(Eigen::Matrix4d::Identity(), 3.0, 40) * truthPose(truth[0]).inverse() *
                    roughly(truthPose(truth[1]), -0.8, -5)}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        registration::Options options;
        options.reference = "A";
        options.startingPoses = c.starts;
        const registration::CampaignResult result =
            registration::registerCampaign(testing_support::twoWorkers(), grids, options);
        ASSERT_EQ(result.stations.size(), 2u);
        ASSERT_EQ(result.pairs.size(), 1u);
        const registration::StationResult& b = result.stations[1];
        EXPECT_EQ(b.status == StationStatus::Registered, c.registered) << b.reason << "; pair: " << result.pairs[0].reason;
        if (!c.registered)
            continue;
        EXPECT_LT((b.pose.topRightCorner<3, 1>() - expected.topRightCorner<3, 1>()).norm(), 0.005);
        double headingError = std::abs(b.headingDeg - registration::headingOf(expected));
        EXPECT_LT(std::min(headingError, 360.0 - headingError), 0.02);
    }
}

} // namespace
