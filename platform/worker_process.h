// Child processes that each do one piece of work and report on a pipe. On POSIX systems the
// child is forked and runs the work directly; Windows has no fork, so the same program is
// started again with arguments that make it the worker, and the pipe's handle among them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct WorkerProcess {
    intptr_t process = 0; // the process id, or the process handle on Windows
    int id = 0;           // the process number (which names the child's temporary files)
    int output = -1;      // the read end of the child's report pipe
};

struct EnvironmentSetting {
    std::string name;
    std::string value;
    bool replace = true; // false keeps a value the environment already has
};

struct WorkerStart {
    std::vector<EnvironmentSetting> environment; // for the child

    // POSIX: what the forked child runs, writing its reports to the descriptor; its answer is
    // the child's exit status.
    std::function<int(int reportFile)> body;
    // Windows: the arguments the program is started with; "{report}" stands for the pipe.
    std::vector<std::string> arguments;
};

// 0, or the errno of the failure (nothing started).
int startWorker(const WorkerStart& start, WorkerProcess& worker);
// Waits up to the given time for report bytes or the end of any of the workers; the indexes
// ready to read. Empty on a timeout.
std::vector<size_t> waitForReports(const std::vector<WorkerProcess>& workers, int milliseconds);
// Reads what a ready worker sent; 0 at its end, -1 on an error.
int64_t readReport(const WorkerProcess& worker, void* buffer, int64_t size);
// Closes the pipe and waits for the end; empty when the child ended with status 0, else what
// went wrong ("the conversion ended abnormally (Segmentation fault)").
std::string finishWorker(WorkerProcess& worker);
// Asks a worker to stop (SIGTERM), or ends it at once.
void stopWorker(const WorkerProcess& worker, bool force);
// In a child started again (Windows): the report descriptor named by its "{report}" argument.
int openReportArgument(const std::string& argument);

} // namespace platform
