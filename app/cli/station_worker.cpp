// The station worker: a converter host that turns the driver's reports into event lines.
#include "app/cli/station_worker.h"

#include "app/cli/input_progress.h"
#include "app/cli/input_result.h"
#include "app/driver/interruption.h"
#include "app/cli/output_points.h"
#include "app/cli/worker_events.h"
#include "app/driver/app_globals.h"
#include "app/driver/conversion_driver.h"
#include "app/driver/option_handlers.h"
#include "app/driver/output_names.h"
#include "platform/file_io.h"
#include "platform/worker_process.h"
#include "platform/utf8_path.h"

#include <charconv>
#include <filesystem>

namespace {

std::string numberOrEmpty(int64_t value) { return value != 0 ? std::to_string(value) : std::string(); }

class EventWriter {
public:
    explicit EventWriter(int fd) : fd_(fd) {}

    void send(const WorkerEvent& event)
    {
        const std::string line = encodeWorkerEvent(event);
        // A short write means the parent is gone; the conversion goes on and its files are kept.
        platform::writeFile(fd_, line.data(), static_cast<int64_t>(line.size()));
    }

private:
    int fd_;
};

// Answers as batch mode does (the overwrite decision is preset for --keep-existing) and reports.
class WorkerHost : public ConverterHost {
public:
    WorkerHost(EventWriter& events, InputProgress progress) : events_(events), progress_(std::move(progress)) {}

    std::string ChooseFolder(const std::string& initialFolder) override { return initialFolder; }
    int QueryOverwrite(const std::string&) override { return owYes; }
    void ShowMessage(const std::string& text) override { events_.send({kEventMessage, {text}}); }
    void ProcessPendingEvents() override {}
    // Ctrl-C or SIGTERM: the driver stops as the window's stop button stops it, and its
    // temporary outputs and folders are removed on the way out.
    bool StopRequested() override { return interruptionSignal() != 0; }
    void ItemFailed(const std::string& item, const std::string& what) override
    {
        events_.send({kEventFailed, {item, what}});
    }
    void ItemFailedWithCodes(const std::string& item, const std::string& what, const FailureCodes& codes) override
    {
        events_.send({kEventFailed, {item, what, codes.write ? kErrorWrite : kErrorConversion, numberOrEmpty(codes.result),
                                     numberOrEmpty(codes.systemError)}});
    }
    // The input's one figure, not the stage's bar, which starts again with every stage.
    void ShowProgress(const ProgressPanel& panel) override
    {
        const int position = progress_.update(panel.position, panel.label);
        if (position == shownPosition_ && panel.label == shownLabel_)
            return;
        shownPosition_ = position;
        shownLabel_ = panel.label;
        events_.send({kEventProgress, {std::to_string(position), panel.label}});
    }
    void OutputWritten(const std::string& path, bool pointCloud) override
    {
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(platform::utf8Path(path), error);
        const std::optional<uint64_t> points = pointCloud ? pointsInOutput(path) : std::nullopt;
        events_.send({kEventOutput,
                      {path, error ? std::string() : std::to_string(bytes), points ? std::to_string(*points) : ""}});
    }
    void OutputKept(const std::string& path) override { events_.send({kEventKept, {path}}); }

private:
    EventWriter& events_;
    InputProgress progress_;
    std::string shownLabel_;
    int shownPosition_ = -1;
};

} // namespace

ConverterOptions converterOptionsFor(const CliOptions& options)
{
    ConverterOptions converter;
    converter.preview = false;
    converter.naming = OutputNaming::Telling;
    // The first format leads unless it is a text list.
    selectCloudFormat(converter, options.formats.front());
    selectCloudFormats(converter, options.formats);
    if (options.ignoreGps && converter.ignoreGPSEnabled)
        converter.ignoreGPS = true;
    if (options.ignoreTilt && converter.ignoreTiltEnabled)
        converter.ignoreTilt = true;
    // The lists follow the tilt choice of the run, not the leading format's enabled state.
    converter.levelTextLists = options.level && !options.ignoreTilt;
    converter.writePictures = options.pictures != PictureChoice::None;
    converter.imageFormat = options.pictures == PictureChoice::Png    ? ImageFormat::Png
                            : options.pictures == PictureChoice::Tiff ? ImageFormat::Tiff
                                                                      : ImageFormat::Jpeg;
    converter.backupReplacedOutputs = options.existing != ExistingOutputs::Overwrite;
    return converter;
}

