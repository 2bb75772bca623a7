// Reading the stations for registration: the archive's first raw scan converted into a grid in
// a private folder, loaded and levelled as the exports do; then the registration and its outputs.
#include "app/driver/campaign_registration.h"

#include "app/driver/file_types.h"
#include "app/driver/private_folder.h"
#include "app/driver/registration_plan.h"
#include "app/driver/registration_report.h"
#include "app/driver/station_grid.h"
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "platform/pending_file.h"
#include "registration/grid_station.h"
#include "platform/utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

// Every cell: the normals need close grid neighbours; registration thins the points itself.
constexpr int kRegistrationGridStep = 1;

// A station is named after its file without folder or extension, for example "/data/north 3.q4a"
// gives "north 3"; going through the UTF-8 path keeps non-ASCII names intact.
std::string stationName(const std::string& path)
{
    return platform::utf8Text(platform::utf8Path(path).stem());
}

// The scan's conversion reported as the station's share of the reading; false from the
// observer cancels the read.
class ReadingObserver : public QLSRawToQrlObserver {
public:
    // The observer is held by reference, so it must outlive this object; the progress is a copy
    // whose permille this object advances.
    ReadingObserver(const CampaignRegistrationObserver& observer, CampaignRegistrationProgress progress)
        : observer_(observer), progress_(std::move(progress))
    {
    }

    void FileInfo(const __QLSRawFileInfo&) override {}
    void UsingPulseWidthParameters(int, const double*) override {}
    void EqualizationDone(double, double, double, double) override {}
    void ColumnMissScan(int, int) override {}
    bool Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total) override
    {
        // The columns' pass stands for the reading, and the read's end (idle with every column)
        // for its end; the other reports only ask about a stop.
        int permille = progress_.permille;
        // For example column 250 of 1000 gives 250 permille; std::max keeps the report from going
        // back, and the 64-bit product cannot overflow for large column counts.
        if (phase == QLSRawFileReader::rpColumn && total > 0)
            permille = std::max(permille, int(int64_t{current} * 1000 / total));
        else if (phase == QLSRawFileReader::rpIdle && total > 0 && current >= total)
            permille = 1000;
        // The observer is called only when permille changes, so each value reaches it at most
        // once.
        if (permille == progress_.permille)
            return !stopped_;
        progress_.permille = permille;
        // Once stopped, the flag stays set and the observer is no longer asked; without an
        // observer the read never stops.
        stopped_ = stopped_ || (observer_ && !observer_(progress_));
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    const CampaignRegistrationObserver& observer_;
    CampaignRegistrationProgress progress_;
    bool stopped_ = false;
};

// The station's levelled grid, or why not.
std::string readStation(platform::Workers& workers, const std::string& input, const std::string& folder,
                        ReadingObserver& observer, registration::LevelledGrid& grid)
{
    // The archive is read from this stream, which is closed when the function returns.
    QLSFileStream file;
    if (file.Open(input.c_str(), QLSFileStream::ofRead) != 0)
        return "cannot be opened";
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0)
        return "is not a readable station archive";
    // Only the first entry whose name marks a raw scan is used.
    int scan = -1;
    for (int i = 0; i < archive.GetFileCount() && scan < 0; ++i) {
        if (getFileTypeFromName(archive.GetFileName(i)) == ftRawScan)
            scan = i;
    }
    QLSStream* stream = scan >= 0 ? archive.GetStream(scan) : nullptr;
    if (stream == nullptr)
        return "holds no raw scan";
    // The grid has a fixed name in the folder; stations are read one at a time, so each reuses it.
    const std::string gridPath = folder + "station.q4s";
    ScanFacts facts;
    const int converted = convertRawToReducedGrid(workers, stream, gridPath, kRegistrationGridStep, &observer, facts);
    std::string error;
    // A stop is checked first, so a cancelled read is reported as stopped whatever the converter
    // returned.
    if (observer.stopped())
        error = "stopped";
    else if (converted < 0)
        error = "its raw scan cannot be read (" + std::to_string(converted) + ")";
    else
        error = registration::loadLevelledGrid(workers, gridPath, grid);
    // The grid file is removed after loading, whatever the outcome.
    std::remove(gridPath.c_str());
    return error;
}

