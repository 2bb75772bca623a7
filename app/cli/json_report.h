// The machine-readable report of a run: per input its outputs (size, points), the outputs it
// kept, its errors (code and reason) and its time.
#pragma once

#include "app/cli/cli_options.h"
#include "app/cli/input_result.h"
#include "app/driver/json_text.h"

#include <string>
#include <vector>

struct RunSummary {
    const CliOptions& options;
    int jobs;
    double seconds;
    const std::vector<InputResult>& results;
    const std::vector<ErrorRecord>& inputErrors; // names on the command line that gave no input
    std::vector<OutputRecord> runOutputs;        // outputs of the run as a whole (a flat GPS file)
    std::vector<std::string> runKept;
};

std::string jsonReport(const RunSummary& summary);
// Writes the report to target ("-": standard output), a file under a temporary name until it is
// complete. 0, or the errno of the first failure.
int writeJsonReport(const std::string& target, const std::string& report);
