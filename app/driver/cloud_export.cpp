// Export of a raw scan through the point cloud library.
#include "app/driver/cloud_export.h"

#include "app/driver/file_copy.h"
#include "app/driver/gps_coords.h"
#include "app/driver/option_handlers.h"
#include "app/driver/output_names.h"
#include "app/driver/private_folder.h"
#include "app/driver/utf16_path.h"
#include "core/qls_file_stream.h"
#include "platform/buffered_writer.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <array>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <functional>

namespace {

// Library output formats of the text export.
constexpr int32_t kXyzRgbFormat = 1;
constexpr int32_t kXyzIRgbFormat = 2;
constexpr int32_t kPtxFormat = 32;
// Pending events run at every 256th step of the library's progress.
constexpr int32_t kStepsBetweenPendingEvents = 256;

// The library's result code goes with the failure's codes (verbose listing, report), not its text.
CloudExport::Failure resultFailure(const char* operation, HRESULT result)
{
    // The false here and the true in writeFailure tell a library failure from a write failure; a
    // library failure carries no system error number.
    return {std::string(operation) + " failed", FailureCodes{false, result, 0}};
}

CloudExport::Failure writeFailure(const std::string& path, int error, int64_t result)
{
    // The system error number goes both into the message, as text, and into the codes, next to the
    // library's result.
    return {"cannot write " + path + ": " + platform::errorText(error), FailureCodes{true, result, error}};
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A hidden folder of this process in outputFolder, with a trailing delimiter; empty, with the
// system's error number, when none can be made. Named ".QrlManager-export.<pid>-<n>", so that
// qrlconvert finds what a killed worker left by its process id.
std::string makeStagingFolder(const std::string& outputFolder, int& error)
{
    // The counter is shared by every call in the process and is atomic, so concurrent calls draw
    // distinct numbers.
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        withTrailingDelimiter(outputFolder) + ".QrlManager-export." + std::to_string(platform::processId()) + "-";
    // Up to 100 names are tried, moving on only when a name exists already; any other error ends
    // the search and is left in error.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = stem + std::to_string(counter++);
        if (platform::createFolder(folder.c_str()) == 0)
            return withTrailingDelimiter(folder);
        error = platform::lastError();
        if (error != EEXIST)
            break;
    }
    // error is set only when createFolder failed, so the caller reads it only on an empty result.
    return {};
}

// An export of the cloud's structured-export interface, asked for through QueryInterface.
HRESULT exportStructured(IQrlPointCloud& cloud, const std::function<HRESULT(IQrlStructuredExport&)>& exporter)
{
    // The interface is released right after the one export; a refused QueryInterface returns its
    // answer without calling the exporter.
    IQrlStructuredExport* structured = nullptr;
    HRESULT result = cloud.QueryInterface(IID_IQrlStructuredExport, reinterpret_cast<void**>(&structured));
    if (result == S_OK && structured) {
        result = exporter(*structured);
        structured->Release();
    }
    return result;
}

} // namespace

// private_ starts with no folder; ConvertCloudToLAS sets it for each export and clears it
// afterwards.
CloudExport::CloudExport(ConversionDriver& driver) : driver_(driver), state_(driver.state()), private_{{}, true} {}

