// The pool: a worker process per station, its report lines read, and its end checked.
#include "app/cli/station_pool.h"

#include "app/driver/interruption.h"
#include "app/cli/worker_events.h"
#include "app/driver/private_folder.h"
#include "platform/worker_process.h"
#include "platform/workers.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

// Workers asked to stop that are still running after this long are killed.
constexpr std::chrono::seconds kStopGrace{10};

struct RunningWorker {
    size_t job = 0;
    platform::WorkerProcess process;
    std::string pending; // bytes after the last complete line
    Clock::time_point start;
    std::string tempFolder; // the worker's TMPDIR, made and removed by the pool
};

template <typename Number>
std::optional<Number> numberField(const std::string& text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void handleEvent(const WorkerEvent& event, RunningWorker& worker, InputResult& result, PoolWatcher& watcher)
{
    const auto field = [&](size_t i) { return i < event.fields.size() ? event.fields[i] : std::string(); };
    if (event.kind == kEventProgress) {
        watcher.progress(worker.job, std::atoi(field(0).c_str()), field(1));
    } else if (event.kind == kEventOutput) {
        OutputRecord output{field(0), numberField<uint64_t>(field(1)), numberField<uint64_t>(field(2))};
        watcher.written(worker.job, output);
        result.outputs.push_back(std::move(output));
    } else if (event.kind == kEventKept) {
        result.kept.push_back(field(0));
    } else if (event.kind == kEventFailed || event.kind == kEventMessage) {
        ErrorRecord error = event.kind == kEventFailed
                                ? ErrorRecord{field(2).empty() ? kErrorConversion : field(2), field(0), field(1),
                                              numberField<int64_t>(field(3)), numberField<int>(field(4))}
                                : ErrorRecord{kErrorConversion, result.input, field(0), {}, {}};
        watcher.failed(worker.job, error);
        result.errors.push_back(std::move(error));
    } else if (event.kind == kEventGps) {
        result.gpsLines.push_back(field(0));
    }
}

void readEvents(RunningWorker& worker, InputResult& result, PoolWatcher& watcher, const char* data, size_t size)
{
    worker.pending.append(data, size);
    size_t start = 0;
    for (size_t end; (end = worker.pending.find('\n', start)) != std::string::npos; start = end + 1)
        if (const std::optional<WorkerEvent> event = decodeWorkerEvent(worker.pending.substr(start, end - start)))
            handleEvent(*event, worker, result, watcher);
    worker.pending.erase(0, start);
}

// Everything a worker may have left behind, also when it was killed: its temporary folder, and
// the temporary outputs and library folders under its process id beside the final ones
// (".name.<pid>-<n>.part", ".QrlManager-export.<pid>-<n>").
void removeLeftovers(const RunningWorker& worker, const StationJob& job)
{
    std::error_code error;
    if (!worker.tempFolder.empty())
        std::filesystem::remove_all(platform::utf8Path(worker.tempFolder), error);
    const std::string marker = "." + std::to_string(worker.process.id) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(platform::utf8Path(job.outputFolder), error)) {
        const std::string name = platform::utf8Text(entry.path().filename());
        const size_t at = name.rfind(marker);
        if (name.front() != '.' || at == std::string::npos || at == 0)
            continue;
        if (name.ends_with(".part"))
            std::filesystem::remove(entry.path(), error);
        else if (name.starts_with(".QrlManager-export.") && entry.is_directory(error))
            std::filesystem::remove_all(entry.path(), error);
    }
}

// The cores shared among the workers that run at once: two stations side by side, each on
// every core, only oversubscribe the machine. QRL_THREADS, when set, still decides alone.
int threadsPerWorker(int workers, size_t jobs)
{
    const size_t atOnce = std::clamp<size_t>(jobs, 1, static_cast<size_t>(std::max(workers, 1)));
    return std::max(1, platform::configuredThreads() / static_cast<int>(atOnce));
}

