// qrlconvert's progress: one figure per input that never goes back whatever stages the driver
// runs, and a time left that does not swing with the stages.
#include "app/cli/input_progress.h"
#include "app/cli/progress_display.h"
#include "app/cli/station_worker.h"
#include "app/cli/worker_events.h"
#include "batch/manager_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The entries of a station archive as q4sim writes them, two pictures a camera.
const std::vector<std::string> kStationEntries = {
    "Station001.q4r", "Station001-U000000000.q4i", "Station001-U180000000.q4i", "Station001-D000000000.q4i",
    "Station001-D180000000.q4i", "U_Q410PS300000.cal", "D_Q410PS300000.cal", "Station001.q4m", "Station001.txt"};

struct Report {
    int position;
    std::string label;
};

// What the driver shows converting that station to LAS, PTX and XYZI: each stage on its own bar.
std::vector<Report> driverReports()
{
    std::vector<Report> reports = {{0, ""}, {0, "Station001.q4r"}, {0, ""}};
    for (int position = 0; position <= 100; position += 5)
        reports.push_back({position, "Station001.q4r"});
    for (const std::string& picture : {kStationEntries[1], kStationEntries[2], kStationEntries[3], kStationEntries[4]})
        reports.insert(reports.end(), {{0, ""}, {0, picture}, {10, picture}, {99, picture}});
    for (const std::string& calibration : {kStationEntries[5], kStationEntries[6]})
        reports.insert(reports.end(), {{0, ""}, {0, calibration}, {99, calibration}});
    reports.insert(reports.end(), {{0, "Cloud to LAS..."},
                                   {30, "Reading cloud data information..."},
                                   {40, "Reading cloud data information..."},
                                   {40, "Reading pictures..."},
                                   {60, "Reading pictures..."},
                                   {60, "Applying color to cloud..."},
                                   {80, "Applying color to cloud..."},
                                   {80, "Saving cloud data to LAS..."},
                                   {100, "Saving cloud data to LAS..."},
                                   {80, "Saving cloud data to PTX..."},
                                   {95, "Saving cloud data to PTX..."},
                                   {100, "Saving cloud data to PTX..."}});
    // The list read from the scan keeps the last label.
    for (int position = 0; position <= 100; position += 10)
        reports.push_back({position, "Saving cloud data to PTX..."});
    // Then the archive's other entries in their order, the pictures taken from the export's.
    for (size_t entry = 1; entry < kStationEntries.size(); ++entry)
        reports.insert(reports.end(), {{0, ""}, {0, kStationEntries[entry]}, {99, kStationEntries[entry]}});
    return reports;
}

TEST(InputProgress, OneFigureGoesForwardThroughEveryStageAndEndsFull)
{
    const std::vector<CloudFormat> formats = {CloudFormat::LAS, CloudFormat::PTX, CloudFormat::XYZI};
    InputProgress progress(planStages(kStationEntries, formats, true));
    int previous = 0;
    int afterScan = -1, beforeWrites = -1, afterPtx = -1;
    for (const Report& report : driverReports()) {
        const int figure = progress.update(report.position, report.label);
        ASSERT_GE(figure, previous) << report.position << " " << report.label;
        previous = figure;
        if (report.label == "Station001-U000000000.q4i" && afterScan < 0)
            afterScan = figure;
        if (report.label == "Saving cloud data to LAS..." && beforeWrites < 0)
            beforeWrites = figure;
        if (report.label == "Saving cloud data to PTX..." && report.position == 0)
            afterPtx = figure;
    }
    EXPECT_GE(previous, 99);
    // Each stage takes its share, not the whole bar: the scan read about two fifths of this
    // input, the PTX written about a quarter.
    EXPECT_GT(afterScan, 30);
    EXPECT_LT(afterScan, 50);
    EXPECT_GT(afterPtx - beforeWrites, 20);
    EXPECT_LT(afterPtx - beforeWrites, 40);
}

