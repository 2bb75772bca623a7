// Runs QrlManager (or a copy of it) as a user would and collects its exit status and standard
// error; makes the station archives the runs work on.
#pragma once

#include "support/temp_dir.h"
#include "support/text_files.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace batch_test {

using testing_support::readText;
using testing_support::writeText;

struct RunResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string errors;   // standard error
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(errors);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

inline std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Every file under root by its path relative to root, with its bytes.
inline std::map<std::string, std::string> tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = readText(entry.path().string());
    return files;
}

// Names that start with "." are the temporary names of outputs under way.
inline bool anyTemporaryLeft(const std::string& folder)
{
    const std::set<std::string> names = filesIn(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
}

// The null-terminated argument vector over all, which must outlive it.
inline std::vector<char*> argumentVector(std::vector<std::string>& all)
{
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Standard error goes to a file, so the program never sees a terminal and shows no progress.
inline RunResult runManager(const std::vector<std::string>& arguments, const std::string& program = QRL_MANAGER_PATH)
{
    testing_support::TempDir scratch;
    const std::string errorsPath = scratch.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argumentVector(all);

    RunResult result;
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status))
            result.exitStatus = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.errors = readText(errorsPath);
    return result;
}

// The same with every file the program writes limited to fileSizeLimit bytes and SIGXFSZ
// ignored, so that a write past the limit fails with EFBIG as on a full disk.
inline RunResult runManagerWithFileSizeLimit(const std::vector<std::string>& arguments, uint64_t fileSizeLimit,
                                             const std::string& program = QRL_MANAGER_PATH)
{
    testing_support::TempDir scratch;
    const std::string errorsPath = scratch.file("stderr");
    std::vector<std::string> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argumentVector(all);

    RunResult result;
    const pid_t child = fork();
    if (child == 0) {
        const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errors < 0 || nothing < 0 || dup2(errors, STDERR_FILENO) < 0 || dup2(nothing, STDOUT_FILENO) < 0)
            _exit(127);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    result.errors = readText(errorsPath);
    return result;
}

// A small station: a raw scan, its notes, two pictures per camera U and D and their calibration.
inline q4sim::StationSettings smallStation()
{
    q4sim::StationSettings station;
    station.scan.columns = 180;
    station.scan.pointsPerColumn = 90;
    station.scan.passes = 2;
    station.pictures.perCamera = 2;
    station.pictures.width = 320;
    station.pictures.height = 240;
    return station;
}

} // namespace batch_test
