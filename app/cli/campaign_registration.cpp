// Reading the stations for registration: the archive's first raw scan converted into a grid
// of every second row and column in a private folder, loaded and levelled as the exports do.
#include "app/cli/campaign_registration.h"

#include "app/cli/registration_plan.h"
#include "app/cli/registration_report.h"
#include "app/driver/file_types.h"
#include "app/driver/private_folder.h"
#include "app/driver/station_grid.h"
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "platform/pending_output.h"
#include "registration/grid_station.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Every cell: the normals need close grid neighbours; registration thins the points itself.
constexpr int kRegistrationGridStep = 1;

// Only the last extension is dropped: "/site/A12.q4a" gives "A12", and "A12.v2.q4a" gives
// "A12.v2".
std::string stationName(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

// The station's levelled grid, or why not.
std::string readStation(const std::string& input, const std::string& folder, registration::LevelledGrid& grid)
{
    // Returns an empty string on success, with grid filled. Otherwise it returns a phrase that the
    // caller appends after "left out of the registration: ". The file stream and archive reader
    // are locals, so they are closed when the function returns.
    QLSFileStream file;
    if (file.Open(input.c_str(), QLSFileStream::ofRead) != 0)
        return "cannot be opened";
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0)
        return "is not a readable station archive";
    // The loop stops at the first entry whose name marks it as a raw scan, so any later raw scans
    // in the same archive are ignored. -1 stays as the "none found" mark.
    int scan = -1;
    for (int i = 0; i < archive.GetFileCount() && scan < 0; ++i) {
        if (getFileTypeFromName(archive.GetFileName(i)) == ftRawScan)
            scan = i;
    }
    // A scan index whose stream cannot be obtained is reported the same way as an archive with no
    // raw scan at all.
    QLSStream* stream = scan >= 0 ? archive.GetStream(scan) : nullptr;
    if (stream == nullptr)
        return "holds no raw scan";
    // The name is appended straight to folder, and every station reuses it. That works only
    // because stations are read one after another and the file is removed before readStation
    // returns.
    const std::string gridPath = folder + "station.q4s";
    ScanFacts facts;
    // A negative result is the converter's failure code, and it is quoted in the message. The grid
    // is loaded only when the conversion did not fail.
    const int converted = convertRawToReducedGrid(stream, gridPath, kRegistrationGridStep, nullptr, facts);
    std::string error;
    if (converted < 0)
        error = "its raw scan cannot be read (" + std::to_string(converted) + ")";
    else
        error = registration::loadLevelledGrid(gridPath, grid);
    // The intermediate grid is removed on both branches, including after a failed or partial
    // conversion. The result of the removal is not checked.
    std::remove(gridPath.c_str());
    return error;
}

// Writes bytes under a temporary name renamed into place; 0 or the errno.
int writeWhole(const std::string& path, const std::string& bytes)
{
    // Bytes go to the temporary path, and the real name is reached only through commit(), which
    // renames the file into place. A failed write therefore returns before commit() and does not
    // replace an existing file by that name.
    platform::PendingOutput output;
    if (const int error = output.create(path); error != 0)
        return error;
    {
        std::ofstream out(output.temporaryPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        // The check comes after close() so that errors raised while flushing the buffered bytes
        // are caught too, not only errors from the insertion.
        if (!out)
            return EIO;
    }
    return output.commit();
}

} // namespace

// Reads every input into a levelled grid, then registers them all at once. It writes the JSON
// report and the PNG plan into the output folder, prints the write errors, and then prints the
// summary. Each failure clears complete but does not stop the later steps.
bool registerCampaignInputs(const std::vector<std::string>& inputs, const CliOptions& options,
                            std::vector<ErrorRecord>& errors)
{
    // An empty name means the folder could not be made. The errno left by that attempt is
    // recorded, and nothing is read or written.
    const std::string folder = makePrivateTempFolder();
    if (folder.empty()) {
        errors.push_back({kErrorWrite, "registration", "no private temporary folder", {}, errno});
        return false;
    }
    std::vector<registration::LevelledGrid> stations;
    bool complete = true;
    // A failed input is recorded twice: in errors, and at once on stderr. The remaining inputs are
    // still read, so the registration runs on whichever stations loaded.
    for (const std::string& input : inputs) {
        registration::LevelledGrid grid;
        grid.name = stationName(input);
        const std::string error = readStation(input, folder, grid);
        if (!error.empty()) {
            errors.push_back({kErrorInput, input, "left out of the registration: " + error, {}, {}});
            std::fprintf(stderr, "qrlconvert: %s: left out of the registration: %s\n", input.c_str(), error.c_str());
            complete = false;
            continue;
        }
        // The tilt and GPS options are applied after loading, so every grid is read the same way
        // and only the fields handed to registration differ.
        if (options.ignoreTilt)
            grid.levelled = false;
        if (options.ignoreGps)
            grid.gps.reset();
        stations.push_back(std::move(grid));
    }
    // The temporary folder is removed before registration, since the grids are already in memory.
    // Passing an error_code keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    registration::Options registrationOptions;
    registrationOptions.reference = options.reference;
    // Registration is called whatever number of stations was read, including none.
    const registration::CampaignResult result = registration::registerCampaign(stations, registrationOptions);
    // complete stays true only while every station in the result has the Registered status.
    for (const registration::StationResult& station : result.stations)
        complete = complete && station.status == registration::StationStatus::Registered;

    const std::string base = options.outputFolder + "/";
    // The report and the plan are written independently, so a failure to write one does not stop
    // the other.
    if (const int error = writeWhole(base + kRegistrationReportName, registrationJson(result)); error != 0) {
        errors.push_back({kErrorWrite, kRegistrationReportName,
                          "cannot write " + base + kRegistrationReportName + ": " + std::strerror(error), {}, error});
        complete = false;
    }
    if (const int error = platform::writePicture(base + kRegistrationPlanName, drawRegistrationPlan(result)); error != 0) {
        errors.push_back({kErrorWrite, kRegistrationPlanName, "cannot write " + base + kRegistrationPlanName, error, errno});
        complete = false;
    }
    // errors may already hold records from before this call, and write errors among them are
    // printed here too. Input errors are skipped here because they were printed when they
    // happened.
    for (const ErrorRecord& error : errors) {
        if (error.code == kErrorWrite)
            std::fprintf(stderr, "qrlconvert: %s: %s\n", error.item.c_str(), error.reason.c_str());
    }
    // The summary goes to stdout unless the run is quiet. Error lines go to stderr either way.
    if (options.verbosity != Verbosity::Quiet)
        std::fputs(registrationSummary(result).c_str(), stdout);
    return complete;
}
