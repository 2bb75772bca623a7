// The conversion loop and the handlers of each file type.
#include "app/driver/conversion_driver.h"

#include "app/driver/app_globals.h"
#include "app/driver/cloud_export.h"
#include "app/driver/file_copy.h"
#include "app/driver/gps_coords.h"
#include "app/driver/jpeg_stream.h"
#include "app/driver/option_handlers.h"
#include "app/driver/output_names.h"
#include "app/driver/raw_header.h"
#include "app/driver/raw_progress_observer.h"
#include "camera/camera_codes.h"
#include "camera/camera_raw_to_jpeg.h"
#include "core/qls_file_stream.h"
#include "grid/grid_text_export.h"
#include "grid/raw_to_grid.h"
#include "grid/scan_tilt.h"
#include "platform/buffered_writer.h"
#include "platform/picture_files.h"
#include "raw/raw_text_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

// One thing to convert: a file on disk from a list, or an entry of an archive reached through
// reader.
struct ConversionDriver::Item {
    std::string displayName;
    TQFileType type = ftUnknown;
    std::string sourceName;                  // the entry's name, or the full path of a file on disk
    QLSArchiveFileReader* reader = nullptr;  // none for a file on disk
    // Stays -1 for a file on disk taken from a list; an archive entry gets the reader's index.
    int entryIndex = -1;
    QLSStream* entryStream = nullptr;

    // Presence of a reader alone decides where the bytes come from: openSource and convertArchive
    // open sourceName as a path only when this is true.
    bool onDisk() const { return reader == nullptr; }
};

namespace {

// The levelling of the raw scan at the source's start, read in a pass of its own since the tilt
// is the mean of every column's reading; nothing when the scan measured none. The source is
// left at its start.
std::optional<RawLevelling> scanLevelling(platform::Workers& workers, QLSStream* source)
{
    double tilt[3];
    bool measured = false;
    RawLevelling levelling;
    // The header may have been read already, so the tilt pass starts from the start. It ends there
    // too, because the conversion that follows reads the stream from the start.
    source->SetPosition(0);
    // A levelling results only when all three hold: the tilt read did not fail, the scan measured
    // a tilt, and levellingFromTilt accepted it.
    const bool levelled = readScanTilt(workers, source, tilt, measured) >= 0 && measured && levellingFromTilt(tilt, levelling);
    source->SetPosition(0);
    return levelled ? std::optional<RawLevelling>(levelling) : std::nullopt;
}

// How the X,Y,Z(,I) lists turn their points: levelled on request, and in a campaign's frame
// levelled (unless the tilt is ignored) and then moved by the station's pose.
std::optional<RawLevelling> textListLevelling(platform::Workers& workers, QLSStream* source,
                                              const ConverterOptions& options)
{
    // Levelling is read when asked for, or when a campaign pose is applied and the tilt is not
    // ignored. A pose with ignoreTilt set turns the points unlevelled.
    const bool level = options.levelTextLists || (options.campaignPose && !options.ignoreTilt);
    std::optional<RawLevelling> levelling = level ? scanLevelling(workers, source) : std::nullopt;
    if (!options.campaignPose)
        return levelling;
    // The pose is read as a 4x4 matrix by rows: its rotation sits at 4*i+k for i and k below 3,
    // and its translation at indices 3, 7 and 11.
    const std::array<double, 16>& pose = *options.campaignPose;
    RawLevelling placed;
    // placed.m is the pose's rotation times the levelling, so points are levelled first and then
    // turned. With no levelling, double(k == j) is the identity and placed.m is the pose's 3x3
    // block.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            placed.m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                placed.m[i][j] += pose[size_t(4 * i + k)] * (levelling ? levelling->m[k][j] : double(k == j));
        }
    }
    // The shift comes from the pose's translation column alone.
    placed.shift = {pose[3], pose[7], pose[11]};
    return placed;
}

// Opens answer the system's error code negated; its text says more than the number, which the
// failure's codes carry for the verbose listing and the report.
std::string openFailureText(const std::string& what, int code)
{
    // Only codes below -1 carry a system error: -2 appends strerror(2)'s text in parentheses,
    // while -1 or 0 leaves what as it stands.
    return code < -1 ? what + " (" + std::strerror(-code) + ")" : what;
}

// The codes of a failure the conversion answered with code alone.
FailureCodes conversionCodes(int64_t code) { return FailureCodes{false, code, 0}; }

// The codes of an open that answered the system's error code negated.
FailureCodes openCodes(int code) { return FailureCodes{false, code, code < -1 ? -code : 0}; }

