// qrlconvert run as a user runs it on folders of q4sim stations: several formats in one run
// equal to separate runs byte for byte, -j 2 equal to -j 1, a damaged archive among good ones,
// usage errors, the JSON report, --help, --version, --list-inputs and --dry-run.
#include "app/cli/worker_events.h"
#include "batch/manager_run.h"
#include "cli/campaign_points.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using batch_test::RunResult;
using batch_test::tree;

RunResult runConvert(const std::vector<std::string>& arguments) { return batch_test::runManager(arguments, QRL_CONVERT_PATH); }

// qrlconvert with its standard output in a file, through the shell as the recipes run it.
RunResult runConvertInto(const std::vector<std::string>& arguments, const std::string& outputFile)
{
    auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    std::string command = quoted(QRL_CONVERT_PATH);
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    return batch_test::runManager({"-c", command + " > " + quoted(outputFile)}, "/bin/sh");
}

std::set<std::string> names(const std::map<std::string, std::string>& files)
{
    std::set<std::string> result;
    for (const auto& [name, bytes] : files)
        result.insert(name);
    return result;
}

struct QrlConvert : ::testing::Test {
    static void SetUpTestSuite()
    {
        stations = new testing_support::TempDir;
        fs::create_directories(stations->file("campaign/day2"));
        for (int i = 1; i <= 3; ++i) {
            q4sim::StationSettings station = batch_test::smallStation();
            station.name = "Station00" + std::to_string(i);
            station.scan.seed = static_cast<uint64_t>(i);
            station.scan.gps = {true, 46.5 + i * 0.001, 6.6, 372};
            const std::string folder = i == 3 ? "campaign/day2/" : "campaign/";
            ASSERT_EQ(q4sim::writeStationFile(station, stations->file(folder + "s" + std::to_string(i) + ".q4a").c_str()), 0);
        }
    }
    static void TearDownTestSuite()
    {
        delete stations;
        stations = nullptr;
    }
    static std::string campaign() { return stations->file("campaign"); }

    static testing_support::TempDir* stations;
    testing_support::TempDir out;
};
testing_support::TempDir* QrlConvert::stations = nullptr;

TEST_F(QrlConvert, SeveralFormatsInOneRunEqualSeparateRunsAndJobCountsAgree)
{
    const RunResult together = runConvert({"-r", "-o", out.file("together"), "-f", "LAS,PTX,XYZI,Q4S,XYZRGB", "-j", "2", campaign()});
    ASSERT_EQ(together.exitStatus, 0) << together.errors;
    EXPECT_EQ(together.errors, "");
    const auto all = tree(out.file("together"));
    for (const char* file : {"s1/Station001.las", "s1/Station001.ptx", "s1/Station001.xyzi.txt", "s1/Station001.q4s",
                             "s1/Station001.xyzrgb.xyz", "s1/GPSCoords.csv", "s2/Station002.las", "s3/Station003.las",
                             "s3/Station003-U000000000.jpeg", "s3/U_Q410PS300000.cal"})
        EXPECT_EQ(all.count(file), 1u) << file;

    // One format per run, one station at a time: the same bytes.
    const std::map<std::string, std::string> formatFile = {
        {"LAS", ".las"}, {"PTX", ".ptx"}, {"XYZI", ".xyzi.txt"}, {"Q4S", ".q4s"}, {"XYZRGB", ".xyzrgb.xyz"}};
    for (const auto& [format, extension] : formatFile) {
        const std::string folder = out.file("alone-" + format);
        const RunResult alone = runConvert({"-r", "-o", folder, "-f", format, "-j", "1", campaign()});
        ASSERT_EQ(alone.exitStatus, 0) << format << alone.errors;
        const auto separate = tree(folder);
        for (const char* station : {"s1/Station001", "s2/Station002", "s3/Station003"}) {
            const std::string name = station + extension;
            ASSERT_EQ(separate.count(name), 1u) << name;
            EXPECT_TRUE(all.at(name) == separate.at(name)) << name << " differs from the run of " << format << " alone";
        }
    }

    // -j 1 writes the same files with the same bytes as -j 2.
    const RunResult serial = runConvert({"-r", "-o", out.file("serial"), "-f", "LAS,PTX,XYZI,Q4S,XYZRGB", "-j", "1", campaign()});
    ASSERT_EQ(serial.exitStatus, 0) << serial.errors;
    const auto serialTree = tree(out.file("serial"));
    EXPECT_EQ(names(serialTree), names(all));
    EXPECT_TRUE(serialTree == all);
}

