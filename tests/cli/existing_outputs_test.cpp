// Earlier outputs are never lost: a replaced output is kept under a backup name that replaces
// nothing, in both programs, and two archives holding stations of one name in a flat layout
// write side by side.
#include "batch/manager_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using batch_test::RunResult;
using batch_test::tree;

RunResult runConvert(const std::vector<std::string>& arguments)
{
    return batch_test::runManager(arguments, QRL_CONVERT_PATH);
}

// True when some file of the folder holds exactly bytes.
bool someFileHolds(const std::map<std::string, std::string>& files, const std::string& bytes)
{
    for (const auto& [name, content] : files)
        if (content == bytes)
            return true;
    return false;
}

struct ExistingOutputs : ::testing::Test {
    void SetUp() override
    {
        for (int i = 1; i <= 2; ++i) {
            q4sim::StationSettings station = batch_test::smallStation();
            station.scan.pointsPerColumn = 88 + 2 * i;
            ASSERT_EQ(q4sim::writeStationFile(station, archive(i).c_str()), 0);
        }
    }
    std::string archive(int i) const { return stations.file("site" + std::to_string(i) + ".q4a"); }

    testing_support::TempDir stations;
    testing_support::TempDir out;
};

TEST_F(ExistingOutputs, EveryEarlierOutputSurvivesASecondRun)
{
    struct Run {
        const char* program;
        std::vector<std::vector<std::string>> arguments;  // one run or several into one folder
        std::vector<std::string> outputs;
    };
    const std::string folder = out.path();
    const Run runs[] = {
        {"qrlconvert",
         {{"-q", "--layout", "flat", "-o", folder, "-f", "LAS,PTX,XYZRGB", archive(1)}},
         {"Station001.las", "Station001.ptx", "Station001.xyzrgb.xyz"}},
        {"QrlManager",
         {{archive(1), folder, "LAS"}, {archive(1), folder, "PTX"}, {archive(1), folder, "E57"}},
         {"Station001.las", "Station001.ptx", "Station001.e57"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.program);
        std::filesystem::remove_all(folder);
        const std::string program = std::string(run.program) == "qrlconvert" ? QRL_CONVERT_PATH : QRL_MANAGER_PATH;
        for (int pass = 1; pass <= 3; ++pass) {
            // Each pass's outputs are marked, so that any of them lost is seen.
            for (const std::string& name : run.outputs)
                if (std::filesystem::exists(out.file(name)))
                    testing_support::writeText(out.file(name), name + " of pass " + std::to_string(pass - 1));
            for (const std::vector<std::string>& arguments : run.arguments) {
                const RunResult result = batch_test::runManager(arguments, program);
                ASSERT_EQ(result.exitStatus, 0) << result.errors;
            }
        }
        const auto files = tree(folder);
        for (const std::string& name : run.outputs)
            for (int pass = 1; pass <= 2; ++pass)
                EXPECT_TRUE(someFileHolds(files, name + " of pass " + std::to_string(pass))) << name << " " << pass;
        EXPECT_TRUE(files.count("Station001.bak"));
        EXPECT_FALSE(batch_test::anyTemporaryLeft(folder));
    }
}

TEST_F(ExistingOutputs, FlatLayoutGivesAStationOfTheSameNameADistinctName)
{
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const std::string folder = out.file(std::string("flat-") + jobs);
        const RunResult run =
            runConvert({"-q", "-j", jobs, "--layout", "flat", "-o", folder, "-f", "Q4S,LAS", archive(1), archive(2)});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        const auto files = tree(folder);
        for (const char* name : {"Station001.q4s", "Station001 (2).q4s", "Station001.las", "Station001 (2).las",
                                 "Station001.q4m", "Station001 (2).q4m"})
            EXPECT_EQ(files.count(name), 1u) << name;
        // Nothing was replaced: no backups, and the two grids differ (their column heights do).
        EXPECT_EQ(files.count("Station001.bak"), 0u);
        EXPECT_NE(files.at("Station001.q4s"), files.at("Station001 (2).q4s"));
        EXPECT_FALSE(batch_test::anyTemporaryLeft(folder));
    }
}

} // namespace