// The scanner's serial number from the scan's header; empty when the header cannot be read.
std::string scannerSerial(platform::Workers& workers, QLSStream* source)
{
    // With an empty serial, writeRawScan skips both the vertical angle correction and the pulse
    // width override.
    const std::optional<__QLSRawFileDescriptor> descriptor = readRawDescriptor(workers, source);
    return descriptor ? rawSerialNumber(*descriptor) : std::string();
}

} // namespace

ConversionDriver::ConversionDriver(ConverterState& state, FileLists& lists, ConverterHost& host,
                                   ValueOverrides overrides, NuboAllocFunction nuboAlloc)
    : state_(state), lists_(lists), progress_(state, host), overrides_(std::move(overrides)), nuboAlloc_(nuboAlloc)
{
}

void ConversionDriver::startRun()
{
    // Each run starts with an empty GPS line collection and an overwrite decision back at Ask. The
    // set of names taken this run is cleared, so numbering of clashing outputs starts again.
    state_.gpsLines.emplace();
    state_.overwriteDecision = OverwriteForRun::Ask;
    runEnded_ = false;
    takenThisRun_.clear();
}

std::string ConversionDriver::chooseOutputFolder(const std::string& given, const std::string& firstFolder)
{
    // A given folder is used as it is. In batch mode nothing is asked, so an empty folder stays
    // empty and the callers stop. Otherwise the host's folder dialog opens at the last output
    // folder, or at the first item's tagString when there was none.
    if (!given.empty() || state_.batchMode)
        return given;
    return progress_.host().ChooseFolder(state_.lastOutputFolder.empty() ? firstFolder : state_.lastOutputFolder);
}

void ConversionDriver::ConvertMainList(bool all, const std::string& outputFolder)
{
    startRun();
    // Either every item of the main list or only the checked ones. Each is a file on disk, so no
    // reader is passed on below.
    const std::vector<ListItem> collected = all ? lists_.mainList().items() : lists_.mainList().checkedItems();
    if (collected.empty())
        return;
    const std::string folder = chooseOutputFolder(outputFolder, collected.front().tagString);
    if (folder.empty())
        return;
    state_.lastOutputFolder = folder;
    ConvertListItems(&collected, nullptr, OutputTarget{folder});
    // The workspace of camera developments is freed after the run. The GPS lines collected during
    // the run are then written into the output folder.
    releaseDevelopmentWorkspace();
    WriteGPSCoordsFile(state_.lastOutputFolder);
}

void ConversionDriver::ConvertQ4AList(bool all, const std::string& outputFolder)
{
    startRun();
    const std::vector<ListItem> collected =
        all ? lists_.contentsList().items() : lists_.contentsList().checkedItems();
    // The contents list shows the entries of the archive selected in the main list. That archive
    // is opened and read before any folder is asked for, so an unreadable archive ends the call
    // with nothing asked and nothing reported.
    const ListItem* archiveItem = lists_.mainList().selectedItem();
    if (collected.empty() || archiveItem == nullptr)
        return;
    QLSFileStream file;
    if (file.Open(archiveItem->path().c_str(), kSourceOpenMode) != 0)
        return;
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0)
        return;
    const std::string folder = chooseOutputFolder(outputFolder, archiveItem->tagString);
    if (folder.empty())
        return;
    state_.lastOutputFolder = folder;
    // While set, archiveName_ prefixes every failure message of this run with the archive's list
    // text.
    archiveName_ = archiveItem->text;
    ConvertListItems(&collected, &archive, OutputTarget{folder});
    releaseDevelopmentWorkspace();
    archiveName_.clear();
    WriteGPSCoordsFile(state_.lastOutputFolder);
}

bool ConversionDriver::ConvertListItems(const std::vector<ListItem>* items, QLSArchiveFileReader* reader,
                                        const OutputTarget& target)
{
    progress_.progressStart(true, "");
    progress_.processPendingEvents();
    // With a list, its items are converted. Without one, every entry of the reader is converted,
    // which is how nested archives are walked.
    const int count = items != nullptr ? static_cast<int>(items->size()) : reader != nullptr ? reader->GetFileCount() : 0;
    // A stop request or an EndRun outcome ends the loop after the current item.
    for (int i = 0; i < count && !state_.stopRequested && !runEnded_; ++i) {
        Item item;
        if (items != nullptr) {
            const ListItem& listed = (*items)[static_cast<size_t>(i)];
            item.displayName = listed.text;
            item.type = listed.tag;
            item.sourceName = listed.path();
            item.entryIndex = listed.entryIndex;
        } else {
            item.entryIndex = i;
        }
        // For an archive entry, sourceName becomes the entry's name even when a list supplied the
        // item, while a listed item keeps the list's type.
        if (reader != nullptr) {
            item.reader = reader;
            const char* entryName = reader->GetFileName(item.entryIndex);
            if (entryName == nullptr) {
                itemFailed(item.displayName, "no such entry in the archive");
                continue;
            }
            item.sourceName = entryName;
            if (items == nullptr) {
                item.displayName = entryName;
                item.type = getFileTypeFromName(entryName);
            }
            // Entries of no known type are not converted, so their streams are not needed.
            if (item.type == ftUnknown)
                continue;
            // For files on disk entryStream stays null and openSource opens the path instead.
            item.entryStream = reader->GetStream(item.entryIndex);
            if (item.entryStream == nullptr) {
                itemFailed(item.displayName, "the entry cannot be read from the archive");
                continue;
            }
        }
        if (convertItem(item, target) == Outcome::EndRun)
            runEnded_ = true;
    }
    progress_.progressStop();
    // True only when the run neither ended early nor was stopped; convertArchive turns false into
    // EndRun for the enclosing level.
    return !runEnded_ && !state_.stopRequested;
}