bool CloudExport::ConvertCloudToLAS(const std::string& sourceName, const std::string& outputFolder,
                                    const std::string& gridOutput, bool scanOnDisk)
{
    // The grid, pictures and calibration files the library reads are exported into this folder and
    // looked up in it through tempPath.
    const std::string folder = makePrivateTempFolder();
    if (folder.empty()) {
        driver_.itemFailed(fileNameOf(sourceName), "no temporary folder could be made for the export");
        return false;
    }
    private_.folder = folder;
    // The library writes straight into a hidden folder of its own beside the outputs, on the
    // outputs' file system: putting a result in place is a rename, and the system's temporary
    // folder never needs room for the outputs.
    int stagingError = 0;
    // A failure here is kept in stagingError and reported below, after the inputs are exported, so
    // the grid can still be kept.
    staging_ = makeStagingFolder(outputFolder, stagingError);
    // A raw scan on disk is converted alone, with no pictures or calibration; an archive entry
    // brings the station's pictures and calibration files out with it.
    if (scanOnDisk) {
        exportScanFile(sourceName);
        calibrated_ = false;
    } else {
        exportScanAndPictures(sourceName);
        // calibrated_ is true when at least one calibration file was exported, and decides whether
        // the library is asked to load them.
        calibrated_ = exportCalibrationFiles();
    }

    ProgressState& progress = driver_.progress();
    progress.progressStart(true, "Cloud to LAS...");
    progress.progressStep(0);
    // A stop while the scan or the pictures were exported left the library's input incomplete:
    // the library is not run on it, since what it would fail on is no fault of the station.
    if (staging_.empty()) {
        driver_.itemFailed(fileNameOf(sourceName),
                           "cannot write into " + outputFolder + ": " + platform::errorText(stagingError),
                           FailureCodes{true, stagingError, stagingError});
    } else if (!state_.stopRequested) {
        // The library's colourisation is the run's peak of memory.
        driver_.releaseDevelopmentWorkspace();
        IQrlPointCloud* cloud = nullptr;
        const HRESULT allocated = driver_.nuboAlloc()(&IID_IQrlPointCloud, reinterpret_cast<void**>(&cloud));
        Failure failure;
        if (allocated != S_OK || cloud == nullptr) {
            failure = resultFailure("opening the point cloud library", allocated);
        } else {
            // runLibrary reports each format's failure itself; only a failure before the formats
            // comes back here.
            failure = runLibrary(*cloud, sourceName, outputFolder);
            cloud->Release();
        }
        if (!failure.what.empty())
            driver_.itemFailed(fileNameOf(sourceName), failure.what, failure.codes);
    }
    // The grid is kept even when the library failed or was not run, as long as there was no stop
    // and the grid was exported.
    const bool gridKept = !gridOutput.empty() && keepGrid(fileNameOf(sourceName), gridOutput);

    // This cleanup runs whichever branch was taken above, so the exported inputs, the private
    // folder and the staging folder are removed after every export.
    deleteExportedPictures();
    deleteExportedCalibrationFiles();
    std::error_code ignored;
    std::filesystem::remove_all(platform::utf8Path(folder), ignored);
    // With the folder cleared, both delete helpers do nothing until the next export sets it again.
    private_.folder.clear();
    if (!staging_.empty())
        std::filesystem::remove_all(platform::utf8Path(staging_), ignored);
    staging_.clear();
    progress.progressStop();
    // The result tells the caller whether the grid output was written here.
    return gridKept;
}

