// Entry of qrlconvert: the headless converter for many stations, in parallel.
#include "app/cli/cli_options.h"
#include "app/cli/dry_run.h"
#include "app/cli/input_search.h"
#include "app/driver/interruption.h"
#include "app/cli/json_report.h"
#include "app/cli/progress_display.h"
#include "app/cli/registration_summary.h"
#include "app/cli/station_info.h"
#include "app/cli/station_pool.h"
#include "app/driver/campaign_registration.h"
#include "app/driver/gps_coords.h"
#include "app/driver/output_names.h"
#include "app/driver/private_folder.h"
#include "app/driver/version.h"
#include "platform/utf8_path.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

constexpr int exitSomeFailed = 1;
constexpr int exitUsage = 2;

void reportError(const ErrorRecord& error)
{
    std::fprintf(stderr, "qrlconvert: %s: %s\n", error.item.c_str(), error.reason.c_str());
}

int listPlannedOutputs(const std::vector<StationJob>& jobs, const CliOptions& options)
{
    int status = 0;
    for (const StationJob& job : jobs) {
        std::string error;
        const std::vector<std::string> outputs = plannedOutputs(job.input, job.outputFolder, options, error);
        std::printf("%s\n", job.input.c_str());
        for (const std::string& output : outputs)
            std::printf("  %s\n", output.c_str());
        if (!error.empty()) {
            reportError({kErrorInput, job.input, error, {}, {}});
            status = exitSomeFailed;
        }
    }
    return status;
}

// GPSCoords.csv of the run: one per station folder, or one for all in a flat output folder.
void writeGpsFile(const std::string& folder, const std::vector<std::string>& lines, const CliOptions& options,
                  std::vector<OutputRecord>& outputs, std::vector<std::string>& kept, std::vector<ErrorRecord>& errors)
{
    if (lines.empty())
        return;
    const std::string path = withTrailingDelimiter(folder) + kGpsCoordsFileName;
    std::error_code error;
    if (options.existing == ExistingOutputs::Keep && std::filesystem::exists(platform::utf8Path(path), error)) {
        kept.push_back(path);
        return;
    }
    if (const int failure = writeGpsCoordsFile(folder, lines); failure != 0) {
        errors.push_back({kErrorWrite, kGpsCoordsFileName, "cannot write " + path + ": " + std::strerror(failure), failure,
                          failure});
        reportError(errors.back());
        return;
    }
    const uintmax_t bytes = std::filesystem::file_size(platform::utf8Path(path), error);
    outputs.push_back({path, error ? std::nullopt : std::optional<uint64_t>(bytes), std::nullopt});
}

