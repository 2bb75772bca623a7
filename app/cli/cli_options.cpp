// Reading qrlconvert's arguments: options with their values (as "-o DIR", "-oDIR" or
// "--output=DIR"), everything else an input.
#include "app/cli/cli_options.h"

#include "app/driver/command_line.h"
#include "app/driver/text_case.h"

#include <algorithm>
#include <charconv>

namespace {

// Options that take a value, by every name they answer to.
struct ValueOption {
    // Null for options that have only the long form. Otherwise it is exactly two characters,
    // because the attached form "-oDIR" takes its value from the third character onward.
    const char* shortName;
    const char* longName;
};
// applyValue tells these options apart by their address, so each option must stay a distinct
// object.
constexpr ValueOption kOutput{"-o", "--output"};
constexpr ValueOption kFormats{"-f", "--formats"};
constexpr ValueOption kJobs{"-j", "--jobs"};
constexpr ValueOption kLayout{nullptr, "--layout"};
constexpr ValueOption kPictures{nullptr, "--pictures"};
constexpr ValueOption kJson{nullptr, "--json"};
constexpr ValueOption kReference{nullptr, "--reference"};
constexpr ValueOption kSpacing{nullptr, "--spacing"};
// Thinner than the scans' own storage step, or wider than any site, is no spacing meant.
constexpr double kLargestSpacing = 100;

// Splits text on commas, upper-cases each piece and appends each known format once. For example,
// "las,e57,LAS" adds LAS and E57, and the second LAS is skipped. Formats already present from an
// earlier -f are kept, so repeated -f options add up. The first unknown piece ends the parse with
// an error.
std::string parseFormats(const std::string& text, std::vector<CloudFormat>& formats)
{
    size_t start = 0;
    // The loop runs while start <= size so the piece after the last comma is read. With "LAS,E57"
    // the first comma is at 3, giving "LAS" and start 4. No comma remains, so comma becomes 7,
    // giving "E57" and start 8, which ends the loop.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string keyword = asciiUpper(text.substr(start, comma - start));
        const std::optional<CloudFormat> format = cloudFormatFromKeyword(keyword);
        if (!format)
            return "unknown format \"" + keyword + "\" (known: " + knownFormatKeywords() + ")";
        if (std::find(formats.begin(), formats.end(), *format) == formats.end())
            formats.push_back(*format);
        start = comma + 1;
    }
    return {};
}

// Returns an error text, or an empty string on success. A second occurrence of a scalar option
// replaces the first value.
std::string applyValue(const ValueOption* option, const std::string& value, CliOptions& o)
{
    if (option == &kOutput) {
        if (value.empty())
            return "-o needs a folder";
        o.outputFolder = value;
    } else if (option == &kFormats) {
        return parseFormats(value, o.formats);
    } else if (option == &kJobs) {
        int jobs = 0;
        // The value must be consumed in full, so "4x", " 4" and "+4" are all rejected, since
        // from_chars takes neither spaces nor a plus sign.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > 1024)
            return "-j needs a whole number from 1 to 1024";
        o.jobs = jobs;
    } else if (option == &kLayout) {
        // These values are matched case-sensitively, unlike --pictures below.
        if (value == "flat")
            o.layout = OutputLayout::Flat;
        else if (value == "per-station")
            o.layout = OutputLayout::PerStation;
        else
            return "--layout takes flat or per-station";
    } else if (option == &kPictures) {
        // The match ignores case, so "PNG" and "Jpg" are accepted.
        const std::string lower = asciiLower(value);
        if (lower == "jpeg" || lower == "jpg")
            o.pictures = PictureChoice::Jpeg;
        else if (lower == "png")
            o.pictures = PictureChoice::Png;
        else if (lower == "tiff" || lower == "tif")
            o.pictures = PictureChoice::Tiff;
        else if (lower == "none")
            o.pictures = PictureChoice::None;
        else
            return "--pictures takes jpeg, png, tiff or none";
    } else if (option == &kJson) {
        if (value.empty())
            return "--json needs a file name or -";
        o.jsonReport = value;
    } else if (option == &kReference) {
        if (value.empty())
            return "--reference needs a station name";
        o.reference = value;
    } else if (option == &kSpacing) {
        double spacing = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), spacing);
        // The range test is written negated so that a parsed "nan" fails it: every comparison with
        // NaN is false. The upper bound is inclusive, so 100 is accepted and 100.5 is not.
        if (error != std::errc() || end != value.data() + value.size() || !(spacing > 0 && spacing <= kLargestSpacing))
            return "--spacing needs a distance in metres above 0 and at most 100";
        o.spacing = spacing;
    }
    return {};
}