CloudExport::Failure CloudExport::runLibrary(IQrlPointCloud& cloud, const std::string& sourceName,
                                             const std::string& outputFolder)
{
    const std::string name = fileNameOf(sourceName);
    // All three paths are built even when calibrated_ is false; an empty name gives the folder's
    // own path, which is loaded only when calibrated_ is true.
    const std::u16string calibration[3] = {utf16FromUtf8(tempPath(calibrationFiles_[0])),
                                           utf16FromUtf8(tempPath(calibrationFiles_[1])),
                                           utf16FromUtf8(tempPath(calibrationFiles_[2]))};
    // The strings in calibration own the characters these pointers refer to, so they must outlive
    // calibrationFiles.
    const QrlLoadCalFilesParams calibrationFiles{calibration[0].c_str(), calibration[1].c_str(),
                                                 calibration[2].c_str(), 1};
    // A station scanned without pictures has no calibration files either: it is exported like
    // one whose pictures see none of its points, grey from intensity. The library is not asked
    // to load nothing, which it refuses.
    HRESULT result = S_OK;
    if (calibrated_)
        result = cloud.LoadCalibrationFiles(&calibrationFiles);
    if (result != S_OK)
        return resultFailure("loading the calibration files", result);

    // A grid that could not be exported was reported as it failed; the library has nothing to open.
    const std::string grid = tempPath(changeFileExt(name, ".q4s"));
    // The empty Failure reports nothing more, so the item is not reported twice.
    if (!Utility::utFileExists(grid))
        return {};
    announce("Reading cloud data information...");
    // The library's progress is mapped onto slices of the panel: 30 to 40 opening the grid, 40 to
    // 60 pictures, 60 to 80 colour, 80 to 100 each format.
    NuboProgressCBDef range = progressRange(30, 40);
    result = cloud.OpenPointCloudFile(utf16FromUtf8(grid).c_str(), &range);
    if (result != S_OK)
        return result == QRLNUBO_ABORTED ? Failure() : resultFailure("opening the grid", result);

    // The pose is set before any format is written, so every format comes out in the campaign
    // frame.
    if (const auto& pose = state_.options.campaignPose) {
        result = exportStructured(cloud, [&](IQrlStructuredExport& structured) {
            return structured.SetCampaignPose(pose->data());
        });
        if (result != S_OK)
            return resultFailure("placing the station in the campaign frame", result);
    }

    if (!state_.options.ignoreGPS && state_.gpsLines) {
        double latitude = 0, longitude = 0, altitude = 0;
        // Only a nonzero answer adds a GPS line for the station.
        if (cloud.GetGPSCoordinates(&latitude, &longitude, &altitude) != 0)
            state_.gpsLines->push_back(gpsLine(sourceName, latitude, longitude, altitude));
    }

    announce("Reading pictures...");
    range = progressRange(40, 60);
    // tempPath("") is the private folder with its trailing delimiter, where the pictures were
    // exported beside the grid.
    result = cloud.AutoLoadUnrectifiedImages(utf16FromUtf8(tempPath("")).c_str(), &range);
    if (result != S_OK)
        return result == QRLNUBO_ABORTED ? Failure() : resultFailure("loading the pictures", result);

    cloud.SetReferenceImageForColorCalibration(nullptr);
    announce("Applying color to cloud...");
    range = progressRange(60, 80);
    const int32_t applyTilt = state_.options.ignoreTilt ? 0 : 1;
    const QrlPointCloudColorizeFromImagesParams colourise{applyTilt, 0, &range};
    cloud.ColorizeFromImages(&colourise);

    // Only the library's formats are written here, each from the same coloured cloud.
    for (const CloudFormat format : requestedCloudFormats(state_.options)) {
        if (!isLibraryFormat(format))
            continue;
        const Failure failure = exportFormat(cloud, format, name, outputFolder, applyTilt);
        // A stop ends the loop without reporting the format it interrupted.
        if (state_.stopRequested)
            break;
        if (!failure.what.empty())
            driver_.itemFailed(name, failure.what, failure.codes);
    }
    return {};
}