// The claims folder of a flat run, made in the private temporary folder and removed with it.
class SharedNameClaims {
public:
    explicit SharedNameClaims(bool wanted) : folder_(wanted ? makePrivateTempFolder() : std::string()) {}
    ~SharedNameClaims()
    {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(platform::utf8Path(folder_), ignored);
    }
    SharedNameClaims(const SharedNameClaims&) = delete;
    SharedNameClaims& operator=(const SharedNameClaims&) = delete;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// --info: the facts of every station found, as text on standard output or as JSON.
int printStationInfo(const InputSearch& search, const CliOptions& options)
{
    const std::vector<StationInfo> infos = readStationInfos(search.files);
    bool anyFailed = !search.errors.empty();
    for (const StationInfo& info : infos) {
        if (!info.error.empty()) {
            reportError({kErrorInput, info.input, info.error, {}, {}});
            anyFailed = true;
        }
    }
    if (options.jsonReport.empty()) {
        std::fputs(stationInfoText(infos).c_str(), stdout);
    } else if (const int error = writeJsonReport(options.jsonReport, stationInfoJson(infos)); error != 0) {
        reportError({"report", options.jsonReport, "the facts cannot be written: " + std::string(std::strerror(error)),
                     {}, error});
        anyFailed = true;
    }
    return anyFailed ? exitSomeFailed : 0;
}

// --register: the stations registered, left-out archives and failed writes said on standard
// error, the table on standard output. Whether everything was registered and written.
bool registerStations(const std::vector<std::string>& archives, const CliOptions& options)
{
    platform::Workers workers(platform::configuredThreads());
    const CampaignRegistrationRequest request{archives, options.outputFolder, options.reference, options.ignoreTilt,
                                              options.ignoreGps};
    const CampaignRegistrationRun run = runCampaignRegistration(
        workers, request, [](const CampaignRegistrationProgress&) { return interruptionSignal() == 0; });
    for (const LeftOutStation& station : run.leftOut)
        reportError({kErrorInput, station.archive, "left out of the registration: " + station.reason, {}, {}});
    for (const std::string& error : run.writeErrors)
        reportError({kErrorWrite, "registration", error, {}, {}});
    if (!run.stopped && options.verbosity != Verbosity::Quiet)
        std::fputs(registrationSummary(run.result).c_str(), stdout);
    return run.complete();
}

int workerCount(const CliOptions& options, size_t inputs)
{
    int workers = options.jobs;
    if (workers <= 0)
        workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), std::max<size_t>(inputs, 1)));
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments.front() == kStationWorkerArgument)
        return runStationWorker(arguments);
    const CliParse parse = parseCliArguments(arguments);
    if (!parse.error.empty()) {
        std::fprintf(stderr, "qrlconvert: %s\nTry 'qrlconvert --help' for more information.\n", parse.error.c_str());
        return exitUsage;
    }
    const CliOptions& options = parse.options;
    if (options.help) {
        std::fputs(cliUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qrlconvert %s\n", kQrlVersion);
        return 0;
    }

    const InputSearch search = findInputs(options.inputs, options.recursive);
    for (const ErrorRecord& error : search.errors)
        reportError(error);
    if (search.files.empty()) {
        std::fprintf(stderr, "qrlconvert: nothing to convert\n");
        return exitUsage;
    }
    if (options.info)
        return printStationInfo(search, options);
    if (options.listInputs) {
        for (const std::string& file : search.files)
            std::printf("%s\n", file.c_str());
        return search.errors.empty() ? 0 : exitSomeFailed;
    }

    const bool flat = options.layout == OutputLayout::Flat;
    const std::vector<std::string> folders = stationFolders(search.files, options.outputFolder, flat);
    std::vector<StationJob> jobs;
    for (size_t i = 0; i < search.files.size(); ++i)
        jobs.push_back({search.files[i], folders[i], {}});
    if (options.dryRun)
        return std::max(listPlannedOutputs(jobs, options), search.errors.empty() ? 0 : exitSomeFailed);

    std::error_code error;
    std::filesystem::create_directories(platform::utf8Path(options.outputFolder), error);
    if (error) {
        reportError({kErrorOutputFolder, options.outputFolder, "cannot be made (" + error.message() + ")", {}, error.value()});
        return exitSomeFailed;
    }

    std::vector<ErrorRecord> inputErrors = search.errors;
    bool registrationFailed = false;
    if (options.registerStations) {
        watchInterruptions();
        registrationFailed = !registerStations(search.files, options);
        if (const int signal = interruptionSignal(); signal != 0) {
            std::fprintf(stderr, "qrlconvert: stopped by %s; nothing of the registration was written\n",
                         interruptionName(signal));
            return interruptedExitStatus(signal);
        }
        if (options.registerOnly)
            return registrationFailed || !search.errors.empty() ? exitSomeFailed : 0;
    }

    const auto start = std::chrono::steady_clock::now();
    const int workers = workerCount(options, jobs.size());
    ProgressDisplay display(jobs, options.verbosity, stderr, isatty(STDERR_FILENO) != 0, stdout);
    watchInterruptions();
    // Stations of one name from several archives must not replace each other in a flat
    // layout: the workers claim their output names in a folder they share.
    const SharedNameClaims claims(flat);
    for (StationJob& job : jobs)
        job.nameClaims = claims.folder();
    std::vector<InputResult> results = runStationPool(jobs, options, workers, display);
    if (const int signal = interruptionSignal(); signal != 0) {
        // The workers are gone with their temporary files; finished outputs stay, nothing else
        // (GPS files, report) is written.
        std::fprintf(stderr, "qrlconvert: stopped by %s; the outputs finished before it are kept\n",
                     interruptionName(signal));
        return interruptedExitStatus(signal);
    }

    std::vector<OutputRecord> runOutputs;
    std::vector<std::string> runKept;
    if (flat) {
        std::vector<std::string> lines;
        for (const InputResult& result : results)
            lines.insert(lines.end(), result.gpsLines.begin(), result.gpsLines.end());
        writeGpsFile(options.outputFolder, lines, options, runOutputs, runKept, inputErrors);
    } else {
        for (InputResult& result : results)
            writeGpsFile(result.outputFolder, result.gpsLines, options, result.outputs, result.kept, result.errors);
    }

    bool anyFailed = !inputErrors.empty() || registrationFailed;
    for (const InputResult& result : results)
        anyFailed = anyFailed || result.failed();
    if (!options.jsonReport.empty()) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const RunSummary summary{options, workers, seconds, results, inputErrors, runOutputs, runKept};
        if (const int error = writeJsonReport(options.jsonReport, jsonReport(summary)); error != 0) {
            reportError({"report", options.jsonReport, "the report cannot be written: " + std::string(std::strerror(error)),
                         {}, error});
            anyFailed = true;
        }
    }
    return anyFailed ? exitSomeFailed : 0;
}
