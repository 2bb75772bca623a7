// Output names by file type and format, as the conversion driver gives them.
#include "app/cli/dry_run.h"

#include "app/driver/conversion_driver.h"
#include "app/driver/file_types.h"
#include "app/driver/output_names.h"
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"

#include <algorithm>
#include <set>

namespace {

const char* cloudExtension(CloudFormat format)
{
    switch (format) {
    case CloudFormat::Q4S:
        return ".q4s";
    case CloudFormat::XYZ:
    case CloudFormat::XYZI:
        return ".txt";
    case CloudFormat::XYZRGB:
    case CloudFormat::XYZIRGB:
        return ".xyz";
    case CloudFormat::LAS:
        return ".las";
    case CloudFormat::LAZ:
        return ".laz";
    case CloudFormat::E57:
        return ".e57";
    case CloudFormat::PTX:
        break;
    }
    return ".ptx";
}

const char* pictureExtension(PictureChoice choice)
{
    return choice == PictureChoice::Png ? ".png" : choice == PictureChoice::Tiff ? ".tif" : ".jpeg";
}

class Planner {
public:
    Planner(const std::string& folder, const CliOptions& options) : folder_(withTrailingDelimiter(folder)), options_(options) {}

    void entry(const std::string& name)
    {
        switch (getFileTypeFromName(name)) {
        case ftRawScan:
            // The library's formats come first: they share one export.
            for (const bool library : {true, false})
                for (const CloudFormat format : options_.formats)
                    if (isLibraryFormat(format) == library)
                        add(changeFileExt(name, cloudExtension(format)));
            break;
        case ftCameraImage:
            if (options_.pictures != PictureChoice::None)
                add(changeFileExt(name, pictureExtension(options_.pictures)));
            break;
        case ftGrid:
            if (std::any_of(options_.formats.begin(), options_.formats.end(), isTextFormat))
                add(changeFileExt(name, ".txt"));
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

    std::vector<std::string> outputs;

private:
    // Names taken earlier in the run are numbered, as the driver numbers them.
    void add(const std::string& name)
    {
        std::string path = folder_ + name;
        const std::string wanted = path;
        for (int number = 2; !taken_.insert(path).second; ++number) {
            const std::string stem = changeFileExt(wanted, "");
            path = stem + " (" + std::to_string(number) + ")" + wanted.substr(stem.size());
        }
        outputs.push_back(path);
    }

    std::string folder_;
    const CliOptions& options_;
    std::set<std::string> taken_;
};

} // namespace

std::vector<std::string> plannedOutputs(const std::string& input, const std::string& outputFolder,
                                        const CliOptions& options, std::string& error)
{
    Planner planner(outputFolder, options);
    const std::string name = fileNameOf(input);
    if (getFileTypeFromName(name) != ftArchive) {
        planner.entry(name);
        return planner.outputs;
    }
    QLSFileStream file;
    if (file.Open(input.c_str(), kSourceOpenMode) != 0) {
        error = "the archive cannot be opened";
        return {};
    }
    QLSArchiveFileReader archive(&file);
    if (archive.Read() != 0) {
        error = "not a readable archive";
        return {};
    }
    for (int i = 0; i < archive.GetFileCount(); ++i)
        if (const char* entry = archive.GetFileName(i))
            planner.entry(fileNameOf(entry));
    return planner.outputs;
}
