// Output names by file type and format, as the conversion driver gives them.
#include "app/cli/dry_run.h"

#include "app/driver/conversion_driver.h"
#include "app/driver/file_types.h"
#include "app/driver/output_formats.h"
#include "app/driver/output_names.h"
#include "app/driver/raw_header.h"
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "platform/workers.h"

#include <algorithm>
#include <optional>

namespace {

// None falls through to ".jpeg", but entry() never asks for an extension when pictures are off.
const char* pictureExtension(PictureChoice choice)
{
    return choice == PictureChoice::Png ? ".png" : choice == PictureChoice::Tiff ? ".tif" : ".jpeg";
}

// Collects one input's output paths, in writing order. It shares taken_ with the OutputPlanner, so
// a name used by an earlier input in the run is numbered here.
class Planner {
public:
    Planner(const std::string& folder, const CliOptions& options, std::set<std::string>& taken)
        : folder_(withTrailingDelimiter(folder)), options_(options), taken_(taken)
    {
    }

    void entry(const std::string& name)
    {
        switch (getFileTypeFromName(name)) {
        // With formats XYZ,LAS,E57, the order is LAS and E57 (the library's formats), then XYZ.
        case ftRawScan:
            // The library's formats come first: they share one export.
            for (const bool library : {true, false})
                for (const CloudFormat format : options_.formats)
                    if (isLibraryFormat(format) == library)
                        add(cloudOutputName(name, format, OutputNaming::Telling));
            break;
        case ftCameraImage:
            if (options_.pictures != PictureChoice::None)
                add(changeFileExt(name, pictureExtension(options_.pictures)));
            break;
        case ftGrid:
            // A grid gives a single text output when any chosen format is a text format, however
            // many of them there are.
            if (std::any_of(options_.formats.begin(), options_.formats.end(), isTextFormat))
                add(cloudOutputName(name, kGridTextFormat, OutputNaming::Telling));
            break;
        case ftCalibration:
        case ftScanNotes:
        case ftText:
            add(name);
            break;
        case ftArchive:
        case ftUnknown:
            break;
        }
    }

    // The scan gives a GPS line when the library's export reads its position.
    void scan(QLSStream* source)
    {
        // The scan is not read at all when GPS is ignored or no library format was chosen, because
        // only the library export writes the GPS line.
        if (options_.ignoreGps || std::none_of(options_.formats.begin(), options_.formats.end(), isLibraryFormat))
            return;
        platform::Workers workers(1);
        const std::optional<__QLSRawFileDescriptor> descriptor = readRawDescriptor(workers, source);
        // Once one scan of the input records a position, gpsLine stays true for the rest of the
        // input.
        gpsLine = gpsLine || (descriptor && recordsGpsPosition(*descriptor));
    }

    std::vector<std::string> outputs;
    bool gpsLine = false;

private:
    void add(const std::string& name)
    {
        std::string path = folder_ + name;
        const std::string wanted = path;
        // The first clash gives number 2, the next 3, and so on. Each try numbers the original
        // wanted path, so numbers are not stacked onto earlier numbered names.
        for (int number = 2; !taken_.insert(path).second; ++number)
            path = numberedName(wanted, number);
        outputs.push_back(path);
    }

    std::string folder_;
    const CliOptions& options_;
    std::set<std::string>& taken_;
};

} // namespace

// A loose file is planned from its own name. An archive is planned entry by entry, in archive
// order.
OutputPlan OutputPlanner::plan(const std::string& input, const std::string& outputFolder)
{
    Planner planner(outputFolder, options_, taken_);
    const std::string name = fileNameOf(input);
    if (getFileTypeFromName(name) != ftArchive) {
        planner.entry(name);
        // A loose scan that cannot be opened still lists its outputs; only the GPS check is
        // skipped.
        if (getFileTypeFromName(name) == ftRawScan) {
            QLSFileStream file;
            if (file.Open(input.c_str(), kSourceOpenMode) == 0)
                planner.scan(&file);
        }
        return {planner.outputs, planner.gpsLine, {}};
    }
    QLSFileStream file;
    if (file.Open(input.c_str(), kSourceOpenMode) != 0)
        return {{}, false, "the archive cannot be opened"};
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0)
        return {{}, false, "not a readable archive"};
    for (int i = 0; i < archive.GetFileCount(); ++i) {
        const char* entry = archive.GetFileName(i);
        // Entries without a name are skipped entirely.
        if (entry == nullptr)
            continue;
        planner.entry(fileNameOf(entry));
        // The type here comes from the full entry name, while entry() gets only the file-name part
        // of it.
        if (getFileTypeFromName(entry) == ftRawScan)
            if (QLSStream* stream = archive.GetStream(i))
                planner.scan(stream);
    }
    return {planner.outputs, planner.gpsLine, {}};
}