bool startWorker(RunningWorker& worker, const StationJob& job, const CliOptions& options, int threads)
{
    worker.tempFolder = makePrivateTempFolder();
    if (worker.tempFolder.empty())
        return false;
    worker.tempFolder.pop_back(); // its trailing delimiter
    platform::WorkerStart start;
    // The library export's private folders go inside the worker's own.
    start.environment = {{"TMPDIR", worker.tempFolder, true}, {"QRL_THREADS", std::to_string(threads), false}};
    start.body = [&](int reportFile) {
        return convertStation(job, options, reportFile) ? 0 : interruptedExitStatus(interruptionSignal());
    };
    start.arguments = stationWorkerArguments(job, options);
    if (const int error = platform::startWorker(start, worker.process); error != 0) {
        removeLeftovers(worker, job);
        errno = error;
        return false;
    }
    worker.start = Clock::now();
    return true;
}

// The worker's end: a crash or a non-zero status is an error of its input, unless the run was
// interrupted and the pool stopped it.
void reapWorker(RunningWorker& worker, const StationJob& job, InputResult& result, PoolWatcher& watcher)
{
    const std::string problem = platform::finishWorker(worker.process);
    result.seconds = std::chrono::duration<double>(Clock::now() - worker.start).count();
    removeLeftovers(worker, job);
    // A worker the signal stopped answers with 128 and its number, or was killed by it.
    result.stopped = !problem.empty() && interruptionSignal() != 0;
    if (!problem.empty() && interruptionSignal() == 0) {
        ErrorRecord error{kErrorWorker, result.input, problem, {}, {}};
        watcher.failed(worker.job, error);
        result.errors.push_back(std::move(error));
    }
    watcher.finished(worker.job, result);
}

} // namespace

std::vector<InputResult> runStationPool(const std::vector<StationJob>& jobs, const CliOptions& options,
                                        int workers, PoolWatcher& watcher)
{
    std::vector<InputResult> results(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        results[i].input = jobs[i].input;
        results[i].outputFolder = jobs[i].outputFolder;
    }
    std::vector<RunningWorker> running;
    size_t next = 0;
    std::optional<Clock::time_point> stopAsked;
    const int threads = threadsPerWorker(workers, jobs.size());
    while ((next < jobs.size() && interruptionSignal() == 0) || !running.empty()) {
        if (interruptionSignal() != 0) {
            // Workers are stopped (a terminal's Ctrl-C reached them already) and read to their end.
            if (!stopAsked) {
                stopAsked = Clock::now();
                for (const RunningWorker& worker : running)
                    platform::stopWorker(worker.process, false);
            } else if (interruptionCount() > 1 || Clock::now() - *stopAsked > kStopGrace) {
                for (const RunningWorker& worker : running)
                    platform::stopWorker(worker.process, true);
            }
        }
        while (next < jobs.size() && running.size() < static_cast<size_t>(workers) && interruptionSignal() == 0) {
            RunningWorker worker;
            worker.job = next;
            if (!startWorker(worker, jobs[next], options, threads)) {
                ErrorRecord error{kErrorWorker, jobs[next].input, std::string("no worker could be started: ") + std::strerror(errno),
                                  {}, errno};
                watcher.failed(next, error);
                results[next].errors.push_back(error);
                watcher.finished(next, results[next]);
            } else {
                watcher.started(next);
                running.push_back(std::move(worker));
            }
            ++next;
        }
        if (running.empty())
            continue;
        std::vector<platform::WorkerProcess> processes;
        for (const RunningWorker& worker : running)
            processes.push_back(worker.process);
        const std::vector<size_t> ready = platform::waitForReports(processes, 100);
        for (auto i = ready.rbegin(); i != ready.rend(); ++i) {
            RunningWorker& worker = running[*i];
            char buffer[65536];
            const int64_t got = platform::readReport(worker.process, buffer, sizeof buffer);
            if (got > 0) {
                readEvents(worker, results[worker.job], watcher, buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                reapWorker(worker, jobs[worker.job], results[worker.job], watcher);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(*i));
            }
        }
        watcher.tick();
    }
    watcher.tick();
    return results;
}
