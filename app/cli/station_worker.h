// One input (an archive or a loose file) converted in the calling process with a driver, a
// library object and a temporary folder of its own; what happens is sent as event lines.
#pragma once

#include "app/cli/cli_options.h"
#include "app/driver/converter_state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct StationJob {
    std::string input;
    std::string outputFolder; // made when missing
    std::string nameClaims;   // the claims folder of a flat layout's shared names, else empty
    // The station's registered pose: every output in the campaign frame (row-major 4 x 4).
    std::optional<std::array<double, 16>> campaignPose = std::nullopt;
};

// The driver's options for the command line's choices: the first format that is not a text
// list leads (it decides the GPS and tilt options, as choosing it in the window would).
ConverterOptions converterOptionsFor(const CliOptions& options);

// Converts job.input, writing events to eventFd; returns when the input is done (true) or a
// signal stopped its conversion (false).
bool convertStation(const StationJob& job, const CliOptions& options, int eventFd);

// Where a worker is a program started again (Windows), it is qrlconvert with these arguments:
// the marker, "{report}" for its report pipe, the job's four fields (the pose as 16 numbers
// separated by commas, or empty), then the run's own arguments.
constexpr const char* kStationWorkerArgument = "--station-worker";
std::vector<std::string> stationWorkerArguments(const StationJob& job, const CliOptions& options);
// The worker's side: converts the job its arguments name (the marker first); the exit status.
int runStationWorker(const std::vector<std::string>& arguments);

// A pose as the worker's argument, every number exactly (empty for none), and back; nothing
// when the text is not 16 numbers.
std::string campaignPoseArgument(const std::optional<std::array<double, 16>>& pose);
std::optional<std::array<double, 16>> parseCampaignPoseArgument(const std::string& text);