TEST(InputProgress, TextListsFromTheScanAloneEachTakeTheirTurn)
{
    // Without the library every list reads the scan again under the scan's name.
    InputProgress progress(planStages({"Station001.q4r"}, {CloudFormat::XYZ, CloudFormat::XYZI, CloudFormat::Q4S}, false));
    std::vector<int> figures;
    for (int list = 0; list < 3; ++list)
        for (int position = 0; position <= 100; position += 50)
            figures.push_back(progress.update(position, "Station001.q4r"));
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end()));
    // The two lists weigh a quarter of the grid each: the grid starts a third of the way in.
    EXPECT_EQ(figures[5], 33);
    EXPECT_EQ(figures.back(), 100);
}

TEST(InputProgress, AStageOutsideThePlanLeavesTheFigure)
{
    InputProgress progress(planStages({"Station001.q4r"}, {CloudFormat::Q4S}, false));
    EXPECT_EQ(progress.update(50, "Station001.q4r"), 50);
    EXPECT_EQ(progress.update(0, "Station001-U000000000.q4i"), 50);
    EXPECT_EQ(progress.update(99, "Station001-U000000000.q4i"), 50);
    EXPECT_EQ(progress.update(10, "Station001.q4r"), 50);
}

TEST(TimeLeftEstimate, AStageFasterThanItsShareMovesTheTimeLeftOverSecondsNotAtOnce)
{
    // A run of 100 s whose share jumps by a tenth at 50 s (a stage done faster than its weight
    // said): the plain estimate, elapsed / share - elapsed, drops by 18 s from one second to the
    // next. Redrawn five times a second, the time left moves a few seconds, then settles on it.
    for (const double redraw : {0.2, 1.0}) {
        TimeLeftEstimate estimate;
        const auto share = [](double t) { return t < 50 ? t / 100 : 0.6 + (t - 50) * 0.4 / 50; };
        std::optional<double> before, after, settled;
        for (double t = redraw; t <= 100.0 + 1e-9; t += redraw) {
            const std::optional<double> left = estimate.update(t, share(t));
            if (std::abs(t - 49) < 1e-6)
                before = left;
            if (std::abs(t - 50) < 1e-6)
                after = left;
            if (std::abs(t - 80) < 1e-6)
                settled = left;
        }
        ASSERT_TRUE(before && after && settled) << redraw;
        const double plainBefore = 49 / share(49) - 49, plainAfter = 50 / share(50) - 50;
        EXPECT_GT(plainBefore - plainAfter, 15.0);
        EXPECT_LT(*before - *after, 5.0) << redraw;
        EXPECT_NEAR(*before, 51.0, 0.5) << redraw;
        EXPECT_NEAR(*settled, 80 / share(80) - 80, 2.0) << redraw;
    }
}

TEST(TimeLeftEstimate, SaysNothingBeforeTheRunHasShownItsPace)
{
    TimeLeftEstimate estimate;
    EXPECT_FALSE(estimate.update(3, 0.0).has_value());
    EXPECT_FALSE(estimate.update(3, 0.01).has_value());
    EXPECT_NEAR(*estimate.update(10, 0.5), 10.0, 1e-9);
}

// A station converted by the worker as qrlconvert runs it, to the library's formats and a list
// from the scan: every progress event it sends is at least the one before.
TEST(StationWorker, ProgressEventsNeverGoBack)
{
    testing_support::TempDir work;
    const std::string archive = work.file("station.q4a");
    ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), archive.c_str()), 0);
    CliOptions options;
    options.formats = {CloudFormat::LAS, CloudFormat::PTX, CloudFormat::XYZI};
    const std::string eventsPath = work.file("events");
    const int fd = ::open(eventsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    convertStation({archive, work.file("out"), {}}, options, fd);
    ::close(fd);

    std::ifstream events(eventsPath);
    std::string line;
    std::vector<int> positions;
    while (std::getline(events, line))
        if (const auto event = decodeWorkerEvent(line); event && event->kind == kEventProgress)
            positions.push_back(std::stoi(event->fields.at(0)));
    ASSERT_GT(positions.size(), 10u);
    for (size_t i = 1; i < positions.size(); ++i)
        ASSERT_GE(positions[i], positions[i - 1]) << "event " << i;
    EXPECT_GE(positions.back(), 95);
}

} // namespace
