// A synthetic campaign as the registration's tests and benchmark use it: q4sim's campaign
// command, its truth file read as JSON, and every station converted by qrlconvert landing on
// the scene through the pose the truth gives it; the same seed giving the same bytes.
#include "batch/manager_run.h"
#include "tools/q4sim/lib/campaign.h"
#include "support/q4sim_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using q4sim::Vec3;

using Outcome = testing_support::Q4simOutcome;
const auto q4simRun = testing_support::runQ4sim;

// Small stations with one picture per camera, which the library's exports want.
std::vector<std::string> smallCampaign(const std::string& folder, const std::string& seed)
{
    return {"campaign", "--out", folder, "--scene", "site", "--stations", "3", "--seed", seed, "--columns", "360",
            "--points", "100", "--noise", "1", "--tilt-range", "1", "--pictures", "1", "--picture-size", "64,48",
            "--gps", "46.5,6.6,400"};
}

TEST(SyntheticCampaign, ConvertedStationsLandOnTheSceneThroughTheirTruePoses)
{
    testing_support::TempDir dir;
    const Outcome made = q4simRun(smallCampaign(dir.file("campaign"), "11"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(batch_test::filesIn(dir.file("campaign")),
              (std::set<std::string>{"Station001.q4a", "Station002.q4a", "Station003.q4a", "truth.json"}));

    const nlohmann::json truth = nlohmann::json::parse(testing_support::readText(dir.file("campaign/truth.json")));
    EXPECT_EQ(truth["scene"], "site");
    EXPECT_EQ(truth["seed"], 11);
    EXPECT_EQ(truth["noise_mm"], 1.0);
    ASSERT_EQ(truth["stations"].size(), 3u);

    const q4sim::Scene site = q4sim::siteScene();
    const batch_test::RunResult run =
        batch_test::runManager({"-q", "-o", dir.file("out"), "-f", "PTX", dir.file("campaign")}, QRL_CONVERT_PATH);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    std::vector<Vec3> positions;
    for (const nlohmann::json& station : truth["stations"]) {
        const std::string name = station["name"];
        SCOPED_TRACE(name);
        EXPECT_EQ(station["file"], name + ".q4a");
        const std::vector<double> position = station["position_m"];
        const double heading = double(station["heading_deg"]) * std::numbers::pi / 180;
        const std::vector<double> tilt = station["tilt_deg"];
        ASSERT_EQ(position.size(), 3u);
        ASSERT_EQ(tilt.size(), 2u);
        EXPECT_TRUE(std::fabs(tilt[0]) <= 1 && std::fabs(tilt[1]) <= 1);
        EXPECT_TRUE(double(station["heading_deg"]) >= 0 && double(station["heading_deg"]) < 360);
        const Vec3 at{position[0], position[1], position[2]};
        EXPECT_TRUE(site.isFree(at));
        for (const Vec3& earlier : positions)
            EXPECT_GE(std::hypot(at.x - earlier.x, at.y - earlier.y), 2.5);
        positions.push_back(at);
        // The matrix is the position and the heading.
        const std::vector<std::vector<double>> pose = station["pose"];
        ASSERT_EQ(pose.size(), 4u);
        EXPECT_NEAR(pose[0][0], std::cos(heading), 1e-11);
        EXPECT_NEAR(pose[1][0], std::sin(heading), 1e-11);
        EXPECT_EQ(pose[0][3], at.x);
        EXPECT_EQ(pose[2][3], at.z);
        // Its GPS position lies north and east of the origin by the station's offset.
        const std::vector<double> gps = station["gps"];
        EXPECT_NEAR((gps[0] - 46.5) * 111140, at.y, 0.2);
        EXPECT_NEAR((gps[1] - 6.6) * 111140 * std::cos(46.5 * std::numbers::pi / 180), at.x, 0.2);
        EXPECT_NEAR(gps[2] - 400, at.z, 1e-6);

        // Every measured point of the converted station goes onto a surface through the pose,
        // within the noise: 1 mm, five standard deviations and the storage steps.
        std::ifstream ptx(dir.file("out/" + name + "/" + name + ".ptx"));
        std::string line;
        for (int header = 0; header < 10; ++header)
            std::getline(ptx, line);
        int points = 0, off = 0;
        while (std::getline(ptx, line)) {
            double x, y, z;
            std::istringstream(line) >> x >> y >> z;
            if (x == 0 && y == 0 && z == 0)
                continue;
            const Vec3 inScene{pose[0][0] * x + pose[0][1] * y + pose[0][3], pose[1][0] * x + pose[1][1] * y + pose[1][3], z + pose[2][3]};
            off += site.surfaceAt(inScene, 0.0055) == q4sim::kNoSurface;
            ++points;
        }
        EXPECT_GT(points, 360 * 100 / 2);
        EXPECT_EQ(off, 0);
    }
}

TEST(SyntheticCampaign, TheSameSeedGivesTheSameBytesAndAnotherSeedAnotherCampaign)
{
    testing_support::TempDir dir;
    for (const char* folder : {"first", "again", "other"}) {
        std::vector<std::string> args = smallCampaign(dir.file(folder), std::string(folder) == "other" ? "12" : "11");
        args[10] = "60";  // fewer points: only the bytes matter here
        const Outcome made = q4simRun(args);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const auto first = batch_test::tree(dir.file("first")), other = batch_test::tree(dir.file("other"));
    EXPECT_TRUE(first == batch_test::tree(dir.file("again")));
    EXPECT_NE(first.at("truth.json"), other.at("truth.json"));
    EXPECT_NE(first.at("Station001.q4a"), other.at("Station001.q4a"));
}

TEST(SyntheticCampaign, RefusesWhatItCannotMakeAndSaysWhy)
{
    testing_support::TempDir dir;
    const std::string out = dir.file("c");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"campaign", "--out", out, "--stations", "0"}, "the station count must be 1 to 999"},
        {{"campaign", "--out", out, "--stations", "2", "--heading", "10"}, "a campaign chooses every station's position"},
        {{"campaign", "--out", out, "--stations", "2", "--tilt-range", "20"}, "the tilt range must be 0 to 10 degrees"},
        {{"campaign", "--stations", "2"}, "--out DIR is needed"},
        {{"campaign", "--out", out, "--scene", "corridor", "--room", "9,9,3"}, "--room sizes only the room scene"},
    };
    for (const Case& c : cases) {
        const Outcome r = q4simRun(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // A scene too small for two stations 2.5 m apart: nothing is written under a final name.
    const Outcome cramped = q4simRun({"campaign", "--out", out, "--scene", "room", "--room", "2,2,3", "--stations", "2",
                                      "--columns", "8", "--points", "10"});
    EXPECT_EQ(cramped.status, 1);
    EXPECT_NE(cramped.err.find("no place was found for the next station"), std::string::npos) << cramped.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/truth.json"));
}

} // namespace
