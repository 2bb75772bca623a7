// qrlconvert --register -f FORMATS on a small synthetic site campaign with a station of another
// room among it: every output of the registered stations lies in the reference station's frame
// (its points go onto the site's surfaces through the reference's true pose), PTX keeps each
// station's points and carries the registered pose in its header, campaign.e57 holds every
// station and picture placed, and the stranger is refused and not converted.
#include "batch/manager_run.h"
#include "cli/campaign_points.h"
#include "support/e57_read_back.h"
#include "support/number_lines.h"
#include "support/run_command.h"
#include "support/small_campaign.h"
#include "tools/q4sim/lib/scene_catalogue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace campaign_points;

// One campaign registered and converted for every test of the suite: three stations of the
// site with a picture per camera, and a station of another room.
class RegisteredCampaign : public testing::Test {
protected:
    // Runs once for the whole suite, before any test reads out() or run: it writes a three-station
    // site campaign, adds a station scanned in a different room to the same folder, then runs
    // qrlconvert a single time with --register and four formats. The RunResult is kept on the heap
    // so every test checks that one run's outputs.
    static void SetUpTestSuite()
    {
        dir = new testing_support::TempDir;
        const std::string campaign = dir->file("campaign");
        q4sim::CampaignSettings settings = testing_support::smallSiteCampaign(3);
        // One small picture per camera keeps campaign.e57 small; the E57 test expects 3 × 2
        // pictures from this setting.
        settings.station.pictures.perCamera = 1;
        settings.station.pictures.width = 64;
        settings.station.pictures.height = 48;
        std::string error;
        ASSERT_EQ(q4sim::writeCampaign(settings, campaign, error), q4sim::kWritten) << error;
        // The stranger scans a 9 × 6 × 3.5 room rather than the site, so registration is expected
        // to refuse it rather than place it.
        q4sim::StationSettings stranger;
        stranger.scan.columns = 1000;
        stranger.scan.pointsPerColumn = 250;
        stranger.scan.scene = q4sim::Scene::standardRoom(9, 6, 3.5);
        stranger.scan.pose.position = {3.0, 2.5, 1.2};
        // Written inside the campaign folder, so it is picked up as an input like the site's
        // stations.
        ASSERT_EQ(q4sim::writeStationFile(stranger, (campaign + "/Stranger.q4a").c_str()), q4sim::kWritten);
        // -q keeps the output quiet. With --register, every output of a registered station is
        // expressed in the reference station's frame.
        run = new batch_test::RunResult(batch_test::runManager(
            {"-q", "--register", "-f", "LAS,PTX,XYZ,E57", "-o", dir->file("out"), campaign}, QRL_CONVERT_PATH));
    }
    static void TearDownTestSuite()
    {
        delete run;
        delete dir;
    }

    static std::string out() { return dir->file("out"); }
    // Parses a whole file; a missing or malformed file makes nlohmann::json throw, which fails the
    // test.
    static nlohmann::json json(const std::string& path)
    {
        return nlohmann::json::parse(testing_support::readText(path));
    }
    static nlohmann::json truth() { return json(dir->file("campaign/truth.json")); }
    // The campaign frame is the first station's frame, so offTheSite() maps points back onto the
    // site through this true pose.
    static Eigen::Matrix4d reference() { return matrixOf(truth()["stations"][0]["pose"]); }

    static testing_support::TempDir* dir;
    static batch_test::RunResult* run;
};

testing_support::TempDir* RegisteredCampaign::dir = nullptr;
batch_test::RunResult* RegisteredCampaign::run = nullptr;

