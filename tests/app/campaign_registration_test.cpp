// The campaign registration run without a command line: the observer follows each station's
// reading in order, then the registration and the writing; a stop at any step writes nothing;
// an archive that cannot be read is left out with its reason while the others are registered;
// one station alone is its own frame.
#include "app/driver/campaign_registration.h"
#include "support/small_campaign.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using Step = CampaignRegistrationProgress::Step;
using testing_support::TempDir;

// Two stations of the synthetic site (nothing there is symmetric), written with the truth of
// where they stand; the second's distance from the first in truth.
std::vector<std::string> writeTwoStations(const TempDir& folder, double* distanceM = nullptr)
{
    const q4sim::CampaignSettings settings = testing_support::smallSiteCampaign(2);
    std::string error;
    EXPECT_EQ(q4sim::writeCampaign(settings, folder.path(), error), q4sim::kWritten) << error;
    if (distanceM) {
        std::vector<q4sim::PlacedStation> placed;
        EXPECT_EQ(q4sim::placeStations(settings, settings.station.scan.scene, placed), nullptr);
        const q4sim::Vec3 d = placed.at(1).pose.position - placed.at(0).pose.position;
        *distanceM = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return {folder.file("Station001.q4a"), folder.file("Station002.q4a")};
}

bool outputsAbsent(const TempDir& folder)
{
    return !std::filesystem::exists(folder.file(kRegistrationReportName)) &&
           !std::filesystem::exists(folder.file(kRegistrationPlanName));
}

TEST(CampaignRegistrationRun, ReportsEachStepInOrderAndWritesTheOutputs)
{
    TempDir folder;
    double distanceM = 0;
    const CampaignRegistrationRequest request{writeTwoStations(folder, &distanceM), folder.path(), {}, false, false};
    std::vector<CampaignRegistrationProgress> seen;
    const CampaignRegistrationRun run =
        runCampaignRegistration(testing_support::twoWorkers(), request, [&](const CampaignRegistrationProgress& p) {
            seen.push_back(p);
            return true;
        });
    ASSERT_TRUE(run.complete()) << (run.result.stations.empty() ? "" : run.result.stations[1].reason);
    ASSERT_EQ(run.result.stations.size(), 2u);
    EXPECT_NEAR(run.result.stations[1].positionM.norm(), distanceM, 0.005);

    // Reading goes station by station, each from its start to its end, before anything else.
    int lastStation = 0, lastPermille = -1;
    size_t k = 0;
    for (; k < seen.size() && seen[k].step == Step::Reading; ++k) {
        ASSERT_EQ(seen[k].stations, 2);
        ASSERT_GE(seen[k].station, lastStation);
        if (seen[k].station > lastStation) {
            EXPECT_EQ(lastPermille, 1000) << "station " << lastStation << " ended early";
            lastPermille = -1;
        }
        EXPECT_GT(seen[k].permille, lastPermille);
        EXPECT_EQ(seen[k].name, "Station00" + std::to_string(seen[k].station + 1));
        lastStation = seen[k].station;
        lastPermille = seen[k].permille;
    }
    EXPECT_EQ(lastStation, 1);
    EXPECT_EQ(lastPermille, 1000);
    ASSERT_LT(k, seen.size());
    EXPECT_EQ(seen[k].step, Step::Registering);
    EXPECT_EQ(seen.back().step, Step::Writing);
    EXPECT_FALSE(outputsAbsent(folder));
}

TEST(CampaignRegistrationRun, AStopAtAnyStepWritesNothing)
{
    TempDir folder;
    const std::vector<std::string> archives = writeTwoStations(folder);
    for (const Step stopAt : {Step::Reading, Step::Registering, Step::Writing}) {
        SCOPED_TRACE(int(stopAt));
        const TempDir out;
        int readsBefore = 0;
        const CampaignRegistrationRun run = runCampaignRegistration(
            testing_support::twoWorkers(), {archives, out.path(), {}, false, false},
            [&](const CampaignRegistrationProgress& p) {
                // Reading stops halfway through the second station.
                if (stopAt == Step::Reading)
                    return !(p.station == 1 && p.permille >= 500);
                readsBefore += p.step == Step::Reading;
                return p.step != stopAt;
            });
        EXPECT_TRUE(run.stopped);
        EXPECT_FALSE(run.complete());
        EXPECT_TRUE(outputsAbsent(out));
        if (stopAt != Step::Reading) {
            EXPECT_GT(readsBefore, 0);
        }
    }
}

TEST(CampaignRegistrationRun, AnUnreadableArchiveIsLeftOutWithItsReason)
{
    TempDir folder;
    std::vector<std::string> archives = writeTwoStations(folder);
    // A station archive cut off after its first kilobyte.
    const std::string cut = folder.file("Cut.q4a");
    std::filesystem::copy_file(archives[0], cut);
    std::filesystem::resize_file(cut, 1024);
    archives.insert(archives.begin() + 1, cut);
    archives.push_back(folder.file("Missing.q4a"));

    const CampaignRegistrationRun run =
        runCampaignRegistration(testing_support::twoWorkers(), {archives, folder.path(), {}, false, false}, {});
    EXPECT_FALSE(run.stopped);
    EXPECT_FALSE(run.complete());
    ASSERT_EQ(run.leftOut.size(), 2u);
    EXPECT_EQ(run.leftOut[0].archive, cut);
    EXPECT_EQ(run.leftOut[1].archive, archives.back());
    EXPECT_EQ(run.leftOut[1].reason, "cannot be opened");
    EXPECT_FALSE(run.leftOut[0].reason.empty());
    ASSERT_EQ(run.result.stations.size(), 2u);
    for (const registration::StationResult& station : run.result.stations)
        EXPECT_EQ(station.status, registration::StationStatus::Registered) << station.name << ": " << station.reason;
    EXPECT_FALSE(outputsAbsent(folder));
    // The report names them too, so it alone tells which archives the campaign lost.
    const std::string report = testing_support::readText(folder.file(kRegistrationReportName));
    EXPECT_NE(report.find("\"left_out\": [\n    {\"archive\": \"" + cut + "\", \"reason\": \"" + run.leftOut[0].reason +
                          "\"},\n    {\"archive\": \"" + archives.back() + "\", \"reason\": \"cannot be opened\"}\n  ]"),
              std::string::npos)
        << report;
}

TEST(CampaignRegistrationRun, OneStationIsItsOwnFrame)
{
    TempDir folder;
    const std::vector<std::string> archives = writeTwoStations(folder);
    const CampaignRegistrationRun run =
        runCampaignRegistration(testing_support::twoWorkers(), {{archives[1]}, folder.path(), {}, false, false}, {});
    ASSERT_TRUE(run.complete());
    ASSERT_EQ(run.result.stations.size(), 1u);
    EXPECT_TRUE(run.result.stations[0].pose.isIdentity());
    EXPECT_EQ(run.result.stations[0].reason, "one station: it is its own frame");
    EXPECT_FALSE(outputsAbsent(folder));
}

} // namespace