CloudExport::Failure CloudExport::exportFormat(IQrlPointCloud& cloud, CloudFormat format, const std::string& name,
                                               const std::string& outputFolder, int32_t applyTilt)
{
    HRESULT result = S_OK;
    std::string libraryOutput;
    std::string finalOutput;
    const std::string output = withTrailingDelimiter(outputFolder);
    // The library writes into the staging folder; the file is expected there under the source's
    // name with the format's extension.
    const std::u16string staging = utf16FromUtf8(staging_);
    NuboProgressCBDef range = progressRange(80, 100);
    if (format == CloudFormat::E57) {
        announce("Saving cloud data to E57...");
        const QrlPointCloudToE57Params e57{1, applyTilt, state_.options.ignoreGPS ? 0 : 1, staging.c_str(), &range};
        result = exportStructured(cloud, [&](IQrlStructuredExport& structured) {
            return structured.ExportPointCloudFile_Normal_AsE57(&e57);
        });
        libraryOutput = staging_ + changeFileExt(name, ".e57");
        finalOutput = output + cloudOutputName(name, format, state_.options.naming);
    } else if (format == CloudFormat::LAS) {
        announce("Saving cloud data to LAS...");
        const QrlPointCloudToLASParams las{1, 0, applyTilt, staging.c_str(), &range};
        result = cloud.ExportPointCloudFile_Normal_AsLAS(&las);
        libraryOutput = staging_ + changeFileExt(name, ".las");
        finalOutput = output + cloudOutputName(name, format, state_.options.naming);
    } else if (format == CloudFormat::LAZ) {
        announce("Saving cloud data to LAZ...");
        const QrlPointCloudToLASParams laz{1, 0, applyTilt, staging.c_str(), &range};
        result = exportStructured(cloud, [&](IQrlStructuredExport& structured) {
            return structured.ExportPointCloudFile_Normal_AsLAZ(&laz);
        });
        libraryOutput = staging_ + changeFileExt(name, ".laz");
        finalOutput = output + cloudOutputName(name, format, state_.options.naming);
    } else {
        announce(format == CloudFormat::PTX ? "Saving cloud data to PTX..." : "Saving cloud data to XYZ and RGB...");
        // PTX and both XYZ variants go through the one text export, told apart only by the format
        // code, and all are looked for under ".xyz".
        const int32_t textFormat = format == CloudFormat::PTX       ? kPtxFormat
                                   : format == CloudFormat::XYZIRGB ? kXyzIRgbFormat
                                                                    : kXyzRgbFormat;
        result = cloud.ExportPointCloudFile_Normal_AsXYZ(textFormat, applyTilt, staging.c_str(), &range);
        libraryOutput = staging_ + changeFileExt(name, ".xyz");
        finalOutput = output + cloudOutputName(name, format, state_.options.naming);
    }
    // Write failures are checked first since they carry a system error number, then aborts, which
    // report nothing, then other library failures.
    if (qrlNuboIsWriteFailure(result))
        return writeFailure(finalOutput, qrlNuboWriteError(result), result);
    if (result != S_OK)
        return result == QRLNUBO_ABORTED ? Failure() : resultFailure("writing the cloud", result);
    // The output's name is taken even when the existing file is then kept as it was.
    driver_.takeOutputName(finalOutput);
    // "No to all" answered earlier in the run protects the library's outputs too.
    if (state_.overwriteDecision == OverwriteForRun::KeepAll && Utility::utFileExists(finalOutput)) {
        driver_.progress().host().OutputKept(finalOutput);
        return {};
    }
    // From the staging folder into place: a link and a rename on the same file system.
    if (const int error = Utility::utCopyFile(libraryOutput, finalOutput, state_.options.backupReplacedOutputs);
        error != 0)
        return writeFailure(finalOutput, error, error);
    driver_.progress().host().OutputWritten(finalOutput, true);
    return {};
}

bool CloudExport::keepGrid(const std::string& name, const std::string& gridOutput)
{
    // The grid sits in the private folder under the source's name with ".q4s".
    const std::string grid = tempPath(changeFileExt(name, ".q4s"));
    // A grid that cannot be put in place is written again from the scan, which says why it failed.
    if (state_.stopRequested || !Utility::utFileExists(grid) || Utility::utCopyFile(grid, gridOutput, false) != 0)
        return false;
    // The conversion's log, when present, follows the grid under the output's stem; a failure to
    // copy it is reported, but the grid still counts as kept.
    const std::string log = changeFileExt(grid, ".templog");
    const std::string logOutput = changeFileExt(gridOutput, ".templog");
    if (Utility::utFileExists(log)) {
        if (const int error = Utility::utCopyFile(log, logOutput, false); error != 0)
            driver_.writeFailed(name, logOutput, error, error);
    }
    driver_.progress().host().OutputWritten(gridOutput, true);
    return true;
}

void CloudExport::exportScanAndPictures(const std::string& sourceName)
{
    // The station key picks out every list entry of the same station, and is itself remembered as
    // a prefix so that every file exported under it is deleted afterwards.
    const std::string key = stationKeyOf(fileNameOf(sourceName));
    exportedPictures_.push_back(key);
    // Copied: exporting converts items and may change what the lists hold.
    const std::vector<ListItem> contents = driver_.lists().contentsList().items();
    for (const ListItem& item : contents) {
        if (!contains(item.text, key.c_str()))
            continue;
        // Only ".q4r" and ".q4i" entries are exported; their names are remembered as prefixes for
        // deletion too.
        if (contains(item.text, ".q4r") || contains(item.text, ".q4i")) {
            exportedPictures_.push_back(item.text);
            exportEntries(item.text);
        }
    }
}