ConversionDriver::Outcome ConversionDriver::convertItem(const Item& item, const OutputTarget& target)
{
    switch (item.type) {
    case ftArchive:
        return convertArchive(item, target);
    case ftRawScan:
        return convertRawScan(item, target);
    case ftCameraImage:
        return convertCameraImage(item, target);
    case ftGrid:
        return convertGrid(item, target);
    case ftCalibration:
        return copyItem(item, target, kCalibrationCopy);
    case ftScanNotes:
    case ftText:
        return copyItem(item, target, kSideFileCopy);
    case ftUnknown:
        break;
    }
    return Outcome::Next;
}

ConversionDriver::Outcome ConversionDriver::convertArchive(const Item& item, const OutputTarget& target)
{
    // An archive may hold itself, directly or through others; no station nests this deep.
    if (archiveDepth_ >= kMaxArchiveNesting) {
        itemFailed(item.displayName,
                   "archive nested more than " + std::to_string(kMaxArchiveNesting) + " deep, not converted");
        return Outcome::Next;
    }
    // The contents list shows the archive being converted (none for an archive inside one).
    lists_.mainList().select(lists_.mainList().indexOfText(fileNameOf(item.sourceName)));
    progress_.host().MainListChanged(lists_.mainSelectionChanged(state_.options.preview));

    QLSFileStream file;
    QLSStream* source = item.entryStream;
    // An archive on disk is opened here; one inside another is read through the enclosing reader's
    // entry stream.
    if (item.onDisk()) {
        const int opened = file.Open(item.sourceName.c_str(), kSourceOpenMode);
        if (opened != 0) {
            itemFailed(item.displayName, openFailureText("the archive cannot be opened", opened), openCodes(opened));
            return Outcome::Next;
        }
        source = &file;
    }
    // The reader holds the whole entry table; each nesting level keeps it off the stack.
    const auto archive = std::make_unique<QLSArchiveFileReader>(source);
    const int read = archive->Read();
    // The failure text prefers the reader's own description of the damage. Unlike an archive that
    // cannot be opened, which goes on to the next item, an unreadable one ends the whole run.
    if (read != 0) {
        const std::string why = archive->ReadFailure() ? archive->ReadFailure()->text()
                                                       : QLSArchiveFileReader::ReadFailureText(read);
        itemFailed(item.displayName, "not a readable archive: " + why, conversionCodes(read));
        return Outcome::EndRun;
    }
    // Nested names chain for messages, e.g. "outer.q4a: inner.q4a", and the enclosing name is
    // restored when this level ends.
    const std::string enclosing = archiveName_;
    archiveName_ = enclosing.empty() ? item.displayName : enclosing + ": " + item.displayName;
    ++archiveDepth_;
    // The library's export develops the pictures of the main list's selection; they stand for
    // this archive's own picture outputs only when that selection is this very archive.
    const ListItem* selected = lists_.mainList().selectedItem();
    // Developments are shared only for an archive on disk that is the main list's selection. For
    // any other archive, developedArchive_ is empty and developPicturesAhead does nothing.
    const bool keepDevelopments = item.onDisk() && selected != nullptr && selected->path() == item.sourceName;
    // Work started ahead for the enclosing level is stopped before switching archives, and again
    // afterwards so nothing of this archive outlives it.
    picturesAhead_.stop();
    developedPictures_.setActive(keepDevelopments);
    developedArchive_ = keepDevelopments ? item.sourceName : std::string();
    const bool completed = ConvertListItems(nullptr, archive.get(), target);
    picturesAhead_.stop();
    releaseDevelopmentWorkspace();
    developedPictures_.setActive(false);
    developedArchive_.clear();
    --archiveDepth_;
    archiveName_ = enclosing;
    // An inner run cut short by cancel, stop or an unreadable archive ends the enclosing run too.
    return completed ? Outcome::Next : Outcome::EndRun;
}