TEST_F(RegisteredCampaign, EveryOutputLiesInTheCampaignFrameAndAStrangerIsNotConverted)
{
    // Exit status 1 means at least one input failed; here it is only the stranger, while the three
    // site stations are still converted.
    EXPECT_EQ(run->exitStatus, 1) << run->errors;
    EXPECT_NE(run->errors.find("Stranger.q4a: not converted"), std::string::npos) << run->errors;
    EXPECT_FALSE(fs::exists(out() + "/Stranger"));

    const nlohmann::json report = json(out() + "/registration.json");
    ASSERT_EQ(truth()["stations"].size(), 3u);
    // The report lists stations in the same order as truth.json, so index i names the same station
    // in both.
    for (size_t i = 0; i < 3; ++i) {
        const std::string name = truth()["stations"][i]["name"];
        SCOPED_TRACE(name);
        ASSERT_EQ(report["stations"][i]["name"], name);
        ASSERT_EQ(report["stations"][i]["status"], "registered") << report["stations"][i]["reason"];
        const std::string folder = out() + "/" + name;

        const std::vector<Eigen::Vector3d> las = readLas(folder + "/" + name + ".las").points;
        ASSERT_GT(las.size(), 100000u);
        EXPECT_EQ(offTheSite(las, reference()), 0u);

        // Lines with fewer than three numbers are skipped, so only coordinate lines are counted
        // against the LAS points.
        std::vector<Eigen::Vector3d> list;
        for (const std::vector<double>& line : testing_support::numberLines(testing_support::readText(folder + "/" + name + ".xyz.txt")))
            if (line.size() >= 3)
                list.emplace_back(line[0], line[1], line[2]);
        EXPECT_EQ(list.size(), las.size());
        EXPECT_EQ(offTheSite(list, reference()), 0u);

        // PTX: the header's transformation is the registered pose (the transpose of the
        // report's matrix) and the true relative pose; its points are the station's own.
        const std::vector<std::vector<double>> ptx = testing_support::numberLines(testing_support::readText(folder + "/" + name + ".ptx"));
        ASSERT_GT(ptx.size(), 10u);
        Eigen::Matrix4d header;
        for (int r = 0; r < 4; ++r) {
            ASSERT_EQ(ptx[size_t(6 + r)].size(), 4u);
            for (int c = 0; c < 4; ++c)
                header(c, r) = ptx[size_t(6 + r)][size_t(c)];
        }
        const Eigen::Matrix4d registered = matrixOf(report["stations"][i]["pose"]);
        EXPECT_LT((header - registered).cwiseAbs().maxCoeff(), 1e-6);
        // The true pose of station i relative to the reference: the value the registration should
        // recover. The translation must be within 3 mm and each rotation entry within 2e-4.
        const Eigen::Matrix4d relative = reference().inverse() * matrixOf(truth()["stations"][i]["pose"]);
        EXPECT_LT((header.topRightCorner<3, 1>() - relative.topRightCorner<3, 1>()).norm(), 0.003);
        EXPECT_LT((header.topLeftCorner<3, 3>() - relative.topLeftCorner<3, 3>()).cwiseAbs().maxCoeff(), 2e-4);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(ptx[2][size_t(axis)], registered(axis, 3), 1e-6);
        std::vector<Eigen::Vector3d> placed;
        // Point lines start at index 10. All-zero triples are skipped, so the count matches the
        // LAS file, which holds only valid measures.
        for (size_t line = 10; line < ptx.size(); ++line) {
            const std::vector<double>& p = ptx[line];
            if (p.size() >= 3 && (p[0] != 0 || p[1] != 0 || p[2] != 0))
                placed.push_back(header.topLeftCorner<3, 3>() * Eigen::Vector3d(p[0], p[1], p[2]) +
                                 header.topRightCorner<3, 1>());
        }
        EXPECT_EQ(placed.size(), las.size());
        EXPECT_EQ(offTheSite(placed, reference()), 0u);
    }
}

