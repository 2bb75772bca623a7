// Outputs never depend on the number of threads: every format of two stations converted with
// QRL_THREADS=1 and QRL_THREADS=2 gives the same files, byte for byte.
#include "manager_run.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using batch_test::filesIn;
using batch_test::runManager;
using testing_support::ScopedVariable;

// Large enough that the colourisation and the development split their work into several parts.
q4sim::StationSettings fourPassStation()
{
    q4sim::StationSettings station;
    station.scan.columns = 1200;
    station.scan.pointsPerColumn = 240;
    station.scan.passes = 4;
    station.scan.pose.tilted = true;
    station.scan.pose.aboutX = 0.02;
    station.scan.pose.aboutY = -0.01;
    station.scan.invalid = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02};
    station.pictures.perCamera = 3;
    station.pictures.width = 640;
    station.pictures.height = 480;
    return station;
}

// One pass, pictures of the header form that balances white and stretches contrast, three cameras.
q4sim::StationSettings onePassStation()
{
    q4sim::StationSettings station;
    station.scan.columns = 500;
    station.scan.pointsPerColumn = 200;
    station.scan.passes = 1;
    station.pictures.perCamera = 2;
    station.pictures.cameras = "UDE";
    station.pictures.width = 800;
    station.pictures.height = 600;
    station.pictures.headerForm = 2;
    return station;
}

batch_test::RunResult convertWithThreads(const char* threads, const std::string& archive, const std::string& folder,
                                         const std::string& keyword)
{
    const ScopedVariable variable("QRL_THREADS", threads);
    return runManager({archive, folder, keyword});
}

TEST(BatchThreads, EveryFormatIsTheSameOnOneAndTwoThreads)
{
    // E57 files carry identifiers and a creation time; a reproducible run fixes both.
    const ScopedVariable reproducible("SOURCE_DATE_EPOCH", "1700000000");
    const testing_support::TempDir stations;
    const std::pair<const char*, q4sim::StationSettings> cases[] = {{"four-pass.q4a", fourPassStation()},
                                                                     {"one-pass.q4a", onePassStation()}};
    for (const auto& [name, settings] : cases) {
        const std::string archive = stations.file(name);
        ASSERT_EQ(q4sim::writeStationFile(settings, archive.c_str()), 0) << name;
        for (const std::string keyword : {"LAS", "LAZ", "PTX", "XYZ", "XYZI", "Q4S", "XYZRGB", "XYZIRGB", "E57"}) {
            const testing_support::TempDir one, two;
            const batch_test::RunResult onOne = convertWithThreads("1", archive, one.path(), keyword);
            // A format this build does not know is refused alike on both.
            if (keyword == "E57" && onOne.exitStatus == 2)
                continue;
            ASSERT_EQ(onOne.exitStatus, 0) << name << " " << keyword << ": " << onOne.errors;
            const batch_test::RunResult onTwo = convertWithThreads("2", archive, two.path(), keyword);
            ASSERT_EQ(onTwo.exitStatus, 0) << name << " " << keyword << ": " << onTwo.errors;
            const std::set<std::string> files = filesIn(one.path());
            ASSERT_EQ(files, filesIn(two.path())) << name << " " << keyword;
            EXPECT_GT(files.size(), 8u) << name << " " << keyword << ": the cloud, pictures and side files";
            for (const std::string& file : files)
                EXPECT_TRUE(batch_test::readText(one.file(file)) == batch_test::readText(two.file(file)))
                    << name << " " << keyword << ": " << file << " differs";
        }
    }
}

// A grid file given on its own becomes a text list, the same on one and two threads.
TEST(BatchThreads, GridToTextIsTheSameOnOneAndTwoThreads)
{
    const testing_support::TempDir station, grids;
    const std::string archive = station.file("four-pass.q4a");
    ASSERT_EQ(q4sim::writeStationFile(fourPassStation(), archive.c_str()), 0);
    ASSERT_EQ(runManager({archive, grids.path(), "Q4S"}).exitStatus, 0);
    std::string grid;
    for (const std::string& file : filesIn(grids.path())) {
        if (file.ends_with(".q4s"))
            grid = grids.file(file);
    }
    ASSERT_FALSE(grid.empty());
    const testing_support::TempDir one, two;
    for (const auto& [threads, folder] : {std::pair{"1", &one}, std::pair{"2", &two}}) {
        const batch_test::RunResult run = convertWithThreads(threads, grid, folder->path(), "XYZ");
        ASSERT_EQ(run.exitStatus, 0) << threads << " threads: " << run.errors;
    }
    const std::set<std::string> files = filesIn(one.path());
    ASSERT_EQ(files, filesIn(two.path()));
    ASSERT_EQ(files.size(), 1u);
    const std::string text = batch_test::readText(one.file(*files.begin()));
    // Several batches of lines, each "X,Y,Z,I".
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 200000);
    EXPECT_TRUE(text == batch_test::readText(two.file(*files.begin())));
}

} // namespace