bool ConversionDriver::beginItem(const Item& item)
{
    // Resets the item's progress to 0 and labels it. A stop request already pending makes the
    // caller end the run.
    progress_.progressStep(0, item.displayName);
    return !state_.stopRequested;
}

void ConversionDriver::takeOutputName(std::string& outputPath)
{
    const std::string wanted = outputPath;
    // A name counts as taken when this run already used it or the shared name claims refuse it; a
    // taken name is retried as numberedName(wanted, 2), then 3 and so on. The claim is only tried
    // once the run-local insert succeeds.
    for (int number = 2; !takenThisRun_.insert(outputPath).second || !state_.nameClaims.claim(outputPath); ++number)
        outputPath = numberedName(wanted, number);
}

bool ConversionDriver::mayWrite(std::string& outputPath)
{
    // Every check runs on the possibly renumbered path, which is passed back to the caller.
    takeOutputName(outputPath);
    // Cancel ends the run, No keeps the existing file and tells the host, and only Yes lets the
    // caller write.
    const int answer = CanOverwriteFile(outputPath);
    if (answer == owCancel)
        runEnded_ = true;
    else if (answer == owNo)
        progress_.host().OutputKept(outputPath);
    return answer == owYes;
}

bool ConversionDriver::stepItem(int position)
{
    // Returns false on a stop request so the caller ends the run; otherwise pending events run
    // before the next step.
    progress_.progressStep(position);
    if (state_.stopRequested)
        return false;
    progress_.processPendingEvents();
    return true;
}

ConversionDriver::Outcome ConversionDriver::convertRawScan(const Item& item, const OutputTarget& target)
{
    if (!beginItem(item))
        return Outcome::EndRun;
    const std::string name = fileNameOf(item.sourceName);
    const std::string folder = withTrailingDelimiter(target.folder);
    // For the library's private folder, only the grid is written, under the scan's name with .q4s.
    if (target.forLibrary) {
        std::string gridPath = folder + changeFileExt(name, ".q4s");
        if (mayWrite(gridPath))
            writeRawScan(item, target, gridPath, CloudFormat::Q4S);
        return runEnded_ ? Outcome::EndRun : Outcome::Next;
    }
    // Started before the scan's own conversion, so the station's pictures can be developed on
    // other workers while the scan converts.
    developPicturesAhead(item);
    const std::vector<CloudFormat> formats = requestedCloudFormats(state_.options);
    bool gridWanted = std::find(formats.begin(), formats.end(), CloudFormat::Q4S) != formats.end();
    if (std::any_of(formats.begin(), formats.end(), isLibraryFormat)) {
        // The overwrite question names the grid; the library's formats share one export, whose
        // grid is also the grid output when one is wanted.
        std::string gridPath = folder + changeFileExt(name, ".q4s");
        // The .q4s path stands for the whole library export in the overwrite question, even when
        // no grid output was asked for.
        const bool gridMayBeReplaced = mayWrite(gridPath);
        if (runEnded_)
            return Outcome::EndRun;
        // "No to all" keeps existing files, not the station: each library output is checked.
        if (!gridMayBeReplaced && state_.overwriteDecision != OverwriteForRun::KeepAll)
            return Outcome::Next;
        // A grid output that may not be replaced is not requested from the export, so an existing
        // .q4s is left alone.
        gridWanted = gridWanted && gridMayBeReplaced;
        const bool gridKept = CloudExport(*this).ConvertCloudToLAS(
            item.sourceName, target.folder, gridWanted ? gridPath : std::string(), item.onDisk());
        // When the export could not hand its grid over, the grid is converted directly from the
        // scan, unless a stop was requested.
        if (gridWanted && !gridKept && !state_.stopRequested)
            writeRawScan(item, target, gridPath, CloudFormat::Q4S);
        // The grid is settled by now, so the loop below skips Q4S.
        gridWanted = false;
    }
    for (const CloudFormat format : formats) {
        if (state_.stopRequested)
            break;
        // Library formats were handled by the one export above; Q4S is written here only when no
        // library format ran.
        if (isLibraryFormat(format) || (format == CloudFormat::Q4S && !gridWanted))
            continue;
        std::string outputPath = folder + cloudOutputName(name, format, state_.options.naming);
        // A declined output ends this scan: the formats after it in the list are not written
        // either.
        if (!mayWrite(outputPath))
            return runEnded_ ? Outcome::EndRun : Outcome::Next;
        writeRawScan(item, target, outputPath, format);
    }
    return Outcome::Next;
}

