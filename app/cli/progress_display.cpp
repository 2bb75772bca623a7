// The live progress block: cursor moved up over the lines drawn last time, each line redrawn.
#include "app/cli/progress_display.h"

#include "app/driver/output_names.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// Below this share done the figures say too little of the whole.
constexpr double kShareBeforeEstimate = 0.02;
// The foretold duration follows the figures with this time constant, whatever the redraw rate:
// a stage that runs faster than its share said moves the time left over seconds, not at once.
constexpr double kEstimateSeconds = 5.0;

std::string inputLabel(const StationJob& job) { return fileNameOf(job.input); }

} // namespace

std::string minutesAndSeconds(double seconds)
{
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::optional<double> TimeLeftEstimate::update(double elapsedSeconds, double doneShare)
{
    if (doneShare < kShareBeforeEstimate)
        return std::nullopt;
    const double foretold = elapsedSeconds / std::min(doneShare, 1.0);
    if (expectedTotal_ == 0) {
        expectedTotal_ = foretold;
    } else {
        const double pull = 1.0 - std::exp(-std::max(0.0, elapsedSeconds - lastElapsed_) / kEstimateSeconds);
        expectedTotal_ += pull * (foretold - expectedTotal_);
    }
    lastElapsed_ = elapsedSeconds;
    return std::max(0.0, expectedTotal_ - elapsedSeconds);
}

ProgressDisplay::ProgressDisplay(const std::vector<StationJob>& jobs, Verbosity verbosity, std::FILE* errors,
                                 bool terminal, std::FILE* outputs)
    : jobs_(jobs), verbosity_(verbosity), errors_(errors), live_(terminal && verbosity != Verbosity::Quiet),
      outputs_(outputs), start_(std::chrono::steady_clock::now())
{
    // The bytes of an input stand for its work; one that cannot be measured counts as the smallest.
    for (const StationJob& job : jobs_) {
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(platform::utf8Path(job.input), error);
        weights_.push_back(error ? 0.0 : static_cast<double>(bytes));
    }
    const double smallest = weights_.empty() ? 1.0 : *std::min_element(weights_.begin(), weights_.end());
    for (double& weight : weights_) {
        weight = std::max({weight, smallest, 1.0});
        totalWeight_ += weight;
    }
}

void ProgressDisplay::started(size_t job) { running_[job] = Running{}; }

void ProgressDisplay::progress(size_t job, int position, const std::string& label)
{
    Running& running = running_[job];
    // A worker's figure only goes forward; a stray report cannot take the total back.
    running.position = std::max(running.position, std::clamp(position, 0, 100));
    if (!label.empty())
        running.label = label;
}

void ProgressDisplay::failed(size_t job, const ErrorRecord& error)
{
    clearBlock();
    const std::string input = inputLabel(jobs_[job]);
    // The driver names an archive's entries after the archive, which the line names already.
    std::string item = error.item;
    if (item.rfind(input + ": ", 0) == 0)
        item.erase(0, input.size() + 2);
    std::string reason = error.reason;
    if (verbosity_ == Verbosity::Verbose && error.result && *error.result != 0)
        reason += " (code " + std::to_string(*error.result) + ")";
    if (item.empty() || item == jobs_[job].input || item == input)
        std::fprintf(errors_, "qrlconvert: %s: %s\n", input.c_str(), reason.c_str());
    else
        std::fprintf(errors_, "qrlconvert: %s: %s: %s\n", input.c_str(), item.c_str(), reason.c_str());
    std::fflush(errors_);
}

void ProgressDisplay::written(size_t, const OutputRecord& output)
{
    if (verbosity_ != Verbosity::Verbose)
        return;
    clearBlock();
    std::fprintf(outputs_, "%s", output.path.c_str());
    if (output.bytes)
        std::fprintf(outputs_, "  %llu bytes", static_cast<unsigned long long>(*output.bytes));
    if (output.points)
        std::fprintf(outputs_, ", %llu points", static_cast<unsigned long long>(*output.points));
    std::fprintf(outputs_, "\n");
    std::fflush(outputs_);
}

void ProgressDisplay::finished(size_t job, const InputResult& result)
{
    running_.erase(job);
    if (result.stopped) {
        ++stopped_;
        return;
    }
    ++done_;
    doneWeight_ += weights_[job];
    if (result.failed())
        ++failedInputs_;
}

void ProgressDisplay::tick()
{
    if (!live_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (linesShown_ > 0 && now - lastDraw_ < kRedrawInterval && !running_.empty())
        return;
    lastDraw_ = now;
    clearBlock();
    drawBlock();
}

double ProgressDisplay::doneShare() const
{
    double done = doneWeight_;
    for (const auto& [job, running] : running_)
        done += weights_[job] * running.position / 100.0;
    return totalWeight_ > 0 ? done / totalWeight_ : 0.0;
}

std::string ProgressDisplay::totalLine()
{
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::optional<double> left = timeLeft_.update(elapsed, doneShare());
    std::string line = std::to_string(done_) + "/" + std::to_string(jobs_.size()) + " done";
    if (failedInputs_ > 0)
        line += ", " + std::to_string(failedInputs_) + " failed";
    if (stopped_ > 0)
        line += ", " + std::to_string(stopped_) + " stopped";
    line += ", " + minutesAndSeconds(elapsed) + " elapsed";
    if (left && done_ < jobs_.size())
        line += ", about " + minutesAndSeconds(*left) + " left";
    return line;
}

void ProgressDisplay::drawBlock()
{
    if (running_.empty() && (done_ == jobs_.size() || stopped_ > 0)) {
        std::fprintf(errors_, "%s\n", totalLine().c_str());
        std::fflush(errors_);
        live_ = false; // the last total stays on the screen
        return;
    }
    for (const auto& [job, running] : running_)
        std::fprintf(errors_, "\033[K  %-28s %3d%%  %s\n", inputLabel(jobs_[job]).c_str(), running.position,
                     running.label.c_str());
    std::fprintf(errors_, "\033[K%s\n", totalLine().c_str());
    linesShown_ = static_cast<int>(running_.size()) + 1;
    std::fflush(errors_);
}

void ProgressDisplay::clearBlock()
{
    if (linesShown_ == 0)
        return;
    std::fprintf(errors_, "\033[%dF\033[J", linesShown_);
    linesShown_ = 0;
}
