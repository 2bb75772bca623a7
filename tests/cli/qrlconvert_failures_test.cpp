// qrlconvert runs that cannot finish as asked: an output cut by a file size limit (RLIMIT_FSIZE
// with SIGXFSZ ignored, as a full disk fails) is reported in the JSON report with its codes and
// the system's reason, and E57 outputs are reported with their point count.
#include "batch/manager_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using batch_test::filesIn;
using batch_test::RunResult;
using batch_test::anyTemporaryLeft;

RunResult runConvert(const std::vector<std::string>& arguments) { return batch_test::runManager(arguments, QRL_CONVERT_PATH); }

nlohmann::json readReport(const std::string& path) { return nlohmann::json::parse(testing_support::readText(path)); }

struct QrlConvertFailures : ::testing::Test {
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
        {"Q4S", "Station001.q4s", false}, {"XYZI", "Station001.txt", false}, {"LAS", "Station001.las", true},
        {"PTX", "Station001.ptx", true},  {"XYZRGB", "Station001.xyz", true}, {"E57", "Station001.e57", true},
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

TEST_F(QrlConvertFailures, E57OutputsAreReportedWithTheirPoints)
{
    const std::string report = out.file("report.json");
    ASSERT_EQ(runConvert({"-o", out.file("o"), "-f", "E57,LAS", "--pictures", "none", "--json", report, station()}).exitStatus, 0);
    const nlohmann::json json = readReport(report);
    std::map<std::string, uint64_t> points;
    for (const nlohmann::json& output : json["inputs"][0]["outputs"])
        if (output["points"].is_number())
            points[fs::path(output["path"].get<std::string>()).extension().string()] = output["points"];
    // Both hold the station's valid points, LAS by its header, E57 by its points' record count.
    ASSERT_EQ(points.count(".e57"), 1u);
    ASSERT_EQ(points.count(".las"), 1u);
    EXPECT_GT(points[".las"], 0u);
    EXPECT_EQ(points[".e57"], points[".las"]);
}

} // namespace