// Where workers cannot be forked (Windows), the pool starts qrlconvert again as the worker of one
// station; run that way by hand, with standard error as its report pipe, it writes the station's
// outputs as the pool does and reports every one with its size.
TEST_F(QrlConvert, WorkerStartedAsAProgramWritesAndReportsThePoolsOutputs)
{
    const std::string station = stations->file("campaign/s1.q4a");
    const RunResult pool = runConvert({"-o", out.file("pool"), "-f", "LAS,XYZI", "-j", "1", station});
    ASSERT_EQ(pool.exitStatus, 0) << pool.errors;
    const RunResult worker = runConvert({"--station-worker", "2", station, out.file("worker/s1"), "", "", "-o",
                                         out.file("worker"), "-f", "LAS,XYZI", station});
    ASSERT_EQ(worker.exitStatus, 0) << worker.errors;

    // The same files with the same bytes, but the GPS coordinates file: the parent writes it.
    const auto written = tree(out.file("worker"));
    auto pooled = tree(out.file("pool"));
    EXPECT_EQ(pooled.erase("s1/GPSCoords.csv"), 1u);
    EXPECT_EQ(names(written), names(pooled));
    EXPECT_TRUE(written == pooled);

    std::map<std::string, std::string> reportedSizes;
    for (const std::string& line : worker.errorLines()) {
        const std::optional<WorkerEvent> event = decodeWorkerEvent(line);
        ASSERT_TRUE(event.has_value()) << line;
        if (event->kind == kEventOutput && event->fields.size() >= 2)
            reportedSizes["s1/" + fs::path(event->fields[0]).filename().string()] = event->fields[1];
    }
    EXPECT_EQ(reportedSizes.count("s1/Station001.las"), 1u) << worker.errors;
    EXPECT_EQ(reportedSizes.count("s1/Station001.xyzi.txt"), 1u) << worker.errors;
    for (const auto& [name, size] : reportedSizes)
        EXPECT_TRUE(written.count(name) == 1 && size == std::to_string(written.at(name).size())) << name;

    // A worker whose arguments name no job is a usage error and converts nothing.
    EXPECT_EQ(runConvert({"--station-worker", "2", station}).exitStatus, 2);

    // A registered station's pose, the job's fourth field, puts its points in the campaign frame:
    // a quarter turn about the vertical and a move.
    const RunResult placed = runConvert({"--station-worker", "2", station, out.file("placed/s1"), "",
                                         "0,-1,0,10,1,0,0,20,0,0,1,0.5,0,0,0,1", "-o", out.file("placed"), "-f", "LAS",
                                         station});
    ASSERT_EQ(placed.exitStatus, 0) << placed.errors;
    const std::vector<Eigen::Vector3d> own = campaign_points::readLas(out.file("pool/s1/Station001.las")).points;
    const std::vector<Eigen::Vector3d> moved = campaign_points::readLas(out.file("placed/s1/Station001.las")).points;
    ASSERT_EQ(moved.size(), own.size());
    ASSERT_FALSE(own.empty());
    for (size_t i = 0; i < own.size(); ++i)
        ASSERT_LT((moved[i] - Eigen::Vector3d(10 - own[i].y(), 20 + own[i].x(), 0.5 + own[i].z())).norm(), 3e-5) << i;
    for (const char* pose : {"1,0,0", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,5", "a,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"})
        EXPECT_EQ(runConvert({"--station-worker", "2", station, out.file("bad/s1"), "", pose, "-o", out.file("bad"), station})
                      .exitStatus,
                  2)
            << pose;
}

TEST_F(QrlConvert, DamagedArchiveAmongGoodOnesFailsAloneAndIsReported)
{
    testing_support::TempDir inputs;
    fs::copy_file(stations->file("campaign/s1.q4a"), inputs.file("good1.q4a"));
    fs::copy_file(stations->file("campaign/s2.q4a"), inputs.file("good2.q4a"));
    // The start of a real archive, cut short: the table cannot be read.
    const std::string good = testing_support::readText(stations->file("campaign/s1.q4a"));
    testing_support::writeText(inputs.file("damaged.q4a"), good.substr(0, 40));

    const std::string report = out.file("report.json");
    const RunResult run = runConvert({"-o", out.file("o"), "-f", "Q4S", "--json", report, inputs.path()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("damaged.q4a"), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::exists(out.file("o/good1/Station001.q4s")));
    EXPECT_TRUE(fs::exists(out.file("o/good2/Station002.q4s")));

    const nlohmann::json json = nlohmann::json::parse(testing_support::readText(report));
    EXPECT_EQ(json["converted"], 2);
    EXPECT_EQ(json["failed"], 1);
    ASSERT_EQ(json["inputs"].size(), 3u);
    std::map<std::string, nlohmann::json> byInput;
    for (const nlohmann::json& input : json["inputs"])
        byInput[fs::path(input["input"].get<std::string>()).filename().string()] = input;
    const nlohmann::json& damaged = byInput.at("damaged.q4a");
    EXPECT_EQ(damaged["status"], "failed");
    ASSERT_FALSE(damaged["errors"].empty());
    EXPECT_EQ(damaged["errors"][0]["code"], "conversion");
    EXPECT_NE(damaged["errors"][0]["reason"].get<std::string>().find("not a readable archive"), std::string::npos);
    EXPECT_TRUE(damaged["outputs"].empty());

    // Every output listed with its real size; the grid with its points.
    const nlohmann::json& good1 = byInput.at("good1.q4a");
    EXPECT_EQ(good1["status"], "converted");
    EXPECT_TRUE(good1["errors"].empty());
    EXPECT_GE(good1["seconds"].get<double>(), 0.0);
    bool gridSeen = false;
    for (const nlohmann::json& output : good1["outputs"]) {
        const std::string path = output["path"];
        EXPECT_EQ(output["bytes"].get<uint64_t>(), fs::file_size(path)) << path;
        if (path.ends_with(".q4s")) {
            gridSeen = true;
            EXPECT_EQ(output["points"].get<uint64_t>(), 180u * 90u);
        }
    }
    EXPECT_TRUE(gridSeen);
    EXPECT_EQ(good1["outputs"].size(), tree(out.file("o/good1")).size());
}

TEST_F(QrlConvert, UsageErrorsConvertNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-o", out.file("x")},
        {campaign()},
        {"-o", out.file("x"), "-f", "LAS,TXT", campaign()},
        {"-o", out.file("x"), "-j", "0", campaign()},
        {"-o", out.file("x"), "-j", "two", campaign()},
        {"-o", out.file("x"), "--layout", "deep", campaign()},
        {"-o", out.file("x"), "--pictures", "gif", campaign()},
        {"-o", out.file("x"), "--overwrite", "--keep-existing", campaign()},
        {"-o", out.file("x"), "--frobnicate", campaign()},
        {"-o", out.file("x"), "-f"},
        {"-o", out.file("x"), out.file("no-such-folder")},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const RunResult run = runConvert(arguments);
        EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(arguments) << run.errors;
        EXPECT_FALSE(run.errors.empty()) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(fs::exists(out.file("x"))) << ::testing::PrintToString(arguments);
    }
}

TEST_F(QrlConvert, HelpVersionListAndDryRunWriteNothing)
{
    for (const char* argument : {"--help", "-h", "--version"}) {
        const RunResult run = runConvert({argument});
        EXPECT_EQ(run.exitStatus, 0) << argument;
        EXPECT_EQ(run.errors, "") << argument;
    }
    const std::string listing = out.file("list.txt");
    // The listing goes to standard output; the shell sends it to a file as the recipes do.
    const RunResult listed = batch_test::runManager(
        {"-c", std::string(QRL_CONVERT_PATH) + " --list-inputs -r " + campaign() + " > " + listing}, "/bin/sh");
    EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(testing_support::readText(listing), campaign() + "/s1.q4a\n" + campaign() + "/s2.q4a\n" + campaign() +
                                                        "/day2/s3.q4a\n");
    // Without -r the subfolder is not searched.
    const RunResult shallow = batch_test::runManager(
        {"-c", std::string(QRL_CONVERT_PATH) + " --list-inputs " + campaign() + " > " + listing}, "/bin/sh");
    EXPECT_EQ(shallow.exitStatus, 0);
    EXPECT_EQ(testing_support::readText(listing), campaign() + "/s1.q4a\n" + campaign() + "/s2.q4a\n");

    const std::string planned = out.file("planned.txt");
    const RunResult dry = batch_test::runManager(
        {"-c", std::string(QRL_CONVERT_PATH) + " -n -o " + out.file("o") + " -f LAS,Q4S --pictures none " +
                   campaign() + "/s1.q4a > " + planned},
        "/bin/sh");
    EXPECT_EQ(dry.exitStatus, 0) << dry.errors;
    const std::string text = testing_support::readText(planned);
    EXPECT_NE(text.find(out.file("o") + "/s1/Station001.las\n"), std::string::npos) << text;
    EXPECT_NE(text.find(out.file("o") + "/s1/Station001.q4s\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(".jpeg"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out.file("o")));
}

// The dry run's plan, as JSON on standard output, names exactly the files the run then writes:
// every text list under a name of its own beside the archive's "<station>.txt", and the GPS
// coordinates file where the stations' positions put it.
TEST_F(QrlConvert, DryRunPlansExactlyWhatTheRunWrites)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool gpsFile;
    };
    const std::vector<Case> cases = {
        {"per-station", {}, true},
        {"flat", {"--layout", "flat"}, true},
        {"no-gps", {"--no-gps"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = out.file(c.name);
        std::vector<std::string> arguments = {"-o", folder, "-f", "XYZ,XYZI,XYZRGB,XYZIRGB,LAS,Q4S"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {campaign() + "/s1.q4a", campaign() + "/s2.q4a"});

        std::vector<std::string> dryArguments = {"-n", "--json", "-"};
        dryArguments.insert(dryArguments.end(), arguments.begin(), arguments.end());
        const std::string planFile = out.file(std::string(c.name) + ".json");
        const RunResult dry = runConvertInto(dryArguments, planFile);
        ASSERT_EQ(dry.exitStatus, 0) << dry.errors;
        ASSERT_FALSE(fs::exists(folder));
        const nlohmann::json plan = nlohmann::json::parse(testing_support::readText(planFile));
        EXPECT_EQ(plan.at("dry_run"), true);
        std::set<std::string> planned;
        for (const nlohmann::json& output : plan.at("outputs"))
            planned.insert(fs::relative(output.at("path").get<std::string>(), folder).string());
        for (const nlohmann::json& input : plan.at("inputs"))
            for (const nlohmann::json& output : input.at("outputs"))
                EXPECT_TRUE(planned.insert(fs::relative(output.at("path").get<std::string>(), folder).string()).second)
                    << output;

        const RunResult run = runConvert(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(planned, names(tree(folder)));

        const std::string station = c.options.empty() || c.options[0] != "--layout" ? "s1/Station001" : "Station001";
        for (const char* extension : {".xyz.txt", ".xyzi.txt", ".xyzrgb.xyz", ".xyzirgb.xyz", ".txt"})
            EXPECT_EQ(planned.count(station + extension), 1u) << station + extension;
        const std::string gpsFile = station.substr(0, station.size() - std::string("Station001").size()) + "GPSCoords.csv";
        EXPECT_EQ(planned.count(gpsFile), c.gpsFile ? 1u : 0u);
        // The stations' own files never need a number (two stations' calibration files do in a flat run).
        for (const std::string& name : planned) {
            if (name.find("Station00") != std::string::npos) {
                EXPECT_EQ(name.find(" ("), std::string::npos) << name;
            }
        }
    }
}

TEST_F(QrlConvert, FlatLayoutKeepExistingAndPictureChoice)
{
    const std::string folder = out.file("flat");
    const RunResult first = runConvert({"--layout", "flat", "--pictures", "png", "--no-gps", "-o", folder, "-f", "Q4S",
                                        campaign() + "/s1.q4a", campaign() + "/s2.q4a"});
    ASSERT_EQ(first.exitStatus, 0) << first.errors;
    const auto files = tree(folder);
    EXPECT_EQ(files.count("Station001.q4s") + files.count("Station002.q4s"), 2u);
    EXPECT_EQ(files.count("Station001-U000000000.png"), 1u);
    EXPECT_EQ(files.count("GPSCoords.csv"), 0u);

    // An existing output is left as it is and reported as kept.
    testing_support::writeText(folder + "/Station001.q4s", "mine");
    const std::string report = out.file("keep.json");
    const RunResult again = runConvert({"--layout", "flat", "--keep-existing", "--json", report, "-o", folder, "-f",
                                        "Q4S", campaign() + "/s1.q4a"});
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(testing_support::readText(folder + "/Station001.q4s"), "mine");
    const nlohmann::json json = nlohmann::json::parse(testing_support::readText(report));
    bool keptGrid = false;
    for (const nlohmann::json& kept : json["inputs"][0]["kept"])
        keptGrid = keptGrid || kept.get<std::string>().ends_with("/Station001.q4s");
    EXPECT_TRUE(keptGrid);

    // A format added later to the same folder is written even though the grid is kept.
    const RunResult added = runConvert({"--layout", "flat", "--keep-existing", "-o", folder, "-f", "Q4S,LAS",
                                        campaign() + "/s1.q4a"});
    EXPECT_EQ(added.exitStatus, 0) << added.errors;
    EXPECT_EQ(testing_support::readText(folder + "/Station001.q4s"), "mine");
    EXPECT_TRUE(fs::exists(folder + "/Station001.las"));
}

} // namespace
