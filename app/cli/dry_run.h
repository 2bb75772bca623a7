// --dry-run: the outputs a conversion would write, without writing anything.
#pragma once

#include "app/cli/cli_options.h"

#include <set>
#include <string>
#include <vector>

// What one input would write.
struct OutputPlan {
    std::vector<std::string> outputs; // in the order the conversion writes them
    bool gpsLine = false;             // the station gives a line of the GPS coordinates file
    std::string error;                // why nothing can be planned: the archive cannot be read
};

// The outputs of a run's inputs, one after the other, each name numbered as the conversion
// numbers a name taken earlier in the run.
class OutputPlanner {
public:
    explicit OutputPlanner(const CliOptions& options) : options_(options) {}
    OutputPlan plan(const std::string& input, const std::string& outputFolder);

private:
    const CliOptions& options_;
    std::set<std::string> taken_;
};