bool convertStation(const StationJob& job, const CliOptions& options, int eventFd)
{
    EventWriter events(eventFd);
    AppGlobals::supportMode = options.support;
    std::error_code error;
    std::filesystem::create_directories(platform::utf8Path(job.outputFolder), error);
    if (error) {
        events.send({kEventFailed, {job.outputFolder, "the output folder cannot be made (" + error.message() + ")",
                                    kErrorOutputFolder, "", numberOrEmpty(error.value())}});
        return true;
    }
    ConverterState state;
    FileLists lists;
    if (lists.AddItem(job.input, -1) < 0) {
        events.send({kEventFailed, {job.input, "not a file type that can be converted"}});
        return true;
    }
    lists.selectMain(0, false);
    state.options = converterOptionsFor(options);
    state.options.campaignPose = job.campaignPose;
    std::vector<std::string> entries;
    for (const ListItem& item : lists.contentsList().items())
        entries.push_back(item.text);
    if (entries.empty())
        entries.push_back(fileNameOf(job.input));
    WorkerHost host(events, InputProgress(planStages(entries, requestedCloudFormats(state.options),
                                                     state.options.writePictures)));
    // Batch mode replaces without asking; keeping existing outputs is a "no to all" given at
    // the start of the run.
    state.batchMode = options.existing != ExistingOutputs::Keep;
    state.overwriteDecision = state.batchMode ? OverwriteForRun::Ask : OverwriteForRun::KeepAll;
    state.gpsLines.emplace();
    if (!job.nameClaims.empty())
        state.nameClaims = {withTrailingDelimiter(job.outputFolder), withTrailingDelimiter(job.nameClaims)};

    ConversionDriver driver(state, lists, host);
    const std::vector<ListItem> items = lists.mainList().items();
    driver.ConvertListItems(&items, nullptr, OutputTarget{job.outputFolder});
    for (const std::string& line : *state.gpsLines)
        events.send({kEventGps, {line}});
    return interruptionSignal() == 0;
}

std::vector<std::string> stationWorkerArguments(const StationJob& job, const CliOptions& options)
{
    std::vector<std::string> arguments{kStationWorkerArgument, "{report}", job.input, job.outputFolder,
                                       job.nameClaims, campaignPoseArgument(job.campaignPose)};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    return arguments;
}

int runStationWorker(const std::vector<std::string>& arguments)
{
    constexpr size_t runArguments = 6;
    if (arguments.size() < runArguments || arguments[0] != kStationWorkerArgument)
        return 2;
    const int reportFile = platform::openReportArgument(arguments[1]);
    const CliParse parse = parseCliArguments({arguments.begin() + runArguments, arguments.end()});
    const std::optional<std::array<double, 16>> pose = parseCampaignPoseArgument(arguments[5]);
    if (reportFile < 0 || !parse.error.empty() || (!arguments[5].empty() && !pose))
        return 2;
    watchInterruptions();
    const StationJob job{arguments[2], arguments[3], arguments[4], pose};
    const bool completed = convertStation(job, parse.options, reportFile);
    platform::closeFile(reportFile);
    return completed ? 0 : interruptedExitStatus(interruptionSignal());
}

std::string campaignPoseArgument(const std::optional<std::array<double, 16>>& pose)
{
    std::string text;
    if (!pose)
        return text;
    for (const double value : *pose) {
        if (!text.empty())
            text += ',';
        char number[32];
        // The shortest text that reads back as the same double.
        const std::to_chars_result end = std::to_chars(number, number + sizeof(number), value);
        text.append(number, end.ptr);
    }
    return text;
}

std::optional<std::array<double, 16>> parseCampaignPoseArgument(const std::string& text)
{
    std::array<double, 16> pose;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (size_t i = 0; i < pose.size(); ++i) {
        if (i > 0 && (at == end || *at++ != ','))
            return std::nullopt;
        const std::from_chars_result read = std::from_chars(at, end, pose[i]);
        if (read.ec != std::errc())
            return std::nullopt;
        at = read.ptr;
    }
    return at == end ? std::optional(pose) : std::nullopt;
}
