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

// A dry run's inputs: outputs are paths only, no sizes; errors say why an input gives none.
struct PlanSummary {
    const CliOptions& options;
    const std::vector<InputResult>& inputs;
    const std::vector<ErrorRecord>& inputErrors;
    std::vector<std::string> runOutputs; // a flat GPS file
};

// The plan in the report's shape, with "dry_run": true and each output as {"path": ...}.
std::string dryRunReport(const PlanSummary& plan);
// Writes the report to target ("-": standard output), a file under a temporary name until it is
// complete. 0, or the errno of the first failure.
int writeJsonReport(const std::string& target, const std::string& report);
