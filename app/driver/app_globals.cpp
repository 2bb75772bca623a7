// Support-mode switch and the arguments it is read from.
#include "app/driver/app_globals.h"

#include "app/driver/text_case.h"

namespace AppGlobals {

bool supportMode = false;

namespace {
std::vector<std::string>& storedArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

void SetCommandLineArguments(std::vector<std::string> arguments) { storedArguments() = std::move(arguments); }

const std::vector<std::string>& CommandLineArguments() { return storedArguments(); }

void EnableSpecialFeaturesFromCmdLineParameters()
{
    supportMode = false;
    for (const std::string& argument : storedArguments()) {
        const std::string lower = asciiLower(argument);
        if (lower == "/support" || lower == "-support") {
            supportMode = true;
            break;
        }
    }
}

bool IsSupportModeEnabled() { return supportMode; }

} // namespace AppGlobals
