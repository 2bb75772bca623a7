// qrlconvert --register-only on q4sim stations of one room and one of another room: the room's
// stations placed where they stood, the stranger refused with its reason and exit status 1, the
// report's fields, and a plan with one station disc per registered station.
#include "app/driver/registration_plan.h"
#include "batch/manager_run.h"
#include "platform/picture_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

// One station to simulate: its name, where it stands in the scene, and whether it scans the other
// room instead of the cabinet room; left at its default, otherRoom puts the station in the shared
// room.
struct PlacedStation {
    const char* name;
    q4sim::Vec3 position;
    bool otherRoom = false;
};

q4sim::Scene roomWithCabinet()
{
    // The cabinet in one corner keeps any turn of the room from mapping it onto itself.
    q4sim::Scene scene = q4sim::Scene::standardRoom();
    scene.obstacles.push_back({{19.0, 15.5, 0.0}, {21.5, 16.3, 2.6}});
    return scene;
}

// Connected areas of the station colour in the plan.
int stationDiscs(const platform::RgbImage& image)
{
    // Marks the pixels already taken into a disc, indexed row by row as y * width + x, so that
    // each connected area is counted only once.
    std::vector<bool> seen(size_t(image.width) * size_t(image.height), false);
    const auto isDisc = [&](int x, int y) {
        // Pixels are three bytes each, row after row. All three channels must equal the station
        // colour exactly, so a pixel of any other colour never joins a disc.
        const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        return p[0] == kPlanStationColour[0] && p[1] == kPlanStationColour[1] && p[2] == kPlanStationColour[2];
    };
    int discs = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // An unvisited pixel of the station colour starts a new disc; the fill below then
            // marks the whole area so the scan skips the rest of it.
            if (seen[size_t(y) * size_t(image.width) + size_t(x)] || !isDisc(x, y))
                continue;
            ++discs;
            // Fill with an explicit stack. Neighbours are pushed without checks, and each popped
            // entry is tested for bounds, colour and repeats.
            std::vector<std::pair<int, int>> stack{{x, y}};
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                // Neighbours pushed from the image's edge fall outside it and are dropped here.
                if (cx < 0 || cy < 0 || cx >= image.width || cy >= image.height)
                    continue;
                const size_t at = size_t(cy) * size_t(image.width) + size_t(cx);
                // A pixel can be pushed by several neighbours; the first visit marks it and later
                // ones are discarded.
                if (seen[at] || !isDisc(cx, cy))
                    continue;
                seen[at] = true;
                // Only the four edge neighbours are followed, so areas that touch only at a corner
                // count as two discs.
                stack.insert(stack.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
            }
        }
    }
    // Three separate discs give 3, but two discs that overlap or share an edge form one area and
    // give 1.
    return discs;
}