void CloudExport::exportScanFile(const std::string& path)
{
    const std::string name = fileNameOf(path);
    exportedPictures_.push_back(stationKeyOf(name));
    // The item's folder is the path with its file name cut off, trailing delimiter kept; with no
    // archive the file is converted from disk.
    std::vector<ListItem> scan{ListItem{name, path.substr(0, path.size() - name.size()), ftRawScan}};
    driver_.ConvertListItems(&scan, nullptr, private_);
}

bool CloudExport::exportCalibrationFiles()
{
    // The names are reset on every call, so a slot with no matching file stays empty.
    std::array<std::string, 3>& names = calibrationFiles_;
    names = {};
    for (const ListItem& item : driver_.lists().contentsList().items()) {
        if (!contains(item.text, ".cal"))
            continue;
        // The first of "U", "D" and "E" found in a name picks its slot; a later item matching the
        // same slot overwrites the earlier one.
        if (contains(item.text, "U"))
            names[0] = item.text;
        else if (contains(item.text, "D"))
            names[1] = item.text;
        else if (contains(item.text, "E"))
            names[2] = item.text;
    }
    bool anyExported = false;
    for (const std::string& name : names)
        anyExported = (!name.empty() && exportEntries(name)) || anyExported;
    return anyExported;
}

bool CloudExport::exportEntries(const std::string& entryName)
{
    std::vector<ListItem> collected;
    for (const ListItem& item : driver_.lists().contentsList().items())
        if (item.text == entryName)
            collected.push_back(item);
    // An entry not in the contents list counts as exported, with nothing converted.
    if (collected.empty())
        return true;
    // The entries come from the archive selected in the main list, opened again on every call.
    const ListItem* archiveItem = driver_.lists().mainList().selectedItem();
    if (archiveItem == nullptr)
        return false;
    QLSFileStream file;
    if (file.Open(archiveItem->path().c_str(), kSourceOpenMode) != 0)
        return false;
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0)
        return false;
    driver_.ConvertListItems(&collected, &archive, private_);
    return true;
}

bool CloudExport::deleteExportedPictures()
{
    bool deleted = false;
    if (!private_.folder.empty()) {
        for (const std::string& prefix : exportedPictures_) {
            // One listing, each name tried once: a file that cannot be deleted is left behind.
            const platform::FolderListing found = platform::findFiles(private_.folder, prefix + "*.*", false);
            for (const std::string& fileName : found.names)
                deleted = platform::deleteFile(tempPath(fileName).c_str()) == 0 || deleted;
        }
    }
    // The prefixes are dropped even when no folder was set, so they never carry over to the next
    // export.
    exportedPictures_.clear();
    return deleted;
}

bool CloudExport::deleteExportedCalibrationFiles()
{
    bool allDeleted = true;
    for (const std::string& name : calibrationFiles_) {
        if (name.empty() || private_.folder.empty())
            continue;
        const std::string path = tempPath(name);
        if (Utility::utFileExists(path))
            allDeleted = platform::deleteFile(path.c_str()) == 0 && allDeleted;
    }
    return allDeleted;
}

int32_t CloudExport::ProgressCB(int32_t value, void* context)
{
    // The context is the driver's ProgressState, passed in by progressRange.
    auto* progress = static_cast<ProgressState*>(context);
    progress->progressStep(value);
    // For example steps 0, 256 and 512 run pending events, and 257 does not.
    if (value % kStepsBetweenPendingEvents == 0)
        progress->processPendingEvents();
    // Answering 0 asks the library to stop; the calls above take QRLNUBO_ABORTED as a stop, not a
    // failure.
    return progress->stopRequested() ? 0 : 1;
}

NuboProgressCBDef CloudExport::progressRange(int32_t start, int32_t end)
{
    // start and end give the slice of the panel this library call reports into.
    return NuboProgressCBDef{&CloudExport::ProgressCB, start, end, &driver_.progress()};
}

void CloudExport::announce(const char* label)
{
    driver_.progress().setLabel(label);
    // Pending events run so that the new label shows before the library call that follows.
    driver_.progress().processPendingEvents();
}

std::string CloudExport::tempPath(const std::string& name) const
{
    return withTrailingDelimiter(private_.folder) + name;
}
