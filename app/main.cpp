// Entry of QrlManager: usage and version without a display, a batch conversion with a file and
// an output folder, otherwise the window (with the one file named, if any).
#include "app/driver/app_globals.h"
#include "app/driver/batch_host.h"
#include "app/driver/command_line.h"
#include "app/driver/conversion_driver.h"
#include "app/driver/interruption.h"
#include "app/driver/converter_state.h"
#include "app/driver/list_model.h"
#include "app/driver/option_handlers.h"
#include "app/driver/output_folder.h"
#include "app/driver/version.h"
#include "app/ui/window_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A run that could not do what it was asked says so in its exit status: 1 when an item failed
// (a missing or unreadable file among them) or the output folder cannot be used, 2 when the
// command line names a file of no known type or an unknown format.
constexpr int exitItemFailed = 1;
constexpr int exitUsage = 2;

constexpr const char* kUsage =
    "Usage: QrlManager [FILE [OUTPUT_FOLDER [FORMAT]]] [/support]\n"
    "\n"
    "Without arguments the window opens; with one FILE the window opens with it listed.\n"
    "With a FILE and an OUTPUT_FOLDER the file is converted without a window:\n"
    "  FORMAT  Q4S, XYZ, XYZI, XYZRGB, XYZIRGB, LAS, LAZ, PTX or E57, any case (default LAS)\n"
    "  XYZ and XYZI are in the scanner's own frame; the other point lists are levelled by its tilt.\n"
    "  /support, -support   support mode (temperature logs, pulse-width parameter editor)\n"
    "  -h, --help, /?       this text\n"
    "  --version            the program's version\n"
    "\n"
    "Many stations, several formats, in parallel: qrlconvert --help.\n"
    "Exit status of a conversion: 0 converted; 1 an item failed (a missing or unreadable file\n"
    "among them) or the output folder cannot be used; 2 a file of no known type or an unknown\n"
    "FORMAT.\n";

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
    // A folder that cannot take the outputs stops the run before any work is done.
    const OutputFolderCheck folder = prepareOutputFolder(request.outputFolder);
    if (folder.error != 0) {
        host.ShowMessage(request.outputFolder + ": cannot be used as the output folder (" + folder.reason +
                         "); nothing converted.");
        return exitItemFailed;
    }
    if (folder.created && isatty(STDERR_FILENO))
        host.ShowMessage("made the output folder " + request.outputFolder);

    watchInterruptions();
    ConversionDriver driver(state, lists, host);
    driver.ConvertMainList(true, request.outputFolder);
    if (const int signal = interruptionSignal(); signal != 0) {
        host.ShowMessage(std::string("stopped by ") + interruptionName(signal) +
                         "; the outputs finished before it are kept");
        return interruptedExitStatus(signal);
    }
    if (isatty(STDOUT_FILENO))
        for (const std::string& path : host.written())
            std::printf("wrote %s\n", path.c_str());
    return host.failureCount() > 0 ? exitItemFailed : 0;
}

bool hasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineRequest request = classifyCommandLine(arguments);
    switch (request.kind) {
    case CommandLineKind::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case CommandLineKind::Version:
        std::printf("QrlManager %s\n", kQrlVersion);
        return 0;
    case CommandLineKind::UsageError:
        std::fprintf(stderr, "QrlManager: %s\nTry 'QrlManager --help' for more information.\n",
                     request.error.c_str());
        return exitUsage;
    case CommandLineKind::Batch:
    case CommandLineKind::Window:
        break;
    }
    AppGlobals::SetCommandLineArguments(arguments);
    AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();
    if (request.kind == CommandLineKind::Batch)
        return runBatch(arguments);
    if (!hasDisplay()) {
        std::fprintf(stderr, "QrlManager: no display to open the window on; to convert without one: "
                             "QrlManager FILE OUTPUT_FOLDER [FORMAT] (see --help)\n");
        return exitUsage;
    }
    return runWindow(argc, argv, request.file);
}
