// Option parsing of the q4sim command line.
#include "tools/q4sim/lib/command_line.h"

#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/scene_catalogue.h"
#include "tools/q4sim/lib/station_writer.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace q4sim {

namespace {

// Exit statuses returned by runCommandLine; usage() always returns kExitUsage, so every argument
// error ends with status 2.
constexpr int kExitWritten = 0, kExitFailed = 1, kExitUsage = 2;

// Written to out, with status 0, when the first argument is --help, -h or help, or when --help or
// -h stands where an option is expected.
constexpr const char* kHelp =
    "Usage: q4sim raw --out FILE [options]\n"
    "       q4sim station --out FILE [--name NAME] [options]\n"
    "       q4sim campaign --out DIR [--scene NAME] --stations N [options]\n"
    "       q4sim --help\n"
    "\n"
    "Simulates a scanner standing in a room and writes what it records: a raw scan (.q4r),\n"
    "or a station archive (.q4a) with the raw scan and its side files, and camera pictures\n"
    "(.q4i) with the cameras' calibration files (.cal) when asked for. The same options and\n"
    "seed always give the same bytes. An existing output file is replaced.\n"
    "\n"
    "Options:\n"
    "  --version V        raw scan file version, 1 to 14 (default 14)\n"
    "  --mode K           scan mode, 0 to 7 (default 6)\n"
    "  --columns N        column records in the file (default 64)\n"
    "  --points M         points per column, 1 to 1000 (default 100)\n"
    "  --passes P         passes per grid column, 1, 2 or 4 (default: the scan mode's)\n"
    "  --seed S           seed of the failed measures and the noise (default 1)\n"
    "  --invalid F        share of failed measures, spread evenly over no echo, weak echo,\n"
    "                     invalid distance, wrong pulse, too short and too long (default 0)\n"
    "  --scene NAME       what stands around the scanner: room (default), site (six rooms of\n"
    "                     different sizes along a corridor, 40 x 28 x 3.4 m, with obstacles) or\n"
    "                     corridor (1200 x 2.4 x 2.8 m with plain walls)\n"
    "  --room W,D,H       size of the room scene in metres (default 24,18,8)\n"
    "  --position X,Y,Z   scanner position in the scene in metres (default in the room 0.45 W,\n"
    "                     0.5 D, 0.4 H; in the site 20,18.5,1.6; midway along the corridor)\n"
    "  --heading DEG      scanner heading about the vertical, counter-clockwise seen from above:\n"
    "                     the room point X is seen at Rz(-DEG) (X - position) before the tilt\n"
    "                     (default 0)\n"
    "  --tilt A,B         instrument tilt about X and Y in degrees (default none)\n"
    "  --noise MM         standard deviation of Gaussian range noise along each ray in\n"
    "                     millimetres, drawn from the seed (default 0)\n"
    "  --gps LAT,LON,ALT  station position in degrees and metres (default none)\n"
    "  --serial TEXT      instrument serial number (default Q410PS300000)\n"
    "  --name NAME        station name, for the archive's entries (default Station001)\n"
    "\n"
    "Camera pictures (station only):\n"
    "  --pictures N       pictures per camera at N pan positions evenly round the circle,\n"
    "                     0 to 360 (default 0: no pictures and no calibration files)\n"
    "  --cameras LETTERS  the cameras that take pictures, among U, D and E (default UD)\n"
    "  --picture-size W,H picture size in pixels, even numbers (default 640,480)\n"
    "  --picture-form F   camera raw header form, 1 (16 bytes) or 2 (64 bytes) (default 1)\n"
    "  --checker M        checker squares of M metres on every surface (default 0: plain)\n"
    "\n"
    "Campaign: stations of one scene (default site) written as DIR/Station001.q4a ... with\n"
    "DIR/truth.json, which gives each station's name, archive, position_m, heading_deg,\n"
    "tilt_deg and pose (the 4 x 4 matrix, row by row, taking the station's levelled\n"
    "coordinates into the scene). Each station stands clear of walls and obstacles, at least\n"
    "2.5 m from the others, 1.3 to 1.8 m above the floor, and sees at least 40 % of what an\n"
    "earlier one sees; its heading is random and it is tilted a little. The station options\n"
    "above apply to every station (columns 1200 and points 250 by default) except --position,\n"
    "--heading, --tilt and --name, which the campaign chooses; besides them:\n"
    "  --stations N       number of stations, 1 to 999\n"
    "  --tilt-range DEG   each tilt angle drawn within plus or minus DEG, 0 to 10 (default 0.5)\n"
    "  --gps LAT,LON,ALT  where the scene's origin lies: every station carries its own GPS\n"
    "                     position, x to the east and y to the north (default none)\n"
    "  --seed S           seed of the placement, headings and tilts, and of each station's\n"
    "                     failed measures and noise\n";

// The whole text must be one number: "1.5x" fails because stop is not at end, empty text fails
// because from_chars finds no number, and "inf" or "nan" fail through isfinite even though
// from_chars accepts them.
bool parseNumber(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// Integer form of the full-text rule: a value outside the type's range makes from_chars report
// result_out_of_range, so it fails. This overload is chosen for integer fields, while a double
// argument picks the non-template overload above.
template <typename Integer>
bool parseNumber(std::string_view text, Integer& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// Exactly count comma-separated numbers.
bool parseList(std::string_view text, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        // For the last value no comma is looked for, so the rest of the text must parse as one
        // number.
        const size_t comma = i + 1 < count ? text.find(',') : std::string_view::npos;
        if ((i + 1 < count) == (comma == std::string_view::npos) || !parseNumber(text.substr(0, comma), values[i]))
            return false;
        // After the last value the text is emptied; before it, parsing moves past the comma.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// "W,H" as two whole numbers.
bool parseSize(std::string_view text, int32_t& width, int32_t& height)
{
    const size_t comma = text.find(',');
    return comma != std::string_view::npos && parseNumber(text.substr(0, comma), width) &&
           parseNumber(text.substr(comma + 1), height);
}

// Collects what the options set before anything is checked. Room size and position are kept raw,
// with flags, because their meaning and defaults depend on the scene, which a later --scene may
// still change.
struct Options {
    bool station = false;
    bool campaign = false;
    // Filled only on the campaign path: by applyCampaignOption, and by runCampaign from the
    // station settings.
    CampaignSettings campaignSettings;
    // Set once any picture option is recognised, so that runCommandLine can refuse such options
    // for the raw command.
    bool picturesGiven = false;
    std::string out;
    StationSettings settings;
    SceneKind scene = SceneKind::room;
    bool roomGiven = false, positionGiven = false;
    double room[3] = {};
    double position[3] = {};
};

// As applyOption, for the options of camera pictures.
const char* applyPictureOption(PictureSettings& p, std::string_view option, std::string_view value)
{
    if (option == "--pictures")
        return parseNumber(value, p.perCamera) ? "" : "--pictures needs a whole number";
    if (option == "--cameras")
        p.cameras = value;
    else if (option == "--picture-size")
        return parseSize(value, p.width, p.height) ? "" : "--picture-size needs two whole numbers: W,H";
    else if (option == "--picture-form")
        return parseNumber(value, p.headerForm) ? "" : "--picture-form needs 1 or 2";
    else if (option == "--checker")
        return parseNumber(value, p.checkerSize) ? "" : "--checker needs a number";
    else
        return nullptr;
    return "";
}

// Applies one option and its value: "" when applied, the error text, or null for an unknown option.
const char* applyOption(Options& o, std::string_view option, std::string_view value)
{
    // Most options set the scan settings, which the station settings contain.
    ScanSettings& s = o.settings.scan;
    if (option == "--out")
        o.out = value;
    else if (option == "--name")
        o.settings.name = value;
    else if (option == "--serial")
        s.serialNumber = value;
    else if (option == "--version")
        return parseNumber(value, s.version) ? "" : "--version needs a whole number";
    else if (option == "--mode")
        return parseNumber(value, s.mode) ? "" : "--mode needs a whole number";
    else if (option == "--columns")
        return parseNumber(value, s.columns) ? "" : "--columns needs a whole number";
    else if (option == "--points")
        return parseNumber(value, s.pointsPerColumn) ? "" : "--points needs a whole number";
    else if (option == "--passes")
        return parseNumber(value, s.passes) && s.passes != 0 ? "" : "--passes needs 1, 2 or 4";
    else if (option == "--seed")
        return parseNumber(value, s.seed) ? "" : "--seed needs a whole number from 0";
    else if (option == "--invalid") {
        // The share is not range-checked here. For example, 0.3 gives 0.05 to each of the six
        // kinds of failed measure.
        double share;
        if (!parseNumber(value, share))
            return "--invalid needs a number";
        s.invalid = {share / 6, share / 6, share / 6, share / 6, share / 6, share / 6};
    } else if (option == "--scene") {
        return sceneKindFromName(value, o.scene) ? "" : "--scene needs room, site or corridor";
    } else if (option == "--room") {
        o.roomGiven = true;
        return parseList(value, o.room, 3) ? "" : "--room needs three numbers: W,D,H";
    } else if (option == "--position") {
        o.positionGiven = true;
        return parseList(value, o.position, 3) ? "" : "--position needs three numbers: X,Y,Z";
    } else if (option == "--heading") {
        double degrees;
        if (!parseNumber(value, degrees))
            return "--heading needs a number of degrees";
        // Degrees to radians: 90 gives about 1.5708.
        s.pose.heading = degrees * std::numbers::pi / 180;
    } else if (option == "--noise") {
        double millimetres;
        if (!parseNumber(value, millimetres))
            return "--noise needs a number of millimetres";
        // Millimetres to metres: 5 gives 0.005.
        s.rangeNoise = millimetres / 1000;
    } else if (option == "--tilt") {
        double degrees[2];
        if (!parseList(value, degrees, 2))
            return "--tilt needs two numbers: A,B";
        // Marked tilted even for "0,0", so the pose takes the tilt path and counts as measured.
        s.pose.tilted = true;
        s.pose.aboutX = degrees[0] * std::numbers::pi / 180;
        s.pose.aboutY = degrees[1] * std::numbers::pi / 180;
    } else if (option == "--gps") {
        double gps[3];
        if (!parseList(value, gps, 3))
            return "--gps needs three numbers: LAT,LON,ALT";
        s.gps = {true, gps[0], gps[1], gps[2]};
    } else {
        // Every other option goes to the picture options. Any non-null result, even an error text,
        // means the option was recognised.
        const char* applied = applyPictureOption(o.settings.pictures, option, value);
        o.picturesGiven |= applied != nullptr;
        return applied;
    }
    return "";
}

// As applyOption, for the options only a campaign takes or refuses.
const char* applyCampaignOption(Options& o, std::string_view option, std::string_view value)
{
    CampaignSettings& c = o.campaignSettings;
    if (option == "--stations")
        return parseNumber(value, c.stations) ? "" : "--stations needs a whole number";
    if (option == "--tilt-range")
        return parseNumber(value, c.tiltRangeDeg) ? "" : "--tilt-range needs a number of degrees";
    if (option == "--gps") {
        double gps[3];
        if (!parseList(value, gps, 3))
            return "--gps needs three numbers: LAT,LON,ALT";
        c.origin = {true, gps[0], gps[1], gps[2]};
        return "";
    }
    if (option == "--position" || option == "--heading" || option == "--tilt" || option == "--name")
        return "a campaign chooses every station's position, heading, tilt and name";
    return applyOption(o, option, value);
}

// Prints the message with a hint to see the help.
int usage(std::ostream& err, const std::string& message)
{
    err << "q4sim: " << message << "\nTry 'q4sim --help'.\n";
    return kExitUsage;
}

// Runs after runCommandLine has set the scene and default position. It copies the scene kind, the
// seed and the whole station settings into the campaign, so changes made after this copy would not
// reach it. A settings error is a usage error (status 2); a failed write prints the writer's
// message and gives status 1.
int runCampaign(Options& o, std::ostream& err)
{
    CampaignSettings& c = o.campaignSettings;
    c.sceneKind = o.scene;
    c.seed = o.settings.scan.seed;
    c.station = o.settings;
    if (const char* error = checkCampaignSettings(c))
        return usage(err, error);
    std::string error;
    if (writeCampaign(c, o.out, error) != kWritten) {
        err << "q4sim: " << error << "\n";
        return kExitFailed;
    }
    return kExitWritten;
}

} // namespace

// Options are read in pairs from argv[2] onward, and each is applied as it comes. A value that
// looks like an option is still taken as the value: "--out --seed" sets out to "--seed". All
// checks that combine options wait until the loop ends.
int runCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    if (argc < 2)
        return usage(err, "a command is needed: raw, station or campaign");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kHelp;
        return kExitWritten;
    }
    if (command != "raw" && command != "station" && command != "campaign")
        return usage(err, "unknown command '" + std::string(command) + "'");
    Options o;
    o.station = command == "station";
    o.campaign = command == "campaign";
    // Campaign defaults are set before the loop so that options given on the command line can
    // override them.
    if (o.campaign) {
        o.scene = SceneKind::site;
        o.settings.scan.columns = 1200;
        o.settings.scan.pointsPerColumn = 250;
    }
    for (int i = 2; i < argc; i += 2) {
        const std::string_view option = argv[i];
        // Help here is shown only if every option before it was valid, since any earlier error has
        // already returned.
        if (option == "--help" || option == "-h") {
            out << kHelp;
            return kExitWritten;
        }
        if (i + 1 >= argc)
            return usage(err, std::string(option) + " needs a value");
        // null means unknown, "" means applied, and any other text is the error.
        const char* error = o.campaign ? applyCampaignOption(o, option, argv[i + 1]) : applyOption(o, option, argv[i + 1]);
        if (error == nullptr)
            return usage(err, "unknown option " + std::string(option));
        if (*error != '\0')
            return usage(err, error);
    }
    if (o.out.empty())
        return usage(err, o.campaign ? "--out DIR is needed" : "--out FILE is needed");
    // The picture settings are still checked below for raw; the defaults (no pictures, UD, 640 x
    // 480, form 1, plain) pass.
    if (o.picturesGiven && !o.station && !o.campaign)
        return usage(err, "camera pictures are made only with the station command");
    if (const char* error = checkPictureSettings(o.settings.pictures))
        return usage(err, error);
    ScanSettings& scan = o.settings.scan;
    // Checked after the loop, so "--room ... --scene site" is refused whatever the order.
    if (o.roomGiven) {
        if (o.scene != SceneKind::room)
            return usage(err, "--room sizes only the room scene");
        if (!(o.room[0] > 0 && o.room[1] > 0 && o.room[2] > 0 && o.room[0] <= 10000 && o.room[1] <= 10000 && o.room[2] <= 10000))
            return usage(err, "the room sizes must be above 0 and at most 10000 metres");
        scan.scene = Scene::standardRoom(o.room[0], o.room[1], o.room[2]);
    } else {
        scan.scene = makeScene(o.scene);
    }
    // The default position depends on the scene chosen: the room scene's depends on its size.
    scan.pose.position = o.positionGiven ? Vec3{o.position[0], o.position[1], o.position[2]} : defaultPosition(o.scene, scan.scene);
    // A campaign leaves before the scan model check; checkCampaignSettings does its checks.
    if (o.campaign)
        return runCampaign(o, err);
    if (const char* error = ScanModel(scan).error())
        return usage(err, error);
    // A station writes all the station settings (name and pictures too); raw uses only the scan
    // settings.
    const int result = o.station ? writeStationFile(o.settings, o.out.c_str()) : writeRawScanFile(scan, o.out.c_str());
    if (result != kWritten) {
        // Only a file that cannot be created gets a reason; other failures name just the file.
        err << "q4sim: cannot write " << o.out << (result == kCreateFailed ? ": the file cannot be created\n" : "\n");
        return kExitFailed;
    }
    return kExitWritten;
}

} // namespace q4sim
