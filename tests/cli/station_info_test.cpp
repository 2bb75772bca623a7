// qrlconvert --info prints the facts the window's station tab shows for the same archive, as
// text and as JSON, converts nothing, and names the inputs it cannot read.
#include "app/driver/batch_host.h"
#include "app/driver/progress_state.h"
#include "app/driver/station_view.h"
#include "batch/manager_run.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs qrlconvert through the shell so that its standard output lands in a file.
batch_test::RunResult runConvertTo(const std::string& arguments, const std::string& output)
{
    // The whole command line is one argument to sh -c. The redirection sends qrlconvert's standard
    // output into the file, while its standard error still comes back in run.errors.
    return batch_test::runManager({"-c", std::string(QRL_CONVERT_PATH) + " " + arguments + " > " + output}, "/bin/sh");
}

// Writes a small tilted station with GPS, then builds the same StationView the window builds. Its
// facts become the expected values, so the tests compare qrlconvert's output with the window's
// rather than with fixed numbers.
struct StationInfo : ::testing::Test {
    void SetUp() override
    {
        q4sim::StationSettings station = batch_test::smallStation();
        station.name = "Hall07";
        station.scan.gps = {true, 46.5197, 6.6323, 372.5};
        station.scan.pose.tilted = true;
        // The pose takes radians: 0.4 and -0.25 degrees times acos(-1) / 180.
        station.scan.pose.aboutX = 0.4 * std::acos(-1.0) / 180;
        station.scan.pose.aboutY = -0.25 * std::acos(-1.0) / 180;
        archive = work.file("hall.q4a");
        ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);

        // What the window's station tab shows for it.
        ConverterState state;
        BatchHost host(stderr, false);
        ProgressState progress(state, host);
        StationView view;
        // A failing ASSERT here ends SetUp, and gtest then skips the test body, so no test runs
        // against empty facts.
        ASSERT_EQ(buildStationView(testing_support::twoWorkers(), archive, progress, qrlNuboAllocIntf, view), kStationViewOk);
        window = view.facts;
    }

    testing_support::TempDir work;
    std::string archive;
    StationFacts window;
};

TEST_F(StationInfo, TextHasTheStationTabsLinesAndNothingIsWritten)
{
    const std::string printed = work.file("info.txt");
    const batch_test::RunResult run = runConvertTo("--info " + archive, printed);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string text = testing_support::readText(printed);
    // rfind from position 0 finds the archive path only at the very start, so the text must begin
    // with the path and a newline.
    EXPECT_EQ(text.rfind(archive + "\n", 0), 0u) << text;
    // Each label and value the station tab lists must appear as an indented "  label: value" line,
    // so both show the same wording.
    for (const auto& [label, value] : stationFactLines(window))
        EXPECT_NE(text.find("  " + label + ": " + value + "\n"), std::string::npos) << label << " " << value << "\n"
                                                                                     << text;
    EXPECT_NE(text.find("  Station: Hall07\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Cameras: U, D\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Pictures: 4\n"), std::string::npos) << text;
    // Only the archive and the redirected output exist, so --info wrote no file of its own.
    EXPECT_EQ(batch_test::filesIn(work.path()), (std::set<std::string>{"hall.q4a", "info.txt"}));
}

TEST_F(StationInfo, JsonCarriesTheFactsAsNumbersAndAnUnreadableInputItsReason)
{
    const std::string notes = work.file("notes.txt");
    testing_support::writeText(notes, "not a station\n");
    const std::string damaged = work.file("damaged.q4a");
    // The first 40 bytes of a real archive give a truncated file, expected to fail differently
    // from notes.txt, which is no archive at all.
    testing_support::writeText(damaged, testing_support::readText(archive).substr(0, 40));

    const std::string printed = work.file("info.json");
    // The JSON goes to standard output here, which the shell redirects into info.json.
    const batch_test::RunResult run = runConvertTo("--info --json - " + archive + " " + notes + " " + damaged, printed);
    // Two of the three inputs fail, so the status is 1, yet all three still get an entry below.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("notes.txt: not a station archive"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("damaged.q4a: not a readable station archive"), std::string::npos) << run.errors;

    const nlohmann::json json = nlohmann::json::parse(testing_support::readText(printed));
    ASSERT_EQ(json["stations"].size(), 3u);
    const nlohmann::json& hall = json["stations"][0];
    EXPECT_EQ(hall["input"], archive);
    EXPECT_TRUE(hall["error"].is_null());
    EXPECT_EQ(hall["station"], "Hall07");
    EXPECT_EQ(hall["serial"], window.scan.serialNumber);
    EXPECT_EQ(hall["scanMode"], window.scan.scanMode);
    EXPECT_EQ(hall["columns"], window.scan.columns);
    EXPECT_EQ(hall["rows"], window.scan.rows);
    EXPECT_EQ(hall["validPoints"], window.scan.validPoints);
    EXPECT_GT(hall["validPoints"].get<int64_t>(), 0);
    double aboutX = 0, aboutY = 0;
    ASSERT_TRUE(tiltAngles(window.scan, aboutX, aboutY));
    // Compared exactly, since the JSON must carry the same doubles that tiltAngles gives. The abs
    // checks that follow leave the sign convention open.
    EXPECT_EQ(hall["tilt"]["aboutXDegrees"].get<double>(), aboutX);
    EXPECT_EQ(hall["tilt"]["aboutYDegrees"].get<double>(), aboutY);
    EXPECT_NEAR(std::abs(aboutX), 0.4, 0.01);
    EXPECT_NEAR(std::abs(aboutY), 0.25, 0.01);
    EXPECT_NEAR(hall["gps"]["latitude"].get<double>(), 46.5197, 1e-6);
    EXPECT_NEAR(hall["gps"]["longitude"].get<double>(), 6.6323, 1e-6);
    EXPECT_NEAR(hall["gps"]["altitude"].get<double>(), 372.5, 1e-3);
    EXPECT_EQ(hall["date"], "2026-01-01T00:00:00Z");
    EXPECT_EQ(hall["cameras"], nlohmann::json::array({"U", "D"}));
    EXPECT_EQ(hall["pictures"], 4);
    // The notes file and the damaged archive each carry a non-empty error and no station facts.
    for (size_t i : {1u, 2u}) {
        EXPECT_FALSE(json["stations"][i]["error"].get<std::string>().empty());
        EXPECT_FALSE(json["stations"][i].contains("station"));
    }
}

} // namespace