TEST_F(RegisteredCampaign, CampaignE57HoldsEveryStationAndPicturePlaced)
{
    const std::string e57Modules = std::string(QRL_SOURCE_DIR) + "/.deps/e57-reader/node_modules/web-e57";
    ASSERT_TRUE(fs::exists(e57Modules)) << "run scripts/install-e57-reader.sh first";
    const std::string path = out() + "/campaign.e57";
    // run->errors is printed so a missing file shows why the conversion failed.
    ASSERT_TRUE(fs::exists(path)) << run->errors;

    // The structure, strictly: a scan per registered station, each decoding whole, and every
    // picture tied to its scan and standing beside its scanner.
    const testing_support::E57ReadBack file(testing_support::readText(path));
    ASSERT_EQ(file.error(), "");
    const nlohmann::json report = json(out() + "/registration.json");
    size_t points = 0, scans = 0;
    // Scanner positions are keyed by each scan's guid, so every picture can find its scan through
    // associatedData3DGuid.
    std::map<std::string, Eigen::Vector3d> scanners;  // by the scan's guid
    for (const tinyxml2::XMLElement* scan = file.root->FirstChildElement("data3D")->FirstChildElement(); scan;
         scan = scan->NextSiblingElement(), ++scans) {
        // Asserting inside the loop stops at a fourth scan, which would mean the stranger was
        // written too.
        ASSERT_LT(scans, 3u);
        EXPECT_STREQ(scan->FirstChildElement("name")->GetText(), report["stations"][scans]["name"].get<std::string>().c_str());
        const testing_support::E57Records records = file.records(scan->FirstChildElement("points"));
        ASSERT_EQ(records.error, "");
        // The number of values in the first field of the points records is the scan's point count,
        // summed here to compare with the independent reader's total.
        points += records.values.at(0).size();
        const tinyxml2::XMLElement* translation = scan->FirstChildElement("pose")->FirstChildElement("translation");
        const Eigen::Vector3d at(translation->FirstChildElement("x")->DoubleText(),
                                 translation->FirstChildElement("y")->DoubleText(),
                                 translation->FirstChildElement("z")->DoubleText());
        const Eigen::Matrix4d registered = matrixOf(report["stations"][scans]["pose"]);
        // The scan's pose translation in the E57 file must equal the registered pose from
        // registration.json within 1e-6.
        EXPECT_LT((at - registered.topRightCorner<3, 1>()).norm(), 1e-6);
        scanners[scan->FirstChildElement("guid")->GetText()] = at;
    }
    EXPECT_EQ(scans, 3u);
    size_t pictures = 0;
    for (const tinyxml2::XMLElement* picture = file.root->FirstChildElement("images2D")->FirstChildElement(); picture;
         picture = picture->NextSiblingElement(), ++pictures) {
        const auto scanner = scanners.find(picture->FirstChildElement("associatedData3DGuid")->GetText());
        // A picture whose guid matches no scan fails here rather than being skipped.
        ASSERT_NE(scanner, scanners.end());
        const tinyxml2::XMLElement* translation = picture->FirstChildElement("pose")->FirstChildElement("translation");
        const Eigen::Vector3d at(translation->FirstChildElement("x")->DoubleText(),
                                 translation->FirstChildElement("y")->DoubleText(),
                                 translation->FirstChildElement("z")->DoubleText());
        // Pictures are taken from the scanner, so each picture's pose must lie within 0.5 m of its
        // scan's position.
        EXPECT_LT((at - scanner->second).norm(), 0.5);
        std::string problem;
        // The embedded JPEG blob must decode with no problem reported and be non-empty.
        EXPECT_GT(file.blob(picture->FirstChildElement("pinholeRepresentation")->FirstChildElement("jpegImage"), problem).size(),
                  0u);
        EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(pictures, 3u * 2);

    // The independent reader, each scan's pose applied: every point on the site through the
    // reference's true pose, within 5 mm.
    std::istringstream lines(testing_support::runCommand("node '" + std::string(QRL_SOURCE_DIR) +
                                                         "/tests/e57_reader/read_e57.mjs' '" + path + "' XYZ 2>&1"));
    std::vector<Eigen::Vector3d> read;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream numbers(line);
        Eigen::Vector3d p;
        numbers >> p.x() >> p.y() >> p.z();
        ASSERT_FALSE(numbers.fail()) << line;
        read.push_back(p);
    }
    EXPECT_EQ(read.size(), points);
    // 5 mm tolerance: every point read by the second reader must lie on the site's surfaces.
    EXPECT_EQ(offTheSite(read, reference(), 0.005), 0u);
}

} // namespace