void ConversionDriver::developPicturesAhead(const Item& scan)
{
    // Only for archive entries while the archive being converted is the main list's selection.
    if (scan.reader == nullptr || developedArchive_.empty())
        return;
    const std::vector<CloudFormat> formats = requestedCloudFormats(state_.options);
    const bool forLibrary = std::any_of(formats.begin(), formats.end(), isLibraryFormat);
    // Pictures are developed ahead either for the library's export or as picture outputs, the
    // latter only when they are written as JPEG.
    const bool asOutputs = state_.options.writePictures && pictureExtension(OutputTarget{}) == ".jpeg";
    if (!forLibrary && !asOutputs)
        return;
    // A picture belongs to the station when its entry name contains the key taken from the scan's
    // name.
    const std::string station = stationKeyOf(fileNameOf(scan.sourceName));
    std::vector<PicturesAhead::Entry> entries;
    for (int index = 0; index < scan.reader->GetFileCount(); ++index) {
        const char* name = scan.reader->GetFileName(index);
        if (name == nullptr || getFileTypeFromName(name) != ftCameraImage ||
            std::string_view(name).find(station) == std::string_view::npos)
            continue;
        // The library's export takes the station's pictures wherever they stand in the archive;
        // the loop reaches only those after the scan.
        if ((forLibrary || index > scan.entryIndex) && developedPictures_.find(index, name).empty())
            entries.push_back({index, name});
    }
    // The entries are handed over even when the list is empty; the start is on the remembered
    // archive's path.
    picturesAhead_.start(workers_, developedArchive_, std::move(entries));
}

unsigned ConversionDriver::rawScanFlags(CloudFormat format) const
{
    // Grids take the grid flags plus the options' GPS, tilt and inclination flags.
    if (!isTextFormat(format))
        return GetAdditionalFlags(kGridFlags);
    // A text list is written with the options its format imposes, as if it were the one chosen.
    ConverterOptions options = state_.options;
    // The copy switches to the requested text format, so with XYZI chosen an XYZ list still gets
    // XYZ's imposed options and kTextXYZFlags.
    if (format != options.cloudFormat)
        selectCloudFormat(options, format);
    return additionalFlags(options, format == CloudFormat::XYZ ? kTextXYZFlags : kTextXYZIFlags);
}

void ConversionDriver::writeRawScan(const Item& item, const OutputTarget& target, const std::string& outputPath,
                                    CloudFormat format)
{
    QLSFileStream file;
    QLSStream* source = openSource(item, file);
    if (source == nullptr)
        return;
    platform::PendingFile pending;
    QLSFileStream output(kRawOutputBuffer);
    if (!createOutput(item, pending, output, outputPath, kOutputOpenMode))
        return;

    // The serial selects per-scanner overrides for the vertical angle and the pulse width
    // coefficients.
    const std::string serial = scannerSerial(workers_, source);
    QrlPWFnCoeffsOverrideInfo pulseWidthOverride;
    double verticalAngleCorrection = 0;
    if (!serial.empty()) {
        verticalAngleCorrection = overrides_.GetVAngCorrectionDeg(serial);
        overrides_.GetFnOvInfo(serial, pulseWidthOverride);
    }
    // Reading the header moved the stream; the conversion must start at the beginning.
    source->SetPosition(0);

    platform::PendingFile pendingLog;
    QLSFileStream temperatureLog;
    bool logging = false;
    // A temperature log is created only in support mode with its option set, and only the grid
    // conversion is given it.
    if (AppGlobals::IsSupportModeEnabled() && state_.options.writeTempLog)
        logging = createOutput(item, pendingLog, temperatureLog, changeFileExt(outputPath, ".templog"), kOutputOpenMode);

    int result = 0;
    std::string readFailure;
    const unsigned flags = rawScanFlags(format);
    if (isTextFormat(format)) {
        // Text lists may be levelled or placed in a campaign's frame; grids never are here.
        const std::optional<RawLevelling> levelling = textListLevelling(workers_, source, state_.options);
        QLSRawFileReaderObserver_ observer(progress_);
        result = convertRawFileToAscFile(workers_, source, &output, flags, kConversionGamma, &observer, verticalAngleCorrection,
                                         &pulseWidthOverride, levelling ? &*levelling : nullptr);
        readFailure = observer.readFailure();
    } else {
        QLSRawToQrlObserver_ observer(progress_);
        result = convertRawFileToQrlFile(workers_, source, &output, flags, 0, kConversionGamma, &observer,
                                         verticalAngleCorrection, &pulseWidthOverride,
                                         logging ? &temperatureLog : nullptr);
        readFailure = observer.readFailure();
    }
    // A conversion the stop button ended is not a failure of the file; its output goes unseen.
    if (result < 0 && result != kRawReadCancelled && result != kRawReadOutputFailed)
        itemFailed(item.displayName, readFailure.empty() ? "the raw scan could not be converted" : readFailure,
                   conversionCodes(result));
    // On success, or on an output failure, the pending file is finished or reported by putInPlace.
    // The log is put in place only after the main output made it.
    if (result >= 0 || result == kRawReadOutputFailed) {
        if (putInPlace(item, target, pending, output, result, true) && logging)
            putInPlace(item, target, pendingLog, temperatureLog);
    }
}

