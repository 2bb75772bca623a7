// Ctrl-C or SIGTERM in the middle of a conversion: both programs stop with 128 and the signal's
// number and leave no temporary folder and no temporary output behind.
#include "batch/manager_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Any regular file under root: the export's temporary files are under way.
bool anyFileUnder(const std::string& root)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            return true;
    return false;
}

struct Stopped {
    bool signalled = false;  // the signal was sent while the run was under way
    int exitStatus = -1;
    std::string errors;
};

// Runs program with TMPDIR set to temporary, sends signal once files appear there, waits.
Stopped runAndStop(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& temporary, int signal)
{
    testing_support::TempDir scratch;
    const std::string errorsPath = scratch.file("stderr");
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = batch_test::argumentVector(all);
    std::vector<std::string> environment = {"TMPDIR=" + temporary};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view(*variable).rfind("TMPDIR=", 0) != 0)
            environment.emplace_back(*variable);
    std::vector<char*> envp = batch_test::argumentVector(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Stopped stopped;
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline && waitpid(child, &status, WNOHANG) == 0) {
            if (anyFileUnder(temporary)) {
                stopped.signalled = kill(child, signal) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (stopped.signalled && waitpid(child, &status, 0) == child && WIFEXITED(status))
            stopped.exitStatus = WEXITSTATUS(status);
        if (!stopped.signalled) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    stopped.errors = batch_test::readText(errorsPath);
    return stopped;
}

TEST(Interruption, BothProgramsCleanUpOnEverySignalTheyHandle)
{
    testing_support::TempDir stations;
    q4sim::StationSettings station = batch_test::smallStation();
    station.scan.columns = 720;
    station.scan.pointsPerColumn = 200;
    station.pictures.perCamera = 4;
    const std::string archive = stations.file("room.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);

    struct Case {
        const char* program;
        int signal;
    };
    const Case cases[] = {
        {QRL_MANAGER_PATH, SIGINT},
        {QRL_MANAGER_PATH, SIGTERM},
        {QRL_CONVERT_PATH, SIGINT},
        {QRL_CONVERT_PATH, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + strsignal(c.signal));
        testing_support::TempDir temporary;
        testing_support::TempDir out;
        const bool manager = std::string(c.program) == QRL_MANAGER_PATH;
        const std::vector<std::string> arguments =
            manager ? std::vector<std::string>{archive, out.path(), "LAS"}
                    : std::vector<std::string>{"-q", "--layout", "flat", "-o", out.path(), "-f", "LAS,PTX", archive};
        const Stopped stopped = runAndStop(c.program, arguments, temporary.path(), c.signal);
        ASSERT_TRUE(stopped.signalled) << "the run ended before its temporary files appeared\n" << stopped.errors;
        EXPECT_EQ(stopped.exitStatus, 128 + c.signal) << stopped.errors;
        EXPECT_NE(stopped.errors.find("stopped by"), std::string::npos) << stopped.errors;
        EXPECT_TRUE(batch_test::filesIn(temporary.path()).empty());
        EXPECT_FALSE(batch_test::anyTemporaryLeft(out.path()));
    }
}

} // namespace
