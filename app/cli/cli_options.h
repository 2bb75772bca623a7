// qrlconvert's command line: what to convert, where, in which formats and how.
#pragma once

#include "app/driver/output_formats.h"

#include <optional>
#include <string>
#include <vector>

enum class OutputLayout { PerStation, Flat };
// What happens to an output that exists already.
enum class ExistingOutputs { Backup, Overwrite, Keep };
// --pictures none leaves the camera images out.
enum class PictureChoice { Jpeg, Png, Tiff, None };
enum class Verbosity { Quiet, Normal, Verbose };

struct CliOptions {
    std::vector<std::string> inputs;
    bool recursive = false;
    std::string outputFolder;
    OutputLayout layout = OutputLayout::PerStation;
    std::vector<CloudFormat> formats; // in the order given, each once
    PictureChoice pictures = PictureChoice::Jpeg;
    bool ignoreGps = false;
    bool ignoreTilt = false;
    bool level = false; // the X,Y,Z(,I) lists levelled too
    bool support = false;
    ExistingOutputs existing = ExistingOutputs::Backup;
    int jobs = 0; // 0: one per core
    Verbosity verbosity = Verbosity::Normal;
    std::string jsonReport; // "-" for standard output
    bool dryRun = false;
    bool listInputs = false;
    // --register: the stations aligned into one campaign frame (report and plan under -o);
    // --register-only writes nothing else.
    bool registerStations = false;
    bool registerOnly = false;
    std::string reference; // --reference NAME: the station whose frame is the campaign's
    bool merge = false;    // --merge: one cloud per point format for the whole campaign
    double spacing = 0;    // --spacing M: the merged clouds thinned to a point per cube of M metres
    bool info = false; // the stations' facts instead of a conversion
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments; // as given, for workers started as programs of their own
};

struct CliParse {
    CliOptions options;
    std::string error; // empty when the command line is sound
};

// Reads the arguments without the program's name. Formats default to LAS when none is given.
CliParse parseCliArguments(const std::vector<std::string>& arguments);

// The text --help prints.
std::string cliUsage();
