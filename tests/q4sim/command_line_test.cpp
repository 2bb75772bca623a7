// The q4sim command line: what it writes, and how it refuses bad arguments.
#include "tools/q4sim/lib/command_line.h"

#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "raw/raw_file_reader.h"
#include "support/q4sim_command.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Outcome = testing_support::Q4simOutcome;
// Each call runs the q4sim command line with the given arguments and returns its exit status and
// its standard output and error text.
const auto run = testing_support::runQ4sim;

TEST(CommandLine, HelpListsTheCommands)
{
    for (const char* help : {"--help", "-h"}) {
        Outcome r = run({help});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("q4sim station --out FILE"), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
}

TEST(CommandLine, BadArgumentsExitWithStatus2AndSayWhy)
{
    testing_support::TempDir dir;
    // Every bad-argument case names this same output file, so the check after the loop covers all
    // of them.
    const std::string out = dir.file("x.q4r");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "a command is needed"},
        {{"grid", "--out", out}, "unknown command 'grid'"},
        {{"raw"}, "--out FILE is needed"},
        {{"raw", "--out", out, "--colour", "red"}, "unknown option --colour"},
        {{"raw", "--out", out, "--columns"}, "--columns needs a value"},
        {{"raw", "--out", out, "--columns", "12x"}, "--columns needs a whole number"},
        {{"raw", "--out", out, "--version", "15"}, "the file version must be 1 to 14"},
        {{"raw", "--out", out, "--room", "10,8"}, "--room needs three numbers"},
        {{"raw", "--out", out, "--room", "10,8,4", "--position", "11,4,2"}, "the scanner must stand inside the room"},
        {{"raw", "--out", out, "--passes", "0"}, "--passes needs 1, 2 or 4"},
        {{"station", "--out", out, "--version", "3", "--mode", "6", "--passes", "2"}, "from the scan mode"},
        {{"raw", "--out", out, "--invalid", "1.5"}, "the invalid shares"},
        {{"raw", "--out", out, "--heading", "north"}, "--heading needs a number of degrees"},
        {{"raw", "--out", out, "--noise", "-2"}, "the range noise must be 0 to 1000 millimetres"},
        {{"raw", "--out", out, "--scene", "garden"}, "--scene needs room, site or corridor"},
        {{"raw", "--out", out, "--scene", "site", "--room", "10,8,4"}, "--room sizes only the room scene"},
        {{"raw", "--out", out, "--scene", "site", "--position", "20,11,1.5"}, "the scanner must stand inside the room"},
    };
    // Each case must exit with status 2, print its own reason on standard error and point to
    // --help.
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Try 'q4sim --help'"), std::string::npos);
    }
    // No refused command may leave the output file behind, so arguments are rejected before
    // anything is written.
    EXPECT_FALSE(QLSFileStream::exists(out.c_str()));
}

TEST(CommandLine, WritesARawScan)
{
    testing_support::TempDir dir;
    const std::string raw = dir.file("scan.q4r");
    Outcome r = run({"raw", "--out", raw, "--version", "9", "--mode", "4", "--columns", "20", "--points", "30", "--passes",
                 "2", "--seed", "9", "--invalid", "0.1", "--tilt", "1.5,-0.5", "--gps", "46.9,7.4,540"});
    ASSERT_EQ(r.status, 0) << r.err;
    QLSFileStream file;
    ASSERT_EQ(file.Open(raw.c_str(), QLSFileStream::ofRead), 0);
    // The reader is given two worker threads to read the file with.
    QLSRawFileReader reader(testing_support::twoWorkers(), &file);
    EXPECT_EQ(reader.Read(false), 0);
    __QLSRawFileDescriptor d;
    reader.GetDescriptor(d);
    EXPECT_EQ(reader.GetVersion(), 9u);
    EXPECT_EQ(d.columnCount, 20);
    EXPECT_EQ(d.pointsPerColumn, 30);
    // The two passes asked for on the command line are expected to show up as a vertical
    // resolution of 2.
    EXPECT_EQ(d.verticalResolution, 2);

    // A file in a directory that does not exist cannot be opened, a failure while running that
    // gives status 1, apart from status 2 for bad arguments.
    r = run({"raw", "--out", dir.file("missing/scan.q4r")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be created"), std::string::npos);
}

TEST(CommandLine, WritesAStationArchive)
{
    testing_support::TempDir dir;
    const std::string station = dir.file("station.q4a");
    // --name Hall is expected to name the scan inside the archive, as the first entry's name
    // shows.
    Outcome r = run({"station", "--out", station, "--name", "Hall", "--room", "30,20,10", "--columns", "8", "--points", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    QLSFileStream archiveFile;
    ASSERT_EQ(archiveFile.Open(station.c_str(), QLSFileStream::ofRead), 0);
    QLSArchiveFileReader archive(&archiveFile);
    ASSERT_EQ(archive.Read(), 0);
    // The station archive is expected to hold exactly three files, the first of them the raw scan.
    ASSERT_EQ(archive.GetFileCount(), 3);
    EXPECT_STREQ(archive.GetFileName(0), "Hall.q4r");
}

} // namespace
