// Entry of qrlconvert: the headless converter for many stations, in parallel.
#include "app/cli/cli_options.h"
#include "app/cli/dry_run.h"
#include "app/cli/input_search.h"
#include "app/driver/interruption.h"
#include "app/cli/json_report.h"
#include "app/cli/output_points.h"
#include "app/cli/progress_display.h"
#include "app/cli/registration_summary.h"
#include "app/cli/station_info.h"
#include "app/cli/station_pool.h"
#include "app/driver/campaign_files.h"
#include "app/driver/campaign_registration.h"
#include "app/driver/gps_coords.h"
#include "app/driver/output_names.h"
#include "app/driver/private_folder.h"
#include "app/driver/version.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

constexpr int exitSomeFailed = 1;
constexpr int exitUsage = 2;

void reportError(const ErrorRecord& error)
{
    std::fprintf(stderr, "qrlconvert: %s: %s\n", error.item.c_str(), error.reason.c_str());
}

// --dry-run: each input's outputs under its name, or the plan as the JSON report with --json.
// The GPS coordinates file is planned where the run would write it: in each station's folder,
// or once for a flat run.
int listPlannedOutputs(const std::vector<StationJob>& jobs, const CliOptions& options,
                       const std::vector<ErrorRecord>& inputErrors)
{
    OutputPlanner planner(options);
    std::vector<InputResult> inputs;
    bool runGpsFile = false;
    for (const StationJob& job : jobs) {
        OutputPlan plan = planner.plan(job.input, job.outputFolder);
        InputResult& input = inputs.emplace_back(InputResult{job.input, job.outputFolder, {}, {}, {}, {}, 0, false});
        if (plan.gpsLine && options.layout == OutputLayout::PerStation)
            plan.outputs.push_back(withTrailingDelimiter(job.outputFolder) + kGpsCoordsFileName);
        runGpsFile = runGpsFile || (plan.gpsLine && options.layout == OutputLayout::Flat);
        for (std::string& output : plan.outputs)
            input.outputs.push_back({std::move(output), std::nullopt, std::nullopt});
        if (!plan.error.empty()) {
            input.errors.push_back({kErrorInput, job.input, plan.error, {}, {}});
            reportError(input.errors.back());
        }
    }
    std::vector<std::string> runOutputs;
    if (runGpsFile)
        runOutputs.push_back(withTrailingDelimiter(options.outputFolder) + kGpsCoordsFileName);

    bool failed = !inputErrors.empty();
    for (const InputResult& input : inputs)
        failed = failed || input.failed();
    if (options.jsonReport != "-") {
        for (const InputResult& input : inputs) {
            std::printf("%s\n", input.input.c_str());
            for (const OutputRecord& output : input.outputs)
                std::printf("  %s\n", output.path.c_str());
        }
        for (const std::string& output : runOutputs)
            std::printf("%s\n", output.c_str());
    }
    if (!options.jsonReport.empty()) {
        const std::string report = dryRunReport({options, inputs, inputErrors, runOutputs});
        if (const int error = writeJsonReport(options.jsonReport, report); error != 0) {
            reportError({"report", options.jsonReport, "the report cannot be written: " + std::string(std::strerror(error)),
                         {}, error});
            failed = true;
        }
    }
    return failed ? exitSomeFailed : 0;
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

// --register with E57: the stations' E57 outputs joined into OUT/campaign.e57.
void writeCampaignFile(const std::vector<InputResult>& results, const CliOptions& options,
                       std::vector<OutputRecord>& outputs, std::vector<std::string>& kept,
                       std::vector<ErrorRecord>& errors)
{
    const std::string path = withTrailingDelimiter(options.outputFolder) + kCampaignE57Name;
    std::error_code error;
    if (options.existing == ExistingOutputs::Keep && std::filesystem::exists(platform::utf8Path(path), error)) {
        kept.push_back(path);
        return;
    }
    std::vector<std::string> stationFiles;
    for (const InputResult& result : results) {
        for (const OutputRecord& output : result.outputs) {
            if (platform::utf8Path(output.path).extension() == ".e57")
                stationFiles.push_back(output.path);
        }
    }
    const std::string failure = writeCampaignE57(qrlNuboAllocIntf, stationFiles, options.outputFolder,
                                                 options.existing != ExistingOutputs::Overwrite);
    if (!failure.empty()) {
        errors.push_back({kErrorWrite, kCampaignE57Name, failure, {}, {}});
        reportError(errors.back());
        return;
    }
    const uintmax_t bytes = std::filesystem::file_size(platform::utf8Path(path), error);
    outputs.push_back({path, error ? std::nullopt : std::optional<uint64_t>(bytes), std::nullopt});
}

bool wants(const CliOptions& options, CloudFormat format)
{
    return std::find(options.formats.begin(), options.formats.end(), format) != options.formats.end();
}

// The options the station workers run with: with --merge, LAZ is joined from the stations' LAS
// files (the library codes LAZ but does not decode it), so they write LAS as well.
CliOptions workerOptionsFor(const CliOptions& options)
{
    CliOptions worker = options;
    if (options.merge && wants(options, CloudFormat::LAZ) && !wants(options, CloudFormat::LAS)) {
        worker.formats.push_back(CloudFormat::LAS);
        const auto inputsOnly = std::find(worker.arguments.begin(), worker.arguments.end(), "--");
        worker.arguments.insert(inputsOnly, "--formats=LAS");
    }
    return worker;
}

// --merge: the stations' point clouds joined into OUT/campaign.<ext> per format, thinned by
// --spacing; the stations' own files of a joined format go once the join is in place.
void mergeStationClouds(std::vector<InputResult>& results, const CliOptions& options,
                        std::vector<OutputRecord>& outputs, std::vector<ErrorRecord>& errors)
{
    const auto extension = [](CloudFormat format) {
        return std::string(cloudOutputExtension(format, OutputNaming::Telling));
    };
    struct Merged {
        std::string source;  // the extension of the stations' files it is made of
        std::string extension;
        int32_t format;
    };
    std::vector<Merged> joins;
    for (const CloudFormat format : options.formats) {
        if (format == CloudFormat::LAS || format == CloudFormat::LAZ)
            joins.push_back({extension(CloudFormat::LAS), extension(format),
                             format == CloudFormat::LAS ? QRLNUBO_MERGED_LAS : QRLNUBO_MERGED_LAZ});
        else if (format != CloudFormat::Q4S && format != CloudFormat::PTX && format != CloudFormat::E57)
            joins.push_back({extension(format), extension(format), QRLNUBO_MERGED_TEXT});
    }
    const auto endsWith = [](const std::string& path, const std::string& ending) {
        return path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    };
    // The stations' files of these extensions go at the end; a failed join keeps its sources.
    std::set<std::string> joinedAway;
    for (const Merged& merged : joins)
        joinedAway.insert({merged.source, merged.extension});
    for (const Merged& merged : joins) {
        std::vector<std::string> stationFiles;
        for (const InputResult& result : results) {
            for (const OutputRecord& output : result.outputs) {
                if (output.points && endsWith(output.path, merged.source))
                    stationFiles.push_back(output.path);
            }
        }
        const std::string path = withTrailingDelimiter(options.outputFolder) + kMergedCloudStem + merged.extension;
        const std::string failure = writeMergedCloud(qrlNuboAllocIntf, stationFiles, options.spacing, merged.format,
                                                     path, options.existing != ExistingOutputs::Overwrite);
        if (!failure.empty()) {
            errors.push_back({kErrorWrite, fileNameOf(path), failure, {}, {}});
            reportError(errors.back());
            joinedAway.erase(merged.source);
            joinedAway.erase(merged.extension);
            continue;
        }
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(platform::utf8Path(path), error);
        outputs.push_back({path, error ? std::nullopt : std::optional<uint64_t>(bytes), pointsInOutput(path)});
    }
    for (InputResult& result : results) {
        std::erase_if(result.outputs, [&](const OutputRecord& output) {
            const bool joined = output.points && std::any_of(joinedAway.begin(), joinedAway.end(), [&](const std::string& e) {
                                    return endsWith(output.path, e);
                                });
            if (joined)
                std::remove(output.path.c_str());
            return joined;
        });
    }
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

// The registered stations' poses, by archive.
using CampaignPoses = std::map<std::string, std::array<double, 16>>;

// --register: the stations registered, left-out archives and failed writes said on standard
// error, the table on standard output, and the registered stations' poses in poses. Whether
// everything was registered and written.
bool registerStations(const std::vector<std::string>& archives, const CliOptions& options, CampaignPoses& poses)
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
    for (size_t i = 0; i < run.result.stations.size() && i < run.stationArchives.size(); ++i) {
        const registration::StationResult& station = run.result.stations[i];
        if (station.status != registration::StationStatus::Registered) {
            if (!options.registerOnly)
                reportError({kErrorInput, run.stationArchives[i],
                             "not converted, since it has no place in the campaign frame: " + station.reason, {}, {}});
            continue;
        }
        std::array<double, 16>& pose = poses[run.stationArchives[i]];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                pose[size_t(4 * row + column)] = station.pose(row, column);
        }
    }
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
        return listPlannedOutputs(jobs, options, search.errors);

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
        CampaignPoses poses;
        registrationFailed = !registerStations(search.files, options, poses);
        if (const int signal = interruptionSignal(); signal != 0) {
            std::fprintf(stderr, "qrlconvert: stopped by %s; nothing of the registration was written\n",
                         interruptionName(signal));
            return interruptedExitStatus(signal);
        }
        if (options.registerOnly)
            return registrationFailed || !search.errors.empty() ? exitSomeFailed : 0;
        // Every output in the campaign frame: a station without a place in it is not converted.
        for (StationJob& job : jobs) {
            if (const auto found = poses.find(job.input); found != poses.end())
                job.campaignPose = found->second;
        }
        std::erase_if(jobs, [](const StationJob& job) { return !job.campaignPose; });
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
    std::vector<InputResult> results = runStationPool(jobs, workerOptionsFor(options), workers, display);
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

    if (options.registerStations && wants(options, CloudFormat::E57))
        writeCampaignFile(results, options, runOutputs, runKept, inputErrors);
    if (options.merge)
        mergeStationClouds(results, options, runOutputs, inputErrors);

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