std::string ConversionDriver::pictureExtension(const OutputTarget& target) const
{
    // The library reads JPEG pictures only.
    if (target.forLibrary)
        return ".jpeg";
    switch (state_.options.imageFormat) {
    case ImageFormat::Tiff:
        return ".tif";
    case ImageFormat::Png:
        return ".png";
    case ImageFormat::Jpeg:
        break;
    }
    return ".jpeg";
}

ConversionDriver::Outcome ConversionDriver::convertCameraImage(const Item& item, const OutputTarget& target)
{
    // Pictures are converted only when the options ask for them or the target is the library's
    // private folder.
    if (!target.forLibrary && !state_.options.writePictures)
        return Outcome::Next;
    if (!beginItem(item))
        return Outcome::EndRun;
    progress_.processPendingEvents();
    const std::string extension = pictureExtension(target);
    std::string outputPath = withTrailingDelimiter(target.folder) + changeFileExt(fileNameOf(item.sourceName), extension);
    if (!mayWrite(outputPath))
        return runEnded_ ? Outcome::EndRun : Outcome::Next;
    QLSFileStream file;
    QLSStream* source = openSource(item, file);
    if (source == nullptr)
        return Outcome::Next;
    if (!stepItem(10))
        return Outcome::EndRun;

    // A stream that already holds a JPEG is never developed.
    if (isJpegStream(source)) {
        // A stored JPEG is copied as it is only when JPEG is the chosen format; otherwise it is
        // decoded and written in the chosen one, so that the extension tells the truth.
        if (extension == ".jpeg") {
            // An archive entry is copied from its stream; a file on disk is copied as a file,
            // replacing the output.
            if (!item.onDisk()) {
                copyToOutput(item, target, source, outputPath, 0);
            } else if (const int error = Utility::utCopyFileReplacing(item.sourceName, outputPath); error != 0) {
                writeFailed(item.displayName, outputPath, error, error);
            } else {
                outputWritten(target, outputPath);
            }
        } else {
            // errno is cleared so that writeFailed sees only this write's error, turned into EIO
            // when it stays zero.
            errno = 0;
            const int written = writeJpegStreamAs(source, outputPath);
            if (written == platform::pictureWriteFailed)
                writeFailed(item.displayName, outputPath, errno, written);
            else if (written != 0)
                itemFailed(item.displayName, "cannot write " + outputPath,
                           FailureCodes{true, written, 0});
            else
                outputWritten(target, outputPath);
        }
    } else {
        // The library's export and the picture outputs develop the same entries as JPEG: the
        // second development of an entry would give the same bytes as the first.
        const bool asJpegFromArchive = item.reader != nullptr && extension == ".jpeg";
        // Non-empty when this entry was developed earlier in the run, for example for the
        // library's export of the same station.
        const std::string developedBefore =
            asJpegFromArchive ? developedPictures_.find(item.entryIndex, item.sourceName) : std::string();
        if (asJpegFromArchive && developedBefore.empty()) {
            // Developed on the other core while the scan was converted. When that failed, or the
            // move does, the entry is developed here, which reports any failure as it always has.
            const std::string developedAhead = picturesAhead_.take(item.entryIndex, item.sourceName);
            if (!developedAhead.empty() && Utility::utCopyFile(developedAhead, outputPath, false) == 0) {
                outputWritten(target, outputPath);
                developedPictures_.keep(item.entryIndex, item.sourceName, outputPath);
                return stepItem(99) ? Outcome::Next : Outcome::EndRun;
            }
        }
        if (!developedBefore.empty()) {
            // The earlier development is copied under this output's name, replacing any existing
            // file.
            if (const int error = Utility::utCopyFileReplacing(developedBefore, outputPath); error != 0)
                writeFailed(item.displayName, outputPath, error, error);
            else
                outputWritten(target, outputPath);
            return stepItem(99) ? Outcome::Next : Outcome::EndRun;
        }
        errno = 0;
        // Development reports success by returning 1; kCameraSaveFailed means the JPEG could not
        // be saved, with errno telling why.
        const int developed = cameraRawToJpeg(source, outputPath.c_str(), &developmentWorkspace());
        if (developed == kCameraSaveFailed) {
            writeFailed(item.displayName, outputPath, errno, developed);
        } else if (developed != 1) {
            itemFailed(item.displayName, "the camera image could not be developed",
                       conversionCodes(developed));
        } else {
            outputWritten(target, outputPath);
            // Remembered so a later need for the same entry copies this file instead of developing
            // it again.
            if (asJpegFromArchive)
                developedPictures_.keep(item.entryIndex, item.sourceName, outputPath);
        }
    }
    return stepItem(99) ? Outcome::Next : Outcome::EndRun;
}

