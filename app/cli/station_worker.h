// One input (an archive or a loose file) converted in the calling process with a driver, a
// library object and a temporary folder of its own; what happens is sent as event lines.
#pragma once

#include "app/cli/cli_options.h"
#include "app/driver/converter_state.h"

#include <string>
#include <vector>

struct StationJob {
    std::string input;
    std::string outputFolder; // made when missing
    std::string nameClaims;   // the claims folder of a flat layout's shared names, else empty
};

// The driver's options for the command line's choices: the first format that is not a text
// list leads (it decides the GPS and tilt options, as choosing it in the window would).
ConverterOptions converterOptionsFor(const CliOptions& options);

// Converts job.input, writing events to eventFd; returns when the input is done (true) or a
// signal stopped its conversion (false).
bool convertStation(const StationJob& job, const CliOptions& options, int eventFd);

// Where a worker is a program started again (Windows), it is qrlconvert with these arguments:
// the marker, "{report}" for its report pipe, the job's three fields, then the run's own arguments.
constexpr const char* kStationWorkerArgument = "--station-worker";
std::vector<std::string> stationWorkerArguments(const StationJob& job, const CliOptions& options);
// The worker's side: converts the job its arguments name (the marker first); the exit status.
int runStationWorker(const std::vector<std::string>& arguments);
