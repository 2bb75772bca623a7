// Process-wide switches set once from the command line at start-up.
#pragma once

#include <string>
#include <vector>

namespace AppGlobals {

extern bool supportMode;

// The program's arguments without its own name, kept for the switches below.
void SetCommandLineArguments(std::vector<std::string> arguments);
const std::vector<std::string>& CommandLineArguments();

// Support mode is on when any argument is "/support" or "-support" in any case.
void EnableSpecialFeaturesFromCmdLineParameters();
bool IsSupportModeEnabled();

} // namespace AppGlobals
