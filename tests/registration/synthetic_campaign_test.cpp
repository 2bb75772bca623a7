// Campaigns the synthetic scanner places by itself (random headings and tilts, the site's rooms,
// the corridor), written as archives and registered by the driver's run as qrlconvert and the
// window run it: every station against the placement's truth, with and without range noise and
// GPS; the corridor's position along its length reported as undetermined, never as a number.
#include "app/driver/campaign_registration.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using registration::StationStatus;
using testing_support::TempDir;

struct Campaign {
    std::vector<std::string> archives;
    std::vector<q4sim::PlacedStation> truth;
};

Campaign writeCampaign(const TempDir& folder, q4sim::SceneKind kind, int stations, uint64_t seed, double noiseMm,
                       bool gps)
{
    q4sim::CampaignSettings settings;
    settings.sceneKind = kind;
    settings.stations = stations;
    settings.seed = seed;
    settings.station.scan.scene = q4sim::makeScene(kind);
    settings.station.scan.columns = 1200;
    settings.station.scan.pointsPerColumn = 250;
    settings.station.scan.rangeNoise = noiseMm / 1000.0;
    if (gps)
        settings.origin = {true, 47.0, 8.0, 400.0};
    std::string error;
    EXPECT_EQ(q4sim::writeCampaign(settings, folder.path(), error), q4sim::kWritten) << error;
    Campaign campaign;
    EXPECT_EQ(q4sim::placeStations(settings, settings.station.scan.scene, campaign.truth), nullptr);
    for (const q4sim::PlacedStation& station : campaign.truth)
        campaign.archives.push_back(folder.file(station.name + ".q4a"));
    return campaign;
}

// Where the placement put the station: levelled station coordinates into the scene.
Eigen::Matrix4d truthPose(const q4sim::Pose& pose)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(pose.heading, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(pose.position.x, pose.position.y, pose.position.z);
    return m;
}

TEST(RegisteredCampaign, SiteStationsMeetTheTruthWithAndWithoutNoiseAndGps)
{
    struct Case {
        const char* label;
        uint64_t seed;
        double noiseMm;
        bool gps;
        double positionToleranceM;
        double headingToleranceDeg;
    };
    const Case cases[] = {
        {"exact ranges", 4, 0.0, false, 0.002, 0.005},
        {"2 mm range noise and GPS", 9, 2.0, true, 0.003, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir folder;
        const Campaign campaign = writeCampaign(folder, q4sim::SceneKind::site, 3, c.seed, c.noiseMm, c.gps);
        const CampaignRegistrationRun run =
            runCampaignRegistration(testing_support::twoWorkers(), {campaign.archives, folder.path(), {}, false, false}, {});
        ASSERT_EQ(run.result.stations.size(), campaign.truth.size());
        ASSERT_EQ(run.result.reference, 0);
        const Eigen::Matrix4d reference = truthPose(campaign.truth[0].pose);
        for (size_t i = 0; i < campaign.truth.size(); ++i) {
            const registration::StationResult& station = run.result.stations[i];
            ASSERT_EQ(station.status, StationStatus::Registered) << station.name << ": " << station.reason;
            const Eigen::Matrix4d expected = reference.inverse() * truthPose(campaign.truth[i].pose);
            const double positionError =
                (station.pose.topRightCorner<3, 1>() - expected.topRightCorner<3, 1>()).norm();
            double headingError = std::abs(station.headingDeg - registration::headingOf(expected));
            headingError = std::min(headingError, 360.0 - headingError);
            EXPECT_LT(positionError, c.positionToleranceM) << station.name;
            EXPECT_LT(headingError, c.headingToleranceDeg) << station.name;
        }
        EXPECT_TRUE(run.complete());
    }
}

TEST(RegisteredCampaign, TheCorridorsLengthIsReportedUndetermined)
{
    const TempDir folder;
    const Campaign campaign = writeCampaign(folder, q4sim::SceneKind::corridor, 2, 6, 0.0, false);
    const CampaignRegistrationRun run =
        runCampaignRegistration(testing_support::twoWorkers(), {campaign.archives, folder.path(), {}, false, false}, {});
    ASSERT_EQ(run.result.stations.size(), 2u);
    EXPECT_FALSE(run.complete());
    const registration::StationResult& second = run.result.stations[1];
    EXPECT_EQ(second.status, StationStatus::Refused);
    EXPECT_NE(second.reason.find("not determined"), std::string::npos) << second.reason;
    // The corridor runs along the scene's x axis; in the first station's frame that is its
    // heading turned back.
    ASSERT_EQ(second.undetermined.size(), 1u) << second.reason;
    const double heading = campaign.truth[0].pose.heading;
    const Eigen::Vector3d along(std::cos(-heading), std::sin(-heading), 0.0);
    EXPECT_GT(std::abs(second.undetermined[0].dot(along)), 0.99);
}

} // namespace