TEST(QrlConvertRegister, StationsOfOneRoomArePlacedAndAStrangerIsRefused)
{
    testing_support::TempDir folder;
    // The order matters. North comes first and is expected as the reference, expected poses are
    // measured from placed[0], and the report's stations are read back in this same order.
    const std::vector<PlacedStation> placed = {
        {"North", {10.8, 9.0, 3.2}}, {"West", {5.0, 4.5, 1.8}}, {"East", {18.5, 13.0, 2.4}}, {"Cellar", {3.0, 2.5, 1.2}, true}};
    std::vector<std::string> arguments = {"--register-only", "-o", folder.file("out")};
    for (const PlacedStation& p : placed) {
        q4sim::StationSettings station;
        station.name = p.name;
        // 1000 columns of 400 points each, so 400000 points per station.
        station.scan.columns = 1000;
        station.scan.pointsPerColumn = 400;
        // Cellar scans a differently built standard room without the cabinet, so its scan has
        // nothing in common with the other three.
        station.scan.scene = p.otherRoom ? q4sim::Scene::standardRoom(9, 6, 3.5) : roomWithCabinet();
        station.scan.pose.position = p.position;
        const std::string path = folder.file(std::string(p.name) + ".q4a");
        ASSERT_EQ(q4sim::writeStationFile(station, path.c_str()), 0);
        arguments.push_back(path);
    }
    const batch_test::RunResult run = batch_test::runManager(arguments, QRL_CONVERT_PATH);
    // Status 1 comes from the refused station; the report and plan are still expected below.
    EXPECT_EQ(run.exitStatus, 1) << run.errors;

    const nlohmann::json report = nlohmann::json::parse(testing_support::readText(folder.file("out/registration.json")));
    ASSERT_EQ(report["stations"].size(), placed.size());
    // No --reference is given, and the report names North, the first input.
    EXPECT_EQ(report["reference"], "North");
    EXPECT_TRUE(report["loop_error_m"].is_number());
    for (size_t i = 0; i < placed.size(); ++i) {
        const nlohmann::json& station = report["stations"][i];
        SCOPED_TRACE(placed[i].name);
        EXPECT_EQ(station["name"], placed[i].name);
        if (placed[i].otherRoom) {
            EXPECT_EQ(station["status"], "refused");
            EXPECT_NE(station["reason"].get<std::string>(), "");
            EXPECT_TRUE(station["pose"].is_null());
            continue;
        }
        ASSERT_EQ(station["status"], "registered") << station["reason"];
        // The stations stand unturned, so the pose is the move from the reference's place.
        const q4sim::Vec3 expected = placed[i].position - placed[0].position;
        const nlohmann::json& pose = station["pose"];
        // A 4x4 matrix read by rows: column 3 of rows 0 to 2 is the move, pose[0][0] near 1 shows
        // no heading turn, and row 3 is the fixed [0 0 0 1].
        ASSERT_EQ(pose.size(), 4u);
        EXPECT_NEAR(pose[0][3].get<double>(), expected.x, 0.005);
        EXPECT_NEAR(pose[1][3].get<double>(), expected.y, 0.005);
        EXPECT_NEAR(pose[2][3].get<double>(), expected.z, 0.005);
        EXPECT_NEAR(pose[0][0].get<double>(), 1.0, 1e-6);
        EXPECT_EQ(pose[3], nlohmann::json::parse("[0.0, 0.0, 0.0, 1.0]"));
        EXPECT_NEAR(station["heading_deg"].get<double>(), 0.0, 0.01);
        EXPECT_NEAR(station["position_m"][0].get<double>(), expected.x, 0.005);
    }
    ASSERT_FALSE(report["pairs"].empty());
    for (const nlohmann::json& pair : report["pairs"]) {
        for (const char* field : {"overlap", "rms_m", "inliers"})
            EXPECT_TRUE(pair[field].is_number()) << field;
        EXPECT_TRUE(pair["points"].is_number_integer());
        EXPECT_TRUE(pair["accepted"].is_boolean());
        EXPECT_EQ(pair["stations"].size(), 2u);
        // Only a pair that was not accepted has to carry a reason.
        if (!pair["accepted"].get<bool>()) {
            EXPECT_NE(pair["reason"].get<std::string>(), "");
        }
    }

    platform::RgbImage plan;
    ASSERT_EQ(platform::readPicture(folder.file("out/registration.png"), plan), 0);
    // One disc each for North, West and East; Cellar, being refused, gets none.
    EXPECT_EQ(stationDiscs(plan), 3);
}

TEST(QrlConvertRegister, ReferenceNeedsRegistration)
{
    // Exit status 2 and the message about --register are all that is checked; x.q4a is a name only
    // and is never written.
    const batch_test::RunResult run = batch_test::runManager({"--reference", "A", "-o", "/tmp/none", "x.q4a"}, QRL_CONVERT_PATH);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.errors.find("--reference needs --register"), std::string::npos) << run.errors;
}

} // namespace