// A switch without a value; false when the argument is none of them.
bool applySwitch(const std::string& argument, CliOptions& o)
{
    // Only exact matches count. Combined flags such as "-rv" are not switches; they reach the
    // value options and end as an unknown option.
    struct Switch {
        const char* name;
        void (*apply)(CliOptions&);
    };
    // --register-only sets both flags, so checks that need registration accept it. --merge rejects
    // it explicitly.
    static const Switch switches[] = {
        {"-r", [](CliOptions& c) { c.recursive = true; }},
        {"--recursive", [](CliOptions& c) { c.recursive = true; }},
        {"--no-gps", [](CliOptions& c) { c.ignoreGps = true; }},
        {"--no-tilt", [](CliOptions& c) { c.ignoreTilt = true; }},
        {"--level", [](CliOptions& c) { c.level = true; }},
        {"--support", [](CliOptions& c) { c.support = true; }},
        {"--overwrite", [](CliOptions& c) { c.existing = ExistingOutputs::Overwrite; }},
        {"--keep-existing", [](CliOptions& c) { c.existing = ExistingOutputs::Keep; }},
        {"-q", [](CliOptions& c) { c.verbosity = Verbosity::Quiet; }},
        {"--quiet", [](CliOptions& c) { c.verbosity = Verbosity::Quiet; }},
        {"-v", [](CliOptions& c) { c.verbosity = Verbosity::Verbose; }},
        {"--verbose", [](CliOptions& c) { c.verbosity = Verbosity::Verbose; }},
        {"-n", [](CliOptions& c) { c.dryRun = true; }},
        {"--dry-run", [](CliOptions& c) { c.dryRun = true; }},
        {"--list-inputs", [](CliOptions& c) { c.listInputs = true; }},
        {"--register", [](CliOptions& c) { c.registerStations = true; }},
        {"--register-only", [](CliOptions& c) { c.registerStations = c.registerOnly = true; }},
        {"--merge", [](CliOptions& c) { c.merge = true; }},
        {"--info", [](CliOptions& c) { c.info = true; }},
        {"-h", [](CliOptions& c) { c.help = true; }},
        {"--help", [](CliOptions& c) { c.help = true; }},
        {"--version", [](CliOptions& c) { c.version = true; }},
    };
    for (const Switch& s : switches) {
        if (argument == s.name) {
            s.apply(o);
            return true;
        }
    }
    return false;
}

} // namespace

// Arguments are read left to right, and the first error stops the reading. An empty argument, "-"
// alone, or anything after "--" is an input, even when it starts with a dash.
CliParse parseCliArguments(const std::vector<std::string>& arguments)
{
    static const ValueOption* const valueOptions[] = {&kOutput, &kFormats, &kJobs, &kLayout, &kPictures, &kJson, &kReference,
                                                            &kSpacing};
    CliParse parse;
    CliOptions& o = parse.options;
    o.arguments = arguments;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size() && parse.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            o.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only moving from one explicit choice to a different one is an error. "--overwrite
        // --keep-existing" fails on its second switch, because before is Overwrite and the new
        // value is Keep. "--overwrite --overwrite" is accepted.
        const ExistingOutputs before = o.existing;
        if (applySwitch(argument, o)) {
            if (before != ExistingOutputs::Backup && before != o.existing)
                parse.error = "--overwrite and --keep-existing exclude each other";
            continue;
        }
        const ValueOption* matched = nullptr;
        std::string value;
        bool hasValue = false;
        // The first option that matches wins. For each option, the bare name is tried first, then
        // "--name=VALUE", then a short name with the value attached. "--outputs" does not match
        // --output, because the long prefix test includes the "=".
        for (const ValueOption* option : valueOptions) {
            const std::string longName = option->longName;
            if (argument == longName || (option->shortName != nullptr && argument == option->shortName)) {
                matched = option;
            } else if (argument.rfind(longName + "=", 0) == 0) {
                matched = option;
                value = argument.substr(longName.size() + 1);
                hasValue = true;
            } else if (option->shortName != nullptr && argument.size() > 2 && argument.rfind(option->shortName, 0) == 0) {
                matched = option;
                value = argument.substr(2);
                hasValue = true;
            }
            if (matched != nullptr)
                break;
        }
        if (matched == nullptr) {
            parse.error = "unknown option " + argument;
            break;
        }
        // The next argument is taken as the value verbatim, even if it starts with a dash: "-o -q"
        // makes "-q" the output folder.
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                parse.error = argument + " needs a value";
                break;
            }
            value = arguments[++i];
        }
        parse.error = applyValue(matched, value, o);
    }
    // Help and version return before the defaults and cross-checks, so formats may still be empty
    // in that case.
    if (!parse.error.empty() || o.help || o.version)
        return parse;
    // LAS is added only when no -f or --formats option gave any format.
    if (o.formats.empty())
        o.formats.push_back(CloudFormat::LAS);
    // Only the first failing rule is reported. --list-inputs or --info remove the need for an
    // output folder. spacing is above 0 only when --spacing was given, because the parser rejects
    // 0.
    if (o.inputs.empty())
        parse.error = "no input given (archives, files or folders)";
    else if (o.outputFolder.empty() && !o.listInputs && !o.info)
        parse.error = "no output folder given (-o DIR)";
    else if (!o.reference.empty() && !o.registerStations)
        parse.error = "--reference needs --register or --register-only";
    else if (o.merge && (!o.registerStations || o.registerOnly))
        parse.error = "--merge needs --register";
    else if (o.spacing > 0 && !o.merge)
        parse.error = "--spacing needs --merge";
    return parse;
}