ConversionDriver::Outcome ConversionDriver::convertGrid(const Item& item, const OutputTarget& target)
{
    if (!beginItem(item))
        return Outcome::EndRun;
    // Grids have no output but text lists, the same for both text formats.
    const std::vector<CloudFormat> formats = requestedCloudFormats(state_.options);
    // A grid yields one text list under kGridTextFormat's name, whichever text formats were
    // requested.
    if (std::none_of(formats.begin(), formats.end(), isTextFormat))
        return Outcome::Next;
    std::string outputPath =
        withTrailingDelimiter(target.folder) + cloudOutputName(item.sourceName, kGridTextFormat, state_.options.naming);
    if (!mayWrite(outputPath))
        return runEnded_ ? Outcome::EndRun : Outcome::Next;
    QLSFileStream file;
    QLSStream* source = openSource(item, file);
    if (source == nullptr)
        return Outcome::Next;
    platform::PendingFile pending;
    QLSFileStream output(kGridTextBuffer);
    if (!createOutput(item, pending, output, outputPath, kOutputOpenMode))
        return Outcome::Next;
    std::optional<qlsCore::RangeFailure> readFailure;
    const int result = convertQrlFileToAscFile(workers_, source, &output, &readFailure);
    // A write failure goes to putInPlace, which reports it with the system's error; other negative
    // results report the read failure here.
    if (result < 0 && result != kQrlAscWriteFailed)
        itemFailed(item.displayName, readFailure ? readFailure->text() : "the grid could not be converted",
                   conversionCodes(result));
    else
        putInPlace(item, target, pending, output, result, true);
    return Outcome::Next;
}

// Calibration files and the scanner's side files are copied byte for byte, from archives and
// from disk; a calibration file is replaced by the scanner's override when one exists.
ConversionDriver::Outcome ConversionDriver::copyItem(const Item& item, const OutputTarget& target,
                                                     const CopyKind& kind)
{
    if (!beginItem(item))
        return Outcome::EndRun;
    progress_.processPendingEvents();
    std::string outputPath = withTrailingDelimiter(target.folder) + fileNameOf(item.sourceName);
    if (!mayWrite(outputPath))
        return runEnded_ ? Outcome::EndRun : Outcome::Next;
    QLSFileStream file;
    QLSStream* source = openSource(item, file);
    if (source == nullptr)
        return Outcome::Next;
    // An override copied successfully ends the item. When the copy fails, the entry itself is
    // copied below.
    if (kind.calibration && !item.sourceName.empty()) {
        const std::string override = overrides_.calibrationOverride(item.sourceName);
        if (!override.empty() && Utility::utCopyFileReplacing(override, outputPath) == 0) {
            outputWritten(target, outputPath);
            return Outcome::Next;
        }
    }
    if (!stepItem(10))
        return Outcome::EndRun;
    copyToOutput(item, target, source, outputPath, kind.bufferSize, kind.openMode);
    return stepItem(99) ? Outcome::Next : Outcome::EndRun;
}

bool ConversionDriver::copyToOutput(const Item& item, const OutputTarget& target, QLSStream* source,
                                    const std::string& outputPath, uint64_t bufferSize, unsigned openMode)
{
    platform::PendingFile pending;
    QLSFileStream output(bufferSize);
    if (!createOutput(item, pending, output, outputPath, openMode))
        return false;
    // The bytes still unread are expected, since openSource reset an entry stream to its start.
    const int64_t expected = source->GetSize() - source->GetPosition();
    const int copied = output.CopyFrom(source);
    // With a write error the length check is skipped and putInPlace reports the write failure
    // instead.
    if (output.WriteError() == 0) {
        // An entry cut short by a damaged archive reads short without an error.
        const int64_t written = output.GetSize();
        // An entry that reads 600 of 1000 bytes fails here as "600 of 1000 bytes", and the pending
        // file is never finished.
        if (copied < 0 || written != expected) {
            itemFailed(item.displayName, "cannot be read whole (" + std::to_string(written < 0 ? 0 : written) +
                                             " of " + std::to_string(expected) + " bytes); " + outputPath +
                                             " not written");
            return false;
        }
    }
    return putInPlace(item, target, pending, output, copied);
}

QLSStream* ConversionDriver::openSource(const Item& item, QLSFileStream& file)
{
    if (!item.onDisk()) {
        // The reader hands out one stream per entry, which an earlier item may have read.
        item.entryStream->SetPosition(0);
        return item.entryStream;
    }
    const int opened = file.Open(item.sourceName.c_str(), kSourceOpenMode);
    if (opened != 0) {
        itemFailed(item.displayName, openFailureText("cannot be opened", opened), openCodes(opened));
        return nullptr;
    }
    return &file;
}

