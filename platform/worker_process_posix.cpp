// POSIX workers: fork, a pipe per worker read with poll, the exit status checked.
#include "platform/worker_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

int startWorker(const WorkerStart& start, WorkerProcess& worker)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return errno;
    // Pending buffered output is flushed before the fork so that the child does not inherit those
    // bytes and write them a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    // In the child, the read end is closed so that only the parent holds it. The settings change
    // only the child's environment. The body's answer becomes the exit status, of which only the
    // low 8 bits reach the parent: a body answering 3 makes finishWorker report status 3.
    if (pid == 0) {
        ::close(fds[0]);
        for (const EnvironmentSetting& setting : start.environment)
            ::setenv(setting.name.c_str(), setting.value.c_str(), setting.replace ? 1 : 0);
        const int status = start.body(fds[1]);
        ::close(fds[1]);
        // No exit handlers: they belong to the parent.
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(fds[1]);
    // The parent has closed its copy of the write end, so reads see the end once the child closes
    // its own copy or exits.
    worker.process = pid;
    worker.id = static_cast<int>(pid);
    worker.output = fds[0];
    return 0;
}

std::vector<size_t> waitForReports(const std::vector<WorkerProcess>& workers, int milliseconds)
{
    std::vector<pollfd> polled;
    for (const WorkerProcess& worker : workers)
        polled.push_back(pollfd{worker.output, POLLIN, 0});
    std::vector<size_t> ready;
    // A timeout (0) and a failure (-1) both answer an empty list. POLLHUP counts as ready, so the
    // reader learns of the end through a read that answers 0.
    if (::poll(polled.data(), polled.size(), milliseconds) <= 0)
        return ready;
    for (size_t i = 0; i < polled.size(); ++i)
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            ready.push_back(i);
    return ready;
}

int64_t readReport(const WorkerProcess& worker, void* buffer, int64_t size)
{
    for (;;) {
        // A read interrupted by a signal is retried; other failures answer -1 with errno set.
        const ssize_t got = ::read(worker.output, buffer, static_cast<size_t>(size));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::string finishWorker(WorkerProcess& worker)
{
    ::close(worker.output);
    worker.output = -1;
    int status = 0;
    while (::waitpid(static_cast<pid_t>(worker.process), &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, for example SIGSEGV, is described by the text strsignal gives for
    // it.
    if (WIFSIGNALED(status))
        return std::string("the conversion ended abnormally (") + strsignal(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the conversion ended with status " + std::to_string(WEXITSTATUS(status));
    return {};
}

void stopWorker(const WorkerProcess& worker, bool force)
{
    ::kill(static_cast<pid_t>(worker.process), force ? SIGKILL : SIGTERM);
}

// The argument is the descriptor as decimal text; atoi answers 0 for text that is not a number.
int openReportArgument(const std::string& argument) { return std::atoi(argument.c_str()); }

} // namespace platform