// The stations the request names, read in turn; false when the observer stopped the run.
bool readStations(platform::Workers& workers, const CampaignRegistrationRequest& request,
                  const CampaignRegistrationObserver& observer, std::vector<registration::LevelledGrid>& stations,
                  std::vector<std::string>& stationArchives, std::vector<LeftOutStation>& leftOut)
{
    // Without a folder no station can be read: each archive is left out with the system's error,
    // and true lets the registration run anyway, on no stations.
    const std::string folder = makePrivateTempFolder();
    if (folder.empty()) {
        for (const std::string& archive : request.archives)
            leftOut.push_back({archive, std::string("no private temporary folder: ") + std::strerror(errno)});
        return true;
    }
    const int count = int(request.archives.size());
    bool stopped = false;
    for (int i = 0; i < count && !stopped; ++i) {
        const std::string& archive = request.archives[size_t(i)];
        registration::LevelledGrid grid;
        grid.name = stationName(archive);
        // The report starts at permille -1, so the scan's first reported value always differs and
        // reaches the observer.
        ReadingObserver reading(observer, {CampaignRegistrationProgress::Step::Reading, i, count, -1, grid.name});
        const std::string error = readStation(workers, archive, folder, reading, grid);
        // A stop drops this station and ends the loop; the caller then returns the run as stopped
        // without registering the stations already read.
        stopped = reading.stopped();
        if (stopped)
            break;
        if (!error.empty()) {
            leftOut.push_back({archive, error});
            continue;
        }
        // Clearing the flag makes the registration treat the station as unlevelled.
        if (request.ignoreTilt)
            grid.levelled = false;
        if (request.ignoreGps)
            grid.gps.reset();
        stations.push_back(std::move(grid));
        stationArchives.push_back(archive);
    }
    // The folder and anything left in it are removed after all stations; a failure to remove is
    // ignored.
    std::error_code ignored;
    std::filesystem::remove_all(platform::utf8Path(folder), ignored);
    return !stopped;
}

} // namespace

bool CampaignRegistrationRun::complete() const
{
    if (stopped || !leftOut.empty() || !writeErrors.empty())
        return false;
    for (const registration::StationResult& station : result.stations) {
        if (station.status != registration::StationStatus::Registered)
            return false;
    }
    return true;
}

CampaignRegistrationRun runCampaignRegistration(platform::Workers& workers, const CampaignRegistrationRequest& request,
                                                const CampaignRegistrationObserver& observer)
{
    CampaignRegistrationRun run;
    std::vector<registration::LevelledGrid> stations;
    if (!readStations(workers, request, observer, stations, run.stationArchives, run.leftOut)) {
        run.stopped = true;
        return run;
    }

    const int count = int(request.archives.size());
    // The mutex makes the registration's threads call the observer one at a time.
    std::mutex observing;
    registration::Options options;
    options.reference = request.reference;
    options.startingPoses = request.startingPoses;
    if (observer) {
        // The lambda captures observing, observer and count by reference; it is only called within
        // registerCampaign, while they all live.
        options.stopRequested = [&] {
            const std::lock_guard<std::mutex> lock(observing);
            return !observer({CampaignRegistrationProgress::Step::Registering, count, count, 0, {}});
        };
    }
    run.result = registration::registerCampaign(workers, stations, options);
    // The grids are released as soon as registration is done, before the outputs are written.
    stations.clear();
    // The Writing report is the last chance to stop: a stop there leaves the folder without report
    // or plan.
    if (run.result.stopped || (observer && !observer({CampaignRegistrationProgress::Step::Writing, count, count, 0, {}}))) {
        run.stopped = true;
        return run;
    }

    // The report lists the left-out archives along with the result; a failure to write one output
    // is collected in writeErrors and does not keep the other from being written.
    const std::string base = request.outputFolder + "/";
    const std::string report = registrationJson(run.result, run.leftOut);
    if (const int error = platform::writeWholeFile(base + kRegistrationReportName, report.data(), report.size());
        error != 0)
        run.writeErrors.push_back("cannot write " + base + kRegistrationReportName + ": " + std::strerror(error));
    if (const int error = platform::writePicture(base + kRegistrationPlanName, drawRegistrationPlan(run.result));
        error != 0)
        run.writeErrors.push_back("cannot write " + base + kRegistrationPlanName);
    return run;
}