bool ConversionDriver::createOutput(const Item& item, platform::PendingFile& pending, QLSFileStream& output,
                                    const std::string& path, unsigned mode)
{
    // The output is written to the pending file's temporary path; putInPlace later finishes it
    // under the final name.
    int error = pending.create(path);
    int result = error;
    if (error == 0) {
        result = output.Open(pending.temporaryPath().c_str(), mode);
        // Open codes below -1 are negated system errors; -1 and other failures count as EIO.
        error = result == 0 ? 0 : result < -1 ? -result : EIO;
    }
    if (error == 0)
        return true;
    itemFailed(item.displayName, "cannot create " + path + ": " + platform::errorText(error),
               FailureCodes{true, result, error});
    return false;
}

bool ConversionDriver::putInPlace(const Item& item, const OutputTarget& target, platform::PendingFile& pending,
                                  QLSFileStream& output, int64_t conversionResult, bool pointCloud)
{
    // The error is the stream's write error, or EIO when the close or the conversion failed.
    const int closed = output.Close();
    int error = output.WriteError();
    // The code told is the conversion's when it failed, else the close's, else the move's.
    int64_t code = conversionResult < 0 ? conversionResult : closed;
    if (error == 0 && (closed != 0 || conversionResult < 0))
        error = EIO;
    // The stream wrote onto the pending file with a buffer of its own; its failure is the file's.
    const bool written = error == 0;
    // A failed write marks the pending file, so finish reports the error instead of moving an
    // incomplete file into place.
    if (!written)
        pending.writer().fail(error);
    error = pending.finish();
    if (written)
        code = error;
    if (error == 0) {
        outputWritten(target, pending.finalPath(), pointCloud);
        return true;
    }
    writeFailed(item.displayName, pending.finalPath(), error, code);
    return false;
}

DevelopmentWorkspace& ConversionDriver::developmentWorkspace()
{
    // Created on first development and reused by every picture until releaseDevelopmentWorkspace
    // drops it.
    if (!developmentWorkspace_)
        developmentWorkspace_ = std::make_unique<DevelopmentWorkspace>(workers_);
    return *developmentWorkspace_;
}

int ConversionDriver::CanOverwriteFile(const std::string& path)
{
    // The decision so far, the batch mode and whether the file exists go to decideOverwrite,
    // together with the host's question as a callable.
    return decideOverwrite(state_.overwriteDecision, state_.batchMode, Utility::utFileExists(path),
                           [&] { return progress_.host().QueryOverwrite(path); });
}

unsigned ConversionDriver::GetAdditionalFlags(unsigned flags) const { return additionalFlags(state_.options, flags); }

unsigned additionalFlags(const ConverterOptions& options, unsigned flags)
{
    // GPS is cleared only when the option is both enabled and set.
    if (options.ignoreGPSEnabled && options.ignoreGPS)
        flags |= QLSRawFileReader::rfClearGps;
    if (options.ignoreTilt)
        flags |= QLSRawFileReader::rfClearTilt;
    // The columns' inclination is always ignored: its box is hidden from start-up on.
    return flags | kIgnoreInclinationFlag;
}

void ConversionDriver::WriteGPSCoordsFile(const std::string& folder)
{
    // Nothing is written when no GPS lines were collected. The collection is reset either way, so
    // lines from before the next startRun have nowhere to go.
    if (state_.gpsLines && !state_.gpsLines->empty()) {
        if (const int error = writeGpsCoordsFile(folder, *state_.gpsLines); error != 0)
            writeFailed(kGpsCoordsFileName, withTrailingDelimiter(folder) + kGpsCoordsFileName, error, error);
        else
            outputWritten(OutputTarget{folder}, withTrailingDelimiter(folder) + kGpsCoordsFileName);
    }
    state_.gpsLines.reset();
}

void ConversionDriver::itemFailed(const std::string& item, const std::string& what, const FailureCodes& codes)
{
    // Within an archive the item's name is prefixed, e.g. "outer.q4a: scan.qls".
    progress_.host().ItemFailedWithCodes(archiveName_.empty() ? item : archiveName_ + ": " + item, what, codes);
}

void ConversionDriver::writeFailed(const std::string& item, const std::string& path, int systemError, int64_t result)
{
    // A zero system error is reported as EIO, so the message always carries an error text.
    const int error = systemError != 0 ? systemError : EIO;
    itemFailed(item, "cannot write " + path + ": " + platform::errorText(error), FailureCodes{true, result, error});
}

void ConversionDriver::outputWritten(const OutputTarget& target, const std::string& path, bool pointCloud)
{
    // Files written into the library's private folder are not reported to the host as outputs.
    if (!target.forLibrary)
        progress_.host().OutputWritten(path, pointCloud);
}
