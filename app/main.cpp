// Entry of QrlManager: a batch conversion with two or more arguments, otherwise the window.
#include "app/driver/app_globals.h"
#include "app/driver/batch_host.h"
#include "app/driver/command_line.h"
#include "app/driver/conversion_driver.h"
#include "app/driver/converter_state.h"
#include "app/driver/list_model.h"
#include "app/driver/option_handlers.h"
#include "app/ui/window_main.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A run that could not do what it was asked says so in its exit status: 1 when an item failed,
// 2 when the command line named nothing that can be converted.
constexpr int exitItemFailed = 1;
constexpr int exitUsage = 2;

int runBatch(const std::vector<std::string>& arguments)
{
    ConverterState state;
    FileLists lists;
    BatchHost host(stderr, isatty(STDERR_FILENO) != 0);
    const BatchRequest request = batchRequestFromArguments(arguments);

    state.batchMode = true;
    if (lists.AddItem(request.file, -1) < 0) {
        host.ShowMessage(request.file + ": not a file type that can be converted (.q4a, .q4r, .q4i, .q4s, .cal, "
                                        ".q4m, .txt); nothing converted.");
        return exitUsage;
    }
    lists.selectMain(0, state.options.preview);
    if (!applyBatchRequest(state, request)) {
        host.ShowMessage("unknown output format \"" + request.keyword + "\" (known: " + knownFormatKeywords() +
                         "); nothing converted.");
        return exitUsage;
    }
    // Checking the format's radio button also sets the options it imposes.
    selectCloudFormat(state.options, state.options.cloudFormat);

    ConversionDriver driver(state, lists, host);
    driver.ConvertMainList(true);
    return host.failureCount() > 0 ? exitItemFailed : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    AppGlobals::SetCommandLineArguments(arguments);
    AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();

    if (isBatchCommandLine(arguments))
        return runBatch(arguments);

    return runWindow(argc, argv);
}
