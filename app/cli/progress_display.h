// What a run shows while it works: on a terminal one line per running input and a total with
// the time left, redrawn in place; otherwise nothing but errors. Outputs are listed with -v.
#pragma once

#include "app/cli/cli_options.h"
#include "app/cli/station_pool.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The run's time left from its elapsed time and the share of its work done: the whole run's
// duration as the figures foretell it, smoothed over the last seconds, less the time gone.
class TimeLeftEstimate {
public:
    // Nothing until enough of the run is done to tell.
    std::optional<double> update(double elapsedSeconds, double doneShare);

private:
    double expectedTotal_ = 0;
    double lastElapsed_ = 0;
};

class ProgressDisplay : public PoolWatcher {
public:
    // errors gets the error lines and, on a terminal, the progress; outputs the -v listing.
    ProgressDisplay(const std::vector<StationJob>& jobs, Verbosity verbosity, std::FILE* errors, bool terminal,
                    std::FILE* outputs);

    void started(size_t job) override;
    void progress(size_t job, int position, const std::string& label) override;
    void failed(size_t job, const ErrorRecord& error) override;
    void written(size_t job, const OutputRecord& output) override;
    void finished(size_t job, const InputResult& result) override;
    void tick() override;

private:
    struct Running {
        int position = 0;
        std::string label;
    };
    void clearBlock();
    void drawBlock();
    std::string totalLine();
    // The share of the run's work done: inputs weigh by their size, a running one by its figure.
    double doneShare() const;

    const std::vector<StationJob>& jobs_;
    Verbosity verbosity_;
    std::FILE* errors_;
    bool live_;
    std::FILE* outputs_;
    std::map<size_t, Running> running_;
    std::vector<double> weights_; // per input
    double totalWeight_ = 0;
    double doneWeight_ = 0;
    TimeLeftEstimate timeLeft_;
    size_t done_ = 0;
    size_t stopped_ = 0; // inputs a signal ended before they were done
    size_t failedInputs_ = 0;
    int linesShown_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// "1:05", "0:07".
std::string minutesAndSeconds(double seconds);
