// Runs whose outputs cannot be written: a file size limit on the real program (RLIMIT_FSIZE with
// SIGXFSZ ignored, as a full disk fails), a truncated scan, and output folders that are missing
// or cannot be folders. Each failure exits 1 with a line naming the file and the system's reason,
// and leaves an earlier output of the same name byte for byte as it was.
#include "manager_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using batch_test::filesIn;
using batch_test::runManager;
using batch_test::runManagerWithFileSizeLimit;
using batch_test::anyTemporaryLeft;

constexpr char kEarlier[] = "an earlier output that a failed run must leave as it was\r\n";

struct BatchWriteFailure : ::testing::Test {
    static void SetUpTestSuite()
    {
        stations = new testing_support::TempDir;
        ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), archive().c_str()), 0);
        ASSERT_EQ(q4sim::writeRawScanFile(batch_test::smallStation().scan, rawScan().c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete stations;
        stations = nullptr;
    }
    static std::string archive() { return stations->file("survey.q4a"); }
    static std::string rawScan() { return stations->file("scan.q4r"); }

    static testing_support::TempDir* stations;
};
testing_support::TempDir* BatchWriteFailure::stations = nullptr;

uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

TEST_F(BatchWriteFailure, OutputCutByAFileSizeLimitFailsAndKeepsTheEarlierFile)
{
    struct Case {
        const char* keyword;
        bool fromArchive;
        const char* output;
        bool throughLibrary;  // the library's grid is written first, in a private folder
    };
    const Case cases[] = {
        {"Q4S", true, "Station001.q4s", false},  {"XYZI", false, "scan.txt", false},
        {"LAS", true, "Station001.las", true},   {"PTX", true, "Station001.ptx", true},
        {"XYZRGB", true, "Station001.xyz", true}, {"E57", true, "Station001.e57", true},
    };
    // LAZ is left out: it is smaller than the grid written on the way, so a size limit cannot cut
    // it alone; the LAZ writer's own test fails its writes on a full disk at every stage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        const std::string source = c.fromArchive ? archive() : rawScan();
        // A complete run shows how large the output and everything else written on the way get.
        testing_support::TempDir reference;
        ASSERT_EQ(runManager({source, reference.path(), c.keyword}).exitStatus, 0);
        const uint64_t outputSize = fileSize(reference.file(c.output));
        uint64_t otherFiles = 0;
        for (const std::string& name : filesIn(reference.path()))
            if (name != c.output)
                otherFiles = std::max(otherFiles, fileSize(reference.file(name)));
        if (c.throughLibrary) {
            testing_support::TempDir grid;
            ASSERT_EQ(runManager({source, grid.path(), "Q4S"}).exitStatus, 0);
            otherFiles = std::max(otherFiles, fileSize(grid.file("Station001.q4s")));
        }
        ASSERT_GT(outputSize, otherFiles + 2);
        const uint64_t limit = otherFiles + (outputSize - otherFiles) / 2;

        testing_support::TempDir out;
        batch_test::writeText(out.file(c.output), kEarlier);
        const batch_test::RunResult run = runManagerWithFileSizeLimit({source, out.path(), c.keyword}, limit);
        EXPECT_EQ(run.exitStatus, 1) << run.errors;
        const std::string expectedLine = "cannot write " + out.file(c.output) + ": File too large";
        EXPECT_NE(run.errors.find(expectedLine), std::string::npos) << run.errors;
        EXPECT_EQ(run.errorLines().size(), 1u) << run.errors;
        EXPECT_EQ(batch_test::readText(out.file(c.output)), kEarlier);
        EXPECT_FALSE(anyTemporaryLeft(out.path()));
        // The ".bak" rule applies only to an output that was written.
        EXPECT_EQ(filesIn(out.path()).count(std::filesystem::path(c.output).replace_extension(".bak").string()), 0u);
    }
}

TEST_F(BatchWriteFailure, TruncatedScanLeavesNoFileUnderTheFinalName)
{
    testing_support::TempDir out;
    const std::string whole = batch_test::readText(rawScan());
    const std::string cut = out.file("cut.q4r");
    batch_test::writeText(cut, whole.substr(0, whole.size() / 2));
    testing_support::TempDir folder;
    for (const char* keyword : {"Q4S", "XYZ"}) {
        SCOPED_TRACE(keyword);
        const batch_test::RunResult fresh = runManager({cut, folder.path(), keyword});
        EXPECT_EQ(fresh.exitStatus, 1) << fresh.errors;
        // The grid and the text list both name the column the file ends in.
        EXPECT_NE(fresh.errors.find("cut.q4r: column 79 ends beyond the file (offset "), std::string::npos)
            << fresh.errors;
        EXPECT_TRUE(filesIn(folder.path()).empty());

        const std::string output = folder.file(std::string("cut") + (keyword[0] == 'Q' ? ".q4s" : ".txt"));
        batch_test::writeText(output, kEarlier);
        EXPECT_EQ(runManager({cut, folder.path(), keyword}).exitStatus, 1);
        EXPECT_EQ(batch_test::readText(output), kEarlier);
        EXPECT_EQ(filesIn(folder.path()).size(), 1u);
        std::filesystem::remove(output);
    }
}

TEST_F(BatchWriteFailure, MissingOutputFolderIsMadeFirst)
{
    testing_support::TempDir out;
    const std::string folder = out.file("a/b/c");
    const batch_test::RunResult run = runManager({rawScan(), folder, "XYZ"});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");  // not on a terminal: nothing to say
    EXPECT_EQ(filesIn(folder), std::set<std::string>{"scan.txt"});
}

TEST_F(BatchWriteFailure, PathThatCannotBeAFolderStopsTheRunAtOnce)
{
    testing_support::TempDir out;
    batch_test::writeText(out.file("file"), "x");
    std::vector<std::string> unusable = {out.file("file"), out.file("file/below")};
    if (geteuid() != 0) {
        std::filesystem::create_directory(out.file("locked"));
        std::filesystem::permissions(out.file("locked"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
        unusable.push_back(out.file("locked"));
    }
    for (const std::string& folder : unusable) {
        SCOPED_TRACE(folder);
        const batch_test::RunResult run = runManager({archive(), folder, "Q4S"});
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_EQ(run.errorLines().size(), 1u) << run.errors;
        EXPECT_EQ(run.errors.rfind("QrlManager: " + folder + ": cannot be used as the output folder (", 0), 0u)
            << run.errors;
    }
    EXPECT_EQ(batch_test::readText(out.file("file")), "x");
    if (geteuid() != 0)
        std::filesystem::permissions(out.file("locked"), std::filesystem::perms::owner_all);
}

} // namespace
