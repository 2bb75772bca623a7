// The conversion loop: every item of the main list or of the open archive turned into outputs
// in one folder, by its type and the chosen formats, with the overwrite question, progress, the
// stop request and the run's GPS coordinates file.
#pragma once

#include "app/driver/converter_host.h"
#include "app/driver/converter_state.h"
#include "app/driver/developed_pictures.h"
#include "app/driver/list_model.h"
#include "app/driver/pictures_ahead.h"
#include "app/driver/progress_state.h"
#include "app/driver/value_overrides.h"
#include "archive/archive_reader.h"
#include "camera/development_workspace.h"
#include "core/qls_file_stream.h"
#include "nubo/include/QrlNubo.h"
#include "platform/pending_file.h"
#include "raw/raw_file_reader.h"
#include "raw/raw_text_export.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Archives inside archives are converted this many levels deep and refused below that.
constexpr int kMaxArchiveNesting = 4;

// The point cloud library's factory; tests hand in one of their own.
using NuboAllocFunction = HRESULT (*)(const GUID* iid, void** out);

// Open modes and write buffers of the outputs. Outputs carry both creation bits, of which
// "create always" wins: a file of that name is replaced.
constexpr unsigned kSourceOpenMode = QLSFileStream::ofRead;  // an existing file
constexpr unsigned kOutputOpenMode =
    QLSFileStream::ofReadWrite | QLSFileStream::ofCreateAlways | QLSFileStream::ofCreateNew;
constexpr unsigned kSideFileOpenMode =
    QLSFileStream::ofWrite | QLSFileStream::ofCreateAlways | QLSFileStream::ofCreateNew;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kRawOutputBuffer = 256 * kMiB;
constexpr uint64_t kGridTextBuffer = 64 * kMiB;
constexpr uint64_t kSideFileBuffer = 64 * 1024;

// How a file that is copied as it is gets written.
struct CopyKind {
    bool calibration;  // a scanner's calibration override replaces the copy
    uint64_t bufferSize;
    unsigned openMode;
};
constexpr CopyKind kCalibrationCopy{true, 0, kOutputOpenMode};
constexpr CopyKind kSideFileCopy{false, kSideFileBuffer, kSideFileOpenMode};

// Reader flags of the raw scan conversions before the option bits: intensities equalized and
// gamma corrected; the XYZ list without its intensity column.
constexpr unsigned kGridFlags = QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma;
constexpr unsigned kTextXYZIFlags = kGridFlags;
constexpr unsigned kTextXYZFlags = kGridFlags | kRawAscCoordinatesOnly;
constexpr double kConversionGamma = 2.2;
// Asked for by the always-checked inclination option; the conversions give it no effect. The
// first bit above the reader's own.
constexpr unsigned kIgnoreInclinationFlag = QLSRawFileReader::rfClearTilt << 1;

// Where a conversion writes: the run's output folder, or the library export's private folder,
// whose files (the grid, the pictures as JPEG, the calibration files) are the library's input
// and no outputs of the run.
struct OutputTarget {
    std::string folder;
    bool forLibrary = false;
};

// flags with the bits of the ignore options.
unsigned additionalFlags(const ConverterOptions& options, unsigned flags);

class ConversionDriver {
public:
    ConversionDriver(ConverterState& state, FileLists& lists, ConverterHost& host,
                     ValueOverrides overrides = ValueOverrides(), NuboAllocFunction nuboAlloc = qrlNuboAllocIntf);

    // The main list's checked items (all of them with all) into outputFolder (batch mode's, from
    // its command line), or without one into the folder the host asks for.
    void ConvertMainList(bool all, const std::string& outputFolder = std::string());
    // The contents list's checked entries (or all) of the archive selected in the main list.
    void ConvertQ4AList(bool all, const std::string& outputFolder = std::string());
    // The loop. items are main-list items without a reader, contents items with one; without
    // items every entry of reader is converted. False when the run was ended (cancel, stop, an
    // archive that cannot be read), which also ends every enclosing loop.
    bool ConvertListItems(const std::vector<ListItem>* items, QLSArchiveFileReader* reader,
                          const OutputTarget& target);

    // 6 write, 7 skip, 2 cancel the run.
    int CanOverwriteFile(const std::string& path);
    // flags with the bits of the ignore options.
    unsigned GetAdditionalFlags(unsigned flags) const;
    // Saves the run's GPS lines (when there are any) as GPSCoords.csv, then discards them.
    void WriteGPSCoordsFile(const std::string& folder);

