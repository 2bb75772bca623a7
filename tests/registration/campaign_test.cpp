// Whole campaigns of synthetic stations registered against the truth they were made from.
#include "station_fixture.h"

#include "registration/registration.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace registration_test;
using registration::StationStatus;

// The tolerances are in metres and degrees and hold for every station of the campaign.
struct CampaignCase {
    const char* label;
    std::vector<SimStation> stations;
    double positionToleranceM;
    double headingToleranceDeg;
};

// Every registered station's pose relative to the reference, against the truth's.
void expectMatchesTruth(const registration::CampaignResult& result, const std::vector<SimStation>& truth,
                        double positionTolerance, double headingTolerance)
{
    // The reference index must be valid before it is used to pick the reference station's truth
    // pose.
    ASSERT_GE(result.reference, 0);
    const Eigen::Matrix4d reference = truthPose(truth[size_t(result.reference)]);
    for (size_t i = 0; i < truth.size(); ++i) {
        const registration::StationResult& station = result.stations[i];
        ASSERT_EQ(station.status, StationStatus::Registered) << station.name << ": " << station.reason;
        // The truth is expressed in the reference station's frame, so the reference itself expects
        // the identity.
        const Eigen::Matrix4d expected = reference.inverse() * truthPose(truth[i]);
        const double positionError = (station.pose.topRightCorner<3, 1>() - expected.topRightCorner<3, 1>()).norm();
        double headingError = std::abs(station.headingDeg - registration::headingOf(expected));
        // Heading errors wrap around the circle: 359.9 against 0.1 gives 359.8, and then the
        // smaller 0.2.
        headingError = std::min(headingError, 360.0 - headingError);
        EXPECT_LT(positionError, positionTolerance) << station.name;
        EXPECT_LT(headingError, headingTolerance) << station.name;
        // Errors are printed even when they pass, to show the margin left under the tolerance.
        std::printf("%s: position error %.5f m, heading error %.5f deg\n", station.name.c_str(), positionError,
                    headingError);
    }
}

TEST(Campaign, StationsOfOneRoomRegisterWithinTheTruthsTolerance)
{
    // Three stations at different heights and headings of 0, 73 and -141 degrees, with no noise,
    // must land within 2 mm and 0.005 degrees.
    const std::vector<CampaignCase> cases = {
        {"levelled, no noise",
         {{"A", {10.8, 9.0, 3.2}, 0}, {"B", {5.0, 4.5, 1.8}, 73}, {"C", {18.5, 13.0, 2.4}, -141}},
         0.002, 0.005},
    };
    for (const CampaignCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh folder for its stations' grid files.
        testing_support::TempDir folder;
        const q4sim::Scene scene = asymmetricRoom();
        std::vector<registration::LevelledGrid> grids;
        for (const SimStation& s : c.stations)
            grids.push_back(makeStation(s, scene, folder));
        const auto start = std::chrono::steady_clock::now();
        // Empty options name no reference and give no starting poses, so the registration chooses
        // both the reference and the placements itself.
        const registration::CampaignResult result = registration::registerCampaign(testing_support::twoWorkers(), grids, {});
        std::printf("registered in %.2f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Each pair's overlap, RMS, inliers and verdict are printed to help explain a failed
        // station.
        for (const auto& pair : result.pairs)
            std::printf("pair %d-%d overlap %.3f points %lld rms %.5f inliers %.3f %s %s\n", pair.first, pair.second,
                        pair.overlap, (long long)pair.points, pair.rmsM, pair.inliers, pair.accepted ? "yes" : "no",
                        pair.reason.c_str());
        expectMatchesTruth(result, c.stations, c.positionToleranceM, c.headingToleranceDeg);
    }
}

} // namespace
