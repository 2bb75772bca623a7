// The campaign's station clouds for the 3D view: a station with pictures gets the library's
// coloured points, lying where the registration's thinned points of the same station lie (one
// levelled frame for both); a station without pictures keeps its thinned points uncoloured, and so
// does every station after a stop while colouring.
#include "app/driver/campaign_clouds.h"

#include "recording_host.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using testing_support::TempDir;

float nearestDistance(const Eigen::Vector3f& p, const std::vector<Eigen::Vector3f>& points)
{
    float best = std::numeric_limits<float>::max();
    for (const Eigen::Vector3f& q : points)
        best = std::min(best, (q - p).squaredNorm());
    return std::sqrt(best);
}

TEST(CampaignClouds, PicturesColourTheStationsWhereTheRegistrationPutsThem)
{
    TempDir folder;
    q4sim::CampaignSettings settings = testing_support::smallSiteCampaign(2);
    settings.station.pictures.perCamera = 6;
    settings.station.pictures.width = 320;
    settings.station.pictures.height = 240;
    std::string error;
    ASSERT_EQ(q4sim::writeCampaign(settings, folder.path(), error), q4sim::kWritten) << error;
    const CampaignRegistrationRun run = runCampaignRegistration(
        testing_support::twoWorkers(),
        {{folder.file("Station001.q4a"), folder.file("Station002.q4a")}, folder.path(), {}, false, false}, {});
    ASSERT_EQ(run.result.stationPoints.size(), 2u);
    ASSERT_EQ(run.stationArchives.size(), 2u);

    // A stop while the first station is coloured leaves every station its thinned points.
    {
        ConverterState state;
        RecordingHost host;
        host.stopAfterEventRounds = 0;
        ProgressState progress(state, host);
        std::vector<CampaignStationCloud> clouds;
        EXPECT_EQ(colourCampaignClouds(testing_support::twoWorkers(), run, progress, qrlNuboAllocIntf, clouds),
                  kStationViewStopped);
        ASSERT_EQ(clouds.size(), 2u);
        for (size_t i = 0; i < clouds.size(); ++i) {
            EXPECT_EQ(clouds[i].points, run.result.stationPoints[i]);
            EXPECT_TRUE(clouds[i].colours.empty());
        }
    }

    ConverterState state;
    RecordingHost host;
    ProgressState progress(state, host);
    std::vector<CampaignStationCloud> clouds;
    ASSERT_EQ(colourCampaignClouds(testing_support::twoWorkers(), run, progress, qrlNuboAllocIntf, clouds),
              kStationViewOk);
    EXPECT_EQ(progress.depth(), 0);
    ASSERT_EQ(clouds.size(), 2u);
    for (size_t i = 0; i < clouds.size(); ++i) {
        SCOPED_TRACE(i);
        const CampaignStationCloud& cloud = clouds[i];
        ASSERT_FALSE(cloud.points.empty());
        ASSERT_EQ(cloud.colours.size(), cloud.points.size());
        EXPECT_LE(cloud.points.size(), kMaxCampaignCloudPoints);
        // The site's surfaces have many colours.
        const std::set<std::array<uint8_t, 3>> colours(cloud.colours.begin(), cloud.colours.end());
        EXPECT_GT(colours.size(), 20u);
        // The coloured view's points lie on the surfaces the thinned points (6 cm apart) cover; the
        // thinned ones leave out edges and small things, so only most of them do.
        const std::vector<Eigen::Vector3f>& thinned = run.result.stationPoints[i];
        std::vector<float> distances;
        for (size_t k = 0; k < cloud.points.size(); k += 97)
            distances.push_back(nearestDistance(cloud.points[k], thinned));
        // Half lie within 1 to 2 cm of a thinned point; a turn of a degree would put them 5 to 10 cm away.
        std::sort(distances.begin(), distances.end());
        EXPECT_LT(distances[distances.size() / 2], 0.025f);
    }
}

TEST(CampaignClouds, AStationWithoutPicturesKeepsItsThinnedPoints)
{
    TempDir folder;
    q4sim::StationSettings station;
    station.scan.columns = 180;
    station.scan.pointsPerColumn = 90;
    const std::string archive = folder.file("Bare.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), q4sim::kWritten);
    CampaignRegistrationRun run;
    run.result.stations.resize(1);
    run.result.stationPoints = {{{1, 2, 3}, {4, 5, 6}}};
    run.stationArchives = {archive};

    ConverterState state;
    RecordingHost host;
    ProgressState progress(state, host);
    std::vector<CampaignStationCloud> clouds;
    EXPECT_EQ(colourCampaignClouds(testing_support::twoWorkers(), run, progress, qrlNuboAllocIntf, clouds),
              kStationViewOk);
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0].points, run.result.stationPoints[0]);
    EXPECT_TRUE(clouds[0].colours.empty());
}

} // namespace
