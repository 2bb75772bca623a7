// Where a synthetic campaign puts its stations: clear of walls, apart, and each seeing a good
// share of what an earlier one sees, by the shared view estimated from the scene.
#include "tools/q4sim/lib/campaign.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace q4sim;

namespace {

TEST(Campaign, SharedViewIsWholeFromTheSameSpotAndNoneThroughAWall)
{
    const Scene site = siteScene();
    const ScanSettings scan;
    const Vec3 northWest{6.0, 22.0, 1.5}, besideIt{9.0, 22.5, 1.5}, southWest{6.0, 5.5, 1.5}, southEast{33.0, 4.5, 1.5};
    EXPECT_EQ(sharedView(site, scan, northWest, northWest), 1.0);
    EXPECT_GT(sharedView(site, scan, northWest, besideIt), 0.6);
    // Rooms on either side of the corridor, with no two doorways in line: nothing in common.
    EXPECT_LT(sharedView(site, scan, northWest, southEast), 0.02);
    EXPECT_LT(sharedView(site, scan, southWest, southEast), 0.02);
}

TEST(Campaign, EveryStationStandsClearApartAndSeesAnEarlierOne)
{
    for (const auto& [kind, seed] : {std::pair{SceneKind::site, 5}, std::pair{SceneKind::corridor, 6}}) {
        SCOPED_TRACE(sceneKindName(kind));
        CampaignSettings settings;
        settings.sceneKind = kind;
        settings.station.scan.scene = makeScene(kind);
        settings.stations = 8;
        settings.seed = uint64_t(seed);
        settings.tiltRangeDeg = 2;
        ASSERT_EQ(checkCampaignSettings(settings), nullptr);
        std::vector<PlacedStation> placed;
        ASSERT_EQ(placeStations(settings, settings.station.scan.scene, placed), nullptr);
        ASSERT_EQ(placed.size(), 8u);
        const Scene& scene = settings.station.scan.scene;
        for (size_t i = 0; i < placed.size(); ++i) {
            const Pose& pose = placed[i].pose;
            EXPECT_EQ(placed[i].name, "Station00" + std::to_string(i + 1));
            for (const Vec3& around : {Vec3{0.39, 0, 0}, Vec3{-0.39, 0, 0}, Vec3{0, 0.39, 0}, Vec3{0, -0.39, 0}, Vec3{0, 0, -1.2}})
                EXPECT_TRUE(scene.isFree(pose.position + around)) << i;
            EXPECT_TRUE(pose.position.z >= 1.3 && pose.position.z <= 1.8);
            // Nowhere in the corridor may a station see one of its ends.
            const double range = settings.station.scan.instrument.maximumRange / 1e4;
            EXPECT_TRUE(kind != SceneKind::corridor ||
                        (pose.position.x - scene.roomMin.x > range && scene.roomMax.x - pose.position.x > range))
                << pose.position.x;
            EXPECT_TRUE(pose.tilted && std::fabs(pose.aboutX) <= 2 * std::numbers::pi / 180 + 1e-12 &&
                        std::fabs(pose.aboutY) <= 2 * std::numbers::pi / 180 + 1e-12);
            double bestShare = i == 0 ? 1 : 0;
            for (size_t j = 0; j < i; ++j) {
                EXPECT_GE(std::hypot(pose.position.x - placed[j].pose.position.x, pose.position.y - placed[j].pose.position.y), 2.5);
                bestShare = std::max(bestShare, sharedView(scene, settings.station.scan, pose.position, placed[j].pose.position));
            }
            EXPECT_GE(bestShare, 0.3) << i;
            if (i > 0) {
                EXPECT_NE(placed[i].seed, placed[i - 1].seed);
            }
        }
    }
}

} // namespace