    ConverterState& state() { return state_; }
    FileLists& lists() { return lists_; }
    ProgressState& progress() { return progress_; }
    NuboAllocFunction nuboAlloc() const { return nuboAlloc_; }
    // The threads every stage of the driver's work runs on (the library has its own).
    platform::Workers& workers() { return workers_; }
    // The buffers of the pictures developed on the conversion's thread, kept from one picture
    // to the next; released at the end of each archive and run, and before the library runs.
    DevelopmentWorkspace& developmentWorkspace();
    void releaseDevelopmentWorkspace() { developmentWorkspace_.reset(); }
    // Reports an item that could not be converted, named with the archive it came from.
    void itemFailed(const std::string& item, const std::string& what, const FailureCodes& codes = {});
    // Reports an output that could not be written: "cannot write <path>: <the system's reason>"
    // (EIO when the system gave none), with the code the failing call answered.
    void writeFailed(const std::string& item, const std::string& path, int systemError, int64_t result);
    // Tells the host about a finished output of the run; the library's input files are not outputs.
    void outputWritten(const OutputTarget& target, const std::string& path, bool pointCloud = false);
    // A name an earlier item of this run (or another process of a shared output folder) has
    // taken becomes "name (2).ext" (then 3, ...): outputs of a run never replace each other.
    void takeOutputName(std::string& outputPath);

private:
    enum class Outcome { Next, EndRun };
    struct Item;

    void startRun();
    // The folder given, or the one the host's dialog gives (empty when cancelled), starting at
    // the last one chosen or else at firstFolder.
    std::string chooseOutputFolder(const std::string& given, const std::string& firstFolder);
    Outcome convertItem(const Item& item, const OutputTarget& target);
    Outcome convertArchive(const Item& item, const OutputTarget& target);
    Outcome convertRawScan(const Item& item, const OutputTarget& target);
    // Starts developing the pictures of the scan's station that the run will want as JPEG (for
    // the library's export, or as outputs after the scan) on the other core, while the scan is
    // converted on this one.
    void developPicturesAhead(const Item& scan);
    Outcome convertCameraImage(const Item& item, const OutputTarget& target);
    Outcome convertGrid(const Item& item, const OutputTarget& target);
    Outcome copyItem(const Item& item, const OutputTarget& target, const CopyKind& kind);
    // The label and bar every item of types 2 to 7 starts with; false when a stop was requested.
    bool beginItem(const Item& item);
    // False when the item is skipped (answer 7) or the run ends (answer 2, in runEnded_); the
    // name is taken first (takeOutputName).
    bool mayWrite(std::string& outputPath);
    // One raw scan into outputPath as a grid or as the text list of format.
    void writeRawScan(const Item& item, const OutputTarget& target, const std::string& outputPath,
                      CloudFormat format);
    // The reader flags of format with the option bits it is written with.
    unsigned rawScanFlags(CloudFormat format) const;
    // A step of 10 or 99 inside an item, with the stop check and pending events.
    bool stepItem(int position);
    // The file on disk opened into file, or the entry's stream; none (reported) when it cannot be opened.
    QLSStream* openSource(const Item& item, QLSFileStream& file);
    // Opens output on a temporary name beside path (pending); false (reported) when it cannot be
    // created.
    bool createOutput(const Item& item, platform::PendingFile& pending, QLSFileStream& output,
                      const std::string& path, unsigned mode);
    // Closes the output and moves it into place when the conversion's result is not negative;
    // false (reported with the system's reason, the temporary file removed, an earlier output
    // untouched) when it is or any write or the move failed.
    bool putInPlace(const Item& item, const OutputTarget& target, platform::PendingFile& pending,
                    QLSFileStream& output, int64_t conversionResult = 0, bool pointCloud = false);
    // The source from its position to its end into outputPath; a copy shorter than the source's
    // size is a failure (reported), as is a failed write.
    bool copyToOutput(const Item& item, const OutputTarget& target, QLSStream* source, const std::string& outputPath,
                      uint64_t bufferSize, unsigned openMode = kOutputOpenMode);
    std::string pictureExtension(const OutputTarget& target) const;

    ConverterState& state_;
    FileLists& lists_;
    ProgressState progress_;
    ValueOverrides overrides_;
    NuboAllocFunction nuboAlloc_;
    bool runEnded_ = false;
    std::set<std::string> takenThisRun_;  // output paths of the items of this run
    std::string archiveName_;  // of the archive whose entries are being converted
    int archiveDepth_ = 0;     // archives entered by convertArchive and not yet left
    DevelopedPictures developedPictures_;  // of the library's export, for the archive's own outputs
    std::string developedArchive_;         // the archive file whose developments are kept, or empty
    platform::Workers workers_{platform::configuredThreads()};  // the run's threads, before all that use them
    PicturesAhead picturesAhead_;          // of the archive whose developments are kept
    std::unique_ptr<DevelopmentWorkspace> developmentWorkspace_;  // made when first needed
};
