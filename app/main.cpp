// Entry of QrlManager: a batch conversion with two or more arguments, otherwise the window.
#include "app/driver/app_globals.h"
#include "app/driver/command_line.h"
#include "app/driver/converter_state.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int exitUsage = 2;

int runBatch(const std::vector<std::string>& arguments)
{
    ConverterState state;
    const BatchRequest request = batchRequestFromArguments(arguments);
    if (!applyBatchRequest(state, request)) {
        std::fprintf(stderr, "QrlManager: unknown output format \"%s\" (known: %s); nothing converted.\n",
                     request.keyword.c_str(), knownFormatKeywords().c_str());
        return exitUsage;
    }
    std::printf("QrlManager batch run\n  file:          %s\n  output folder: %s\n  format:        %s (%s)\n"
                "  support mode:  %s\n",
                request.file.c_str(), state.batchOutputFolder.c_str(), request.keyword.c_str(),
                cloudFormatInfo(state.options.cloudFormat).caption, AppGlobals::IsSupportModeEnabled() ? "on" : "off");
    std::fprintf(stderr, "QrlManager: this build reads the command line only; nothing was converted.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    AppGlobals::SetCommandLineArguments(arguments);
    AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();

    if (isBatchCommandLine(arguments))
        return runBatch(arguments);

    std::fprintf(stderr, "usage: QrlManager file outputFolder [Q4S|XYZ|XYZI|XYZRGB|XYZIRGB|LAS|PTX] [/support]\n"
                         "QrlManager: this build has no window yet; give a file and an output folder.\n");
    return exitUsage;
}