// The defaults stated in this text match those in CliOptions and the LAS fallback in
// parseCliArguments: per-station layout, jpeg pictures, LAS, and one job per core for 0.
std::string cliUsage()
{
    return "Usage: qrlconvert [options] -o DIR INPUT...\n"
           "       qrlconvert --info [--json FILE] INPUT...\n"
           "Converts scanner station archives (.q4a) and loose scanner files into point clouds,\n"
           "pictures and side files. INPUT is an archive, a file, or a folder searched for .q4a.\n"
           "\n"
           "  -o, --output DIR        output folder (created when missing)\n"
           "  -f, --formats LIST      point cloud formats, comma separated (default LAS):\n"
           "                          Q4S, XYZ, XYZI, XYZRGB, XYZIRGB, LAS, LAZ, E57, PTX\n"
           "                          XYZ and XYZI are in the scanner's own frame, the\n"
           "                          others levelled by the scanner's tilt\n"
           "      --layout MODE       per-station (default: one subfolder per input) or flat\n"
           "      --pictures FORMAT   jpeg (default), png, tiff or none\n"
           "      --no-gps            ignore the scans' GPS data (no GPSCoords.csv)\n"
           "      --no-tilt           ignore the scans' tilt readings\n"
           "      --level             level the XYZ and XYZI lists by the tilt as well\n"
           "      --support           support mode: temperature logs beside the grids\n"
           "      --overwrite         replace existing outputs without keeping a .bak\n"
           "      --keep-existing     leave existing outputs as they are\n"
           "                          (default: replace, keeping earlier LAS, LAZ, PTX and coloured text as .bak)\n"
           "  -r, --recursive         search folders and their subfolders\n"
           "  -j, --jobs N            inputs converted at once (default: number of cores)\n"
           "      --json FILE         machine-readable report (- for standard output)\n"
           "      --register          align the stations into one campaign frame: DIR/registration.json\n"
           "                          and DIR/registration.png, a summary table, and every output of\n"
           "                          the registered stations in that frame (PTX with the pose in its\n"
           "                          header, E57 also joined in DIR/campaign.e57); a refused station\n"
           "                          is not converted\n"
           "      --register-only     the registration's report and plan, nothing converted\n"
           "      --reference NAME    the station whose frame is the campaign's (default: the first\n"
           "                          registered one)\n"
           "      --merge             with --register: one cloud per point format (DIR/campaign.las,\n"
           "                          .laz, .xyz.txt and so on) instead of one per station\n"
           "      --spacing M         with --merge: one point per cube of M metres, thinning the\n"
           "                          doubled points of overlaps\n"
           "  -n, --dry-run           list what would be written, write nothing\n"
           "      --list-inputs       print the inputs found, one per line, and convert nothing\n"
           "      --info              print each station's facts (with --json as JSON) and\n"
           "                          convert nothing\n"
           "  -q, --quiet             print nothing but errors\n"
           "  -v, --verbose           also print every output written\n"
           "  -h, --help              this text\n"
           "      --version           the program's version\n"
           "\n"
           "Exit status: 0 everything converted, 1 some input failed (the others were converted) or\n"
           "a station could not be registered (the others were),\n"
           "2 usage error (nothing converted), 130 or 143 stopped by SIGINT (Ctrl-C) or SIGTERM\n"
           "(finished outputs kept, nothing partial left).\n";
}
