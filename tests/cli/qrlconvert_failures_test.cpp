// qrlconvert runs that cannot finish as asked: an output cut by a file size limit (RLIMIT_FSIZE
// with SIGXFSZ ignored, as a full disk fails) is reported in the JSON report with its codes and
// the system's reason; a run stopped by Ctrl-C or SIGTERM leaves no temporary file or folder and
// only complete outputs. Also the point count of E57 outputs in the report.
#include "batch/manager_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using batch_test::filesIn;
using batch_test::RunResult;
using batch_test::tree;
using batch_test::anyTemporaryLeft;

RunResult runConvert(const std::vector<std::string>& arguments) { return batch_test::runManager(arguments, QRL_CONVERT_PATH); }

// Also while the run writes: files come and go during the walk.
bool anyTemporaryBelow(const std::string& root)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().front() == '.')
            return true;
    return false;
}

// qrlconvert started in a process group of its own, as a shell starts a foreground job, with
// TMPDIR set and standard error into a file; the caller waits for it.
pid_t startConvert(const std::vector<std::string>& arguments, const std::string& tmpdir, const std::string& errorsPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> environment = {"TMPDIR=" + tmpdir};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string(*variable).rfind("TMPDIR=", 0) != 0)
            environment.push_back(*variable);
    std::vector<std::string> all = {QRL_CONVERT_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = batch_test::argumentVector(all);
    std::vector<char*> envp = batch_test::argumentVector(environment);
    pid_t child = -1;
    if (posix_spawn(&child, QRL_CONVERT_PATH, &actions, &attributes, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

nlohmann::json readReport(const std::string& path) { return nlohmann::json::parse(testing_support::readText(path)); }

struct QrlConvertFailures : ::testing::Test {
    // Three stations large enough that a run of them takes seconds.
    static void writeLargeStations(const std::string& folder)
    {
        fs::create_directories(folder);
        for (int i = 1; i <= 3; ++i) {
            q4sim::StationSettings station = batch_test::smallStation();
            station.name = "Station00" + std::to_string(i);
            station.scan.columns = 900;
            station.scan.pointsPerColumn = 500;
            station.scan.seed = static_cast<uint64_t>(i);
            ASSERT_EQ(q4sim::writeStationFile(station, (folder + "/s" + std::to_string(i) + ".q4a").c_str()), 0);
        }
    }

    static void SetUpTestSuite()
    {
        stations = new testing_support::TempDir;
        ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), station().c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete stations;
        stations = nullptr;
    }
    static std::string station() { return stations->file("s1.q4a"); }

    static testing_support::TempDir* stations;
    testing_support::TempDir out;
};
testing_support::TempDir* QrlConvertFailures::stations = nullptr;

TEST_F(QrlConvertFailures, WriteFailureOfEveryOutputKindIsReportedWithItsCodesAndReason)
{
    // The library's formats write the grid into a private folder first.
    const std::string gridRun = out.file("grid");
    ASSERT_EQ(runConvert({"-o", gridRun, "-f", "Q4S", "--pictures", "none", station()}).exitStatus, 0);
    const uint64_t gridSize = fs::file_size(gridRun + "/s1/Station001.q4s");

    struct Case {
        const char* format;
        const char* output;
        bool throughLibrary;
    };
    const Case cases[] = {
        {"Q4S", "Station001.q4s", false}, {"XYZI", "Station001.xyzi.txt", false}, {"LAS", "Station001.las", true},
        {"PTX", "Station001.ptx", true},  {"XYZRGB", "Station001.xyzrgb.xyz", true}, {"E57", "Station001.e57", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string reference = out.file(std::string("reference-") + c.format);
        ASSERT_EQ(runConvert({"-o", reference, "-f", c.format, "--pictures", "none", station()}).exitStatus, 0);
        const uint64_t outputSize = fs::file_size(reference + "/s1/" + c.output);
        uint64_t otherFiles = c.throughLibrary ? gridSize : 0;
        for (const std::string& name : filesIn(reference + "/s1"))
            if (name != c.output)
                otherFiles = std::max(otherFiles, fs::file_size(reference + "/s1/" + name));
        ASSERT_GT(outputSize, otherFiles + 2);
        const uint64_t limit = otherFiles + (outputSize - otherFiles) / 2;

        const std::string folder = out.file(std::string("limited-") + c.format);
        const std::string report = out.file(std::string("report-") + c.format + ".json");
        const RunResult run = batch_test::runManagerWithFileSizeLimit(
            {"-o", folder, "-f", c.format, "--pictures", "none", "--json", report, station()}, limit, QRL_CONVERT_PATH);
        EXPECT_EQ(run.exitStatus, 1) << run.errors;
        const std::string output = folder + "/s1/" + c.output;
        const std::string reason = "cannot write " + output + ": File too large";
        EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(anyTemporaryLeft(folder + "/s1"));

        const nlohmann::json json = readReport(report);
        ASSERT_EQ(json["inputs"].size(), 1u);
        const nlohmann::json& input = json["inputs"][0];
        EXPECT_EQ(input["status"], "failed");
        ASSERT_EQ(input["errors"].size(), 1u) << input["errors"].dump();
        const nlohmann::json& error = input["errors"][0];
        EXPECT_EQ(error["code"], "write");
        EXPECT_EQ(error["errno"], EFBIG);
        ASSERT_TRUE(error["result"].is_number_integer()) << error.dump();
        EXPECT_NE(error["result"].get<int64_t>(), 0);
        EXPECT_EQ(error["reason"], reason);
        for (const nlohmann::json& written : input["outputs"])
            EXPECT_NE(written["path"], output);
    }
}

TEST_F(QrlConvertFailures, E57AndLazOutputsAreReportedWithTheirPoints)
{
    const std::string report = out.file("report.json");
    ASSERT_EQ(runConvert({"-o", out.file("o"), "-f", "E57,LAS,LAZ", "--pictures", "none", "--json", report, station()}).exitStatus, 0);
    const nlohmann::json json = readReport(report);
    std::map<std::string, uint64_t> points;
    for (const nlohmann::json& output : json["inputs"][0]["outputs"])
        if (output["points"].is_number())
            points[fs::path(output["path"].get<std::string>()).extension().string()] = output["points"];
    // Each holds the station's valid points, LAS and LAZ by their header, E57 by its points' record count.
    ASSERT_EQ(points.count(".e57"), 1u);
    ASSERT_EQ(points.count(".laz"), 1u);
    ASSERT_EQ(points.count(".las"), 1u);
    EXPECT_GT(points[".las"], 0u);
    EXPECT_EQ(points[".e57"], points[".las"]);
    EXPECT_EQ(points[".laz"], points[".las"]);
}

TEST_F(QrlConvertFailures, InterruptedRunStopsItsWorkersAndLeavesNoTemporaryFile)
{
    const std::string stationsFolder = out.file("stations");
    writeLargeStations(stationsFolder);
    const std::vector<std::string> formats = {"-f", "LAS,PTX,XYZI", "-j", "2"};
    std::vector<std::string> referenceArguments = {"-o", out.file("reference")};
    referenceArguments.insert(referenceArguments.end(), formats.begin(), formats.end());
    referenceArguments.push_back(stationsFolder);
    ASSERT_EQ(runConvert(referenceArguments).exitStatus, 0);
    const auto reference = tree(out.file("reference"));

    struct Case {
        int signal;
        bool toGroup;  // as a terminal's Ctrl-C reaches the workers too; else the parent alone, as kill does
        int exitStatus;
        const char* line;
    };
    const Case cases[] = {
        {SIGINT, true, 130, "qrlconvert: stopped by SIGINT; the outputs finished before it are kept"},
        {SIGTERM, false, 143, "qrlconvert: stopped by SIGTERM; the outputs finished before it are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string folder = out.file("interrupted-" + std::to_string(c.signal));
        const std::string tmpdir = out.file("tmp-" + std::to_string(c.signal));
        fs::create_directories(tmpdir);
        std::vector<std::string> arguments = {"-o", folder};
        arguments.insert(arguments.end(), formats.begin(), formats.end());
        arguments.push_back(stationsFolder);
        const std::string errorsPath = out.file("stderr-" + std::to_string(c.signal));
        const pid_t child = startConvert(arguments, tmpdir, errorsPath);
        ASSERT_GT(child, 0);

        // Once an output is under way under its temporary name, the run is stopped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!anyTemporaryBelow(folder) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the run ended before it could be interrupted";
        ASSERT_EQ(kill(c.toGroup ? -child : child, c.signal), 0);
        ASSERT_EQ(waitpid(child, &status, 0), child);

        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
        EXPECT_EQ(testing_support::readText(errorsPath), std::string(c.line) + "\n");
        EXPECT_FALSE(anyTemporaryBelow(folder));
        EXPECT_TRUE(fs::is_empty(tmpdir)) << "a worker's temporary folder is left";
        // What is there is complete: the bytes of the uninterrupted run.
        const auto interrupted = tree(folder);
        EXPECT_LT(interrupted.size(), reference.size());
        for (const auto& [name, bytes] : interrupted) {
            ASSERT_EQ(reference.count(name), 1u) << name;
            EXPECT_TRUE(bytes == reference.at(name)) << name << " differs from the uninterrupted run";
        }
    }
}

} // namespace
