// A full disk: the output folder is a small tmpfs (mounted in a user and mount namespace of
// the test's own, skipped where the system allows none). The library's output that does not
// fit is the one failure reported, with the system's reason and its final path; the outputs
// that fit are kept and nothing temporary is left.
#include "batch/manager_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr const char* kListingMark = "--- left in the folder:";

bool namespacesAvailable() { return std::system("unshare -rm true >/dev/null 2>&1") == 0; }

// program and its arguments run with folder mounted as a tmpfs of size bytes; what is left in
// the folder is listed on standard error after kListingMark.
batch_test::RunResult runOnSmallDisk(const std::string& folder, const char* size, const std::string& program,
                                     const std::vector<std::string>& arguments)
{
    std::string command = "mount -t tmpfs -o size=" + std::string(size) + " none \"$0\" || exit 99; \"$@\"; " +
                          "status=$?; echo '" + kListingMark + "' >&2; ls -A \"$0\" >&2; exit $status";
    std::vector<std::string> all = {"-rm", "sh", "-c", command, folder, program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return batch_test::runManager(all, "/usr/bin/unshare");
}

TEST(FullDisk, TheOutputThatDoesNotFitIsReportedWithTheSystemsReason)
{
    if (!namespacesAvailable())
        GTEST_SKIP() << "no user and mount namespaces here to mount a small tmpfs in";
    testing_support::TempDir stations;
    const std::string archive = stations.file("room.q4a");
    ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), archive.c_str()), 0);

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;  // the output folder is added where "OUT" stands
    };
    const Case cases[] = {
        {"QrlManager", QRL_MANAGER_PATH, {archive, "OUT", "LAS"}},
        {"qrlconvert", QRL_CONVERT_PATH, {"-q", "--layout", "flat", "-o", "OUT", "-f", "LAS", archive}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir out;
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument == "OUT")
                argument = out.path();
        const batch_test::RunResult run = runOnSmallDisk(out.path(), "256k", c.program, arguments);
        ASSERT_NE(run.exitStatus, 99) << "the tmpfs could not be mounted\n" << run.errors;
        EXPECT_EQ(run.exitStatus, 1) << run.errors;
        const std::string report = run.errors.substr(0, run.errors.find(kListingMark));
        const std::string left = run.errors.substr(report.size());
        const std::vector<std::string> lines = batch_test::RunResult{0, report}.errorLines();
        ASSERT_EQ(lines.size(), 1u) << report;
        EXPECT_NE(lines[0].find("cannot write " + out.file("Station001.las") + ": No space left on device"),
                  std::string::npos)
            << lines[0];
        // The pictures and side files that fit are kept; nothing temporary is.
        EXPECT_NE(left.find("Station001-U000000000.jpeg"), std::string::npos) << left;
        EXPECT_NE(left.find("Station001.q4m"), std::string::npos) << left;
        EXPECT_EQ(left.find("\n."), std::string::npos) << left;
        EXPECT_EQ(left.find("Station001.las"), std::string::npos) << left;
    }
}

} // namespace
