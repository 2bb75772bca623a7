// qrlconvert --register: each input station's scan read into a levelled grid, the campaign
// registered, its report, plan and summary written.
#pragma once

#include "app/cli/cli_options.h"
#include "app/cli/input_result.h"

#include <string>
#include <vector>

// File names of the registration's outputs in the output folder.
constexpr const char* kRegistrationReportName = "registration.json";
constexpr const char* kRegistrationPlanName = "registration.png";

// Registers the inputs (archives; a station is named after its file without the extension).
// An input that cannot be read is reported in errors and left out. Returns whether every
// station read was registered and every output written.
bool registerCampaignInputs(const std::vector<std::string>& inputs, const CliOptions& options,
                            std::vector<ErrorRecord>& errors);
