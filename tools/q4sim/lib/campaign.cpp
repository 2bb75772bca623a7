// Placement of a synthetic campaign's stations, its truth file, and the writing of both.
#include "tools/q4sim/lib/campaign.h"

#include "core/qls_file_stream.h"
#include "platform/number_text.h"
#include "platform/pending_file.h"
#include "tools/q4sim/lib/random.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace q4sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinSpacing = 2.5, kMaxSpacing = 8.0;  // metres between a station and its anchor
// The least share of an anchor's view, as sharedView measures it, that a new station must see.
constexpr double kMinShare = 0.3;
constexpr double kClearance = 0.4;  // metres around the tripod free of walls and obstacles
constexpr double kLowestHeight = 1.3, kHeightSpread = 0.5;  // the instrument above the floor
constexpr double kMaxTiltRangeDeg = 10;
// The draws for one station stop after this many tries, or once kCandidates places qualify.
constexpr int kMaxAttempts = 5000;
constexpr int kCandidates = 12;
constexpr int kViewRays = 512;
// Random streams of one campaign seed: placement, and each station's own seed.
constexpr uint64_t kPlacementStream = 0x51AC3, kStationSeedStream = 0x5EED5;

// Gives the nearest multiple of unit: roundedTo(1.23456, 0.001) gives 1.235.
double roundedTo(double value, double unit) { return std::round(value / unit) * unit; }

double radians(double degrees) { return degrees * kPi / 180; }

// Free space in a square column round the instrument, from the floor up to it: nothing of a
// wall or an obstacle within the clearance of the tripod.
bool standsClear(const Scene& scene, const Vec3& at)
{
    // The column runs from the floor up to the instrument and must lie strictly inside the walls.
    // The strict overlap test lets it touch an obstacle's face.
    const Vec3 min{at.x - kClearance, at.y - kClearance, scene.roomMin.z}, max{at.x + kClearance, at.y + kClearance, at.z};
    if (!scene.isFree(at) || min.x <= scene.roomMin.x || min.y <= scene.roomMin.y || max.x >= scene.roomMax.x ||
        max.y >= scene.roomMax.y)
        return false;
    for (const Obstacle& o : scene.obstacles)
        if (min.x < o.max.x && max.x > o.min.x && min.y < o.max.y && max.y > o.min.y && min.z < o.max.z && max.z > o.min.z)
            return false;
    return true;
}

double horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The GPS position of a point of the scene: x east and y north of the origin, on the WGS 84
// ellipsoid's local radii, which is exact enough over a site.
Gps gpsAt(const Gps& origin, const Vec3& offset)
{
    // These are the WGS 84 semi-major axis and eccentricity squared. The meridian and
    // prime-vertical radii at the origin's latitude turn metres north and east into degrees.
    constexpr double a = 6378137.0, e2 = 0.00669437999014;
    const double s = std::sin(radians(origin.latitude)), w = 1 - e2 * s * s;
    const double meridian = a * (1 - e2) / (w * std::sqrt(w)), primeVertical = a / std::sqrt(w);
    return {true, origin.latitude + offset.y / meridian * 180 / kPi,
            origin.longitude + offset.x / (primeVertical * std::cos(radians(origin.latitude))) * 180 / kPi,
            origin.altitude + offset.z};
}

std::string fixed(double value, int decimals)
{
    char text[64];
    char* end = platform::formatFixed(text, text + sizeof text, value, decimals);
    // Gives "0" when the formatter returns no end.
    return end ? std::string(text, size_t(end - text)) : std::string("0");
}

std::string numberList(std::initializer_list<double> values, int decimals)
{
    std::string list = "[";
    for (double v : values)
        list += (list.size() > 1 ? ", " : "") + fixed(v, decimals);
    return list + "]";
}

std::string stationName(int index)
{
    std::string number = std::to_string(index + 1);
    // Pads the one-based number to three digits: index 0 gives Station001 and index 41 gives
    // Station042.
    return "Station" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

int writeTextFile(const std::string& path, const std::string& text)
{
    QLSFileStream file;
    if (file.Open(path.c_str(), QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite) != 0)
        return kCreateFailed;
    const bool written = file.Write(text.data(), int64_t(text.size())) == int64_t(text.size());
    // Close is checked even after a short write, and either failure gives kWriteFailed.
    return file.Close() < 0 || !written ? kWriteFailed : kWritten;
}

// Writes one output under a temporary name and moves it into place: kWritten or the failure.
template <typename Write>
int writeInPlace(const std::string& path, Write write)
{
    platform::PendingFile pending;
    if (pending.create(path) != 0)
        return kCreateFailed;
    // The file is moved into place only after the writer reports kWritten; any other result is
    // passed back unchanged.
    const int result = write(pending.temporaryPath());
    if (result != kWritten)
        return result;
    return pending.finish() == 0 ? kWritten : kWriteFailed;
}

} // namespace

const char* checkCampaignSettings(const CampaignSettings& settings)
{
    if (settings.stations < 1 || settings.stations > kMaxCampaignStations)
        return "the station count must be 1 to 999";
    // The comparisons are negated so that a NaN range or coordinate is rejected too.
    if (!(settings.tiltRangeDeg >= 0 && settings.tiltRangeDeg <= kMaxTiltRangeDeg))
        return "the tilt range must be 0 to 10 degrees";
    if (settings.origin.present && !(std::fabs(settings.origin.latitude) <= 85 && std::fabs(settings.origin.longitude) <= 180 &&
                                     std::isfinite(settings.origin.altitude)))
        return "the GPS origin must have a latitude within 85 and a longitude within 180 degrees";
    // The scan as it will be made, at a spot where a station may stand.
    ScanSettings scan = settings.station.scan;
    // Each station's pose is known only after placement, so the scan is checked tilted at the
    // scene's default position.
    scan.pose = Pose{};
    scan.pose.position = defaultPosition(settings.sceneKind, scan.scene);
    scan.pose.tilted = true;
    if (const char* error = ScanModel(scan).error())
        return error;
    return checkPictureSettings(settings.station.pictures);
}

double sharedView(const Scene& scene, const ScanSettings& scan, const Vec3& from, const Vec3& to)
{
    // Zeniths sit at the midpoints of equal steps through the vertical field, read as thousandths
    // of a degree. Azimuths advance by the golden angle, which spreads the rays round the band
    // without clustering.
    const double range = scan.instrument.maximumRange / 1e4;
    const double top = radians(scan.verticalStart / 1000.0), span = radians(scan.verticalSpan / 1000.0);
    const double golden = kPi * (3 - std::sqrt(5.0));
    int seen = 0, shared = 0;
    for (int k = 0; k < kViewRays; ++k) {
        const double zenith = top + span * (k + 0.5) / kViewRays, azimuth = golden * k;
        const Vec3 direction{std::sin(zenith) * std::cos(azimuth), std::sin(zenith) * std::sin(azimuth), std::cos(zenith)};
        Hit hit;
        // A ray that meets nothing, or whose hit lies beyond the range, is not counted as seen.
        if (!scene.cast(from, direction, hit) || hit.distance > range)
            continue;
        ++seen;
        const Vec3 towards = hit.point - to;
        const double distance = length(towards);
        const double zenithThere = std::acos(std::clamp(towards.z / distance, -1.0, 1.0));
        Hit there;
        // A seen point is shared only when it lies within range of to, inside to's vertical band,
        // and the cast from to towards it passes the hit-distance test.
        shared += distance <= range && zenithThere >= top && zenithThere <= top + span && scene.cast(to, towards, there) &&
                  there.distance * distance >= distance - 0.01;
    }
    // Gives zero when nothing was seen, which avoids dividing by zero.
    return seen ? double(shared) / seen : 0;
}

const char* placeStations(const CampaignSettings& settings, const Scene& scene, std::vector<PlacedStation>& placed)
{
    placed.clear();
    // Placement uses its own stream of the campaign seed, so the same seed places the same
    // stations.
    Random random = Random::forItem(settings.seed, kPlacementStream, 0);
    Vec3 areaMin, areaMax;
    stationArea(settings.sceneKind, scene, areaMin, areaMax);
    const Vec3 size = areaMax - areaMin;
    // Gives the horizontal distance to the nearest station placed so far, or infinity while none
    // is placed.
    const auto spacing = [&](const Vec3& at) {
        double nearest = INFINITY;
        for (const PlacedStation& other : placed)
            nearest = std::min(nearest, horizontalDistance(at, other.pose.position));
        return nearest;
    };
    for (int i = 0; i < settings.stations; ++i) {
        // Of a few places that qualify, the one farthest from every station so far, so that
        // the campaign spreads through the scene rather than circling one spot.
        int candidates = 0;
        Vec3 best;
        for (int attempt = 0; attempt < kMaxAttempts && candidates < kCandidates; ++attempt) {
            // The first station is drawn evenly over the area. Each later one lies 2.5 to 8 m
            // away, in a random direction, from an earlier station chosen at random as its anchor.
            const PlacedStation* anchor = i == 0 ? nullptr : &placed[random.below(uint64_t(i))];
            Vec3 at;
            if (!anchor) {
                at = {areaMin.x + size.x * random.uniform(), areaMin.y + size.y * random.uniform(), 0};
            } else {
                const double r = kMinSpacing + (kMaxSpacing - kMinSpacing) * random.uniform(), a = 2 * kPi * random.uniform();
                at = {anchor->pose.position.x + r * std::cos(a), anchor->pose.position.y + r * std::sin(a), 0};
            }
            // The height is 1.3 to 1.8 m above the floor, and all coordinates are rounded to the
            // millimetre before testing, so the tested point is the one written.
            at.z = scene.roomMin.z + kLowestHeight + kHeightSpread * random.uniform();
            at = {roundedTo(at.x, 0.001), roundedTo(at.y, 0.001), roundedTo(at.z, 0.001)};
            // A place is rejected when it is outside the area, not clear, closer than 2.5 m to any
            // station, or sees under 0.3 of the anchor's view.
            if (at.x < areaMin.x || at.x > areaMax.x || at.y < areaMin.y || at.y > areaMax.y || !standsClear(scene, at) ||
                spacing(at) < kMinSpacing ||
                (anchor && sharedView(scene, settings.station.scan, at, anchor->pose.position) < kMinShare))
                continue;
            // The first candidate always becomes best, and later ones replace it only when
            // strictly farther from their nearest station. For station 0 every spacing is
            // infinite, so the first qualifying place is kept.
            if (candidates++ == 0 || spacing(at) > spacing(best))
                best = at;
        }
        if (candidates == 0)
            return "no place was found for the next station that sees enough of an earlier one";
        PlacedStation station;
        station.name = stationName(i);
        station.pose.position = best;
        // A draw that rounds up to 360.000 becomes 0, so the heading stays below 360 degrees.
        double heading = roundedTo(360 * random.uniform(), 0.001);
        station.pose.heading = radians(heading >= 360 ? 0 : heading);
        station.pose.tilted = true;
        // Each tilt is even within plus or minus tiltRangeDeg and rounded to 0.001 degree before
        // conversion to radians.
        station.pose.aboutX = radians(roundedTo(settings.tiltRangeDeg * (2 * random.uniform() - 1), 0.001));
        station.pose.aboutY = radians(roundedTo(settings.tiltRangeDeg * (2 * random.uniform() - 1), 0.001));
        // Seeds come from a separate stream indexed by station, so they do not depend on how many
        // placement draws were used.
        station.seed = Random::forItem(settings.seed, kStationSeedStream, uint64_t(i)).next();
        if (settings.origin.present)
            station.gps = gpsAt(settings.origin, best - scene.roomMin);
        placed.push_back(station);
    }
    return nullptr;
}

std::string truthJson(const CampaignSettings& settings, const std::vector<PlacedStation>& placed)
{
    const auto degrees = [](double r) { return r * 180 / kPi; };
    std::string json = "{\n  \"scene\": \"" + std::string(sceneKindName(settings.sceneKind)) + "\",\n  \"seed\": " +
                       std::to_string(settings.seed) + ",\n  \"noise_mm\": " + fixed(settings.station.scan.rangeNoise * 1000, 3) +
                       ",\n  \"frame\": \"scene = position + Rz(heading) * levelled station coordinates\",\n  \"stations\": [";
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedStation& s = placed[i];
        const Vec3& p = s.pose.position;
        // The matrix holds only the heading rotation and the position; tilt is listed apart, since
        // the matrix takes levelled coordinates.
        const double c = std::cos(s.pose.heading), n = std::sin(s.pose.heading);
        json += std::string(i ? "," : "") + "\n    {\"name\": \"" + s.name + "\", \"file\": \"" + s.name + ".q4a\",\n" +
                "     \"position_m\": " + numberList({p.x, p.y, p.z}, 3) +
                ", \"heading_deg\": " + fixed(degrees(s.pose.heading), 3) +
                ", \"tilt_deg\": " + numberList({degrees(s.pose.aboutX), degrees(s.pose.aboutY)}, 3) + ",\n" +
                "     \"pose\": [" + numberList({c, -n, 0, p.x}, 12) + ", " + numberList({n, c, 0, p.y}, 12) + ", " +
                numberList({0, 0, 1, p.z}, 12) + ", " + numberList({0, 0, 0, 1}, 12) + "]";
        if (s.gps.present)
            json += ",\n     \"gps\": [" + fixed(s.gps.latitude, 9) + ", " + fixed(s.gps.longitude, 9) + ", " +
                    fixed(s.gps.altitude, 3) + "]";
        json += "}";
    }
    return json + "\n  ]\n}\n";
}

int writeCampaign(const CampaignSettings& settings, const std::string& folder, std::string& error)
{
    if (const char* bad = checkCampaignSettings(settings)) {
        error = bad;
        return kBadSettings;
    }
    std::error_code made;
    // The error-code overload reports failure in made instead of throwing, and an existing folder
    // is not an error.
    std::filesystem::create_directories(platform::utf8Path(folder), made);
    if (made) {
        error = "cannot create the folder " + folder;
        return kCreateFailed;
    }
    const Scene& scene = settings.station.scan.scene;
    std::vector<PlacedStation> placed;
    if (const char* unplaced = placeStations(settings, scene, placed)) {
        error = unplaced;
        return kBadSettings;
    }
    // Stations are written in order, stopping at the first failure; archives already written stay
    // in the folder.
    for (const PlacedStation& s : placed) {
        StationSettings station = settings.station;
        station.name = s.name;
        station.scan.pose = s.pose;
        station.scan.seed = s.seed;
        station.scan.gps = s.gps;
        const std::string path = folder + "/" + s.name + ".q4a";
        const int result = writeInPlace(path, [&](const std::string& temporary) { return writeStationFile(station, temporary.c_str()); });
        if (result != kWritten) {
            error = "cannot write " + path;
            return result;
        }
    }
    const std::string truth = folder + "/truth.json";
    // The truth file is written last, after every archive is in place.
    const int result = writeInPlace(truth, [&](const std::string& temporary) { return writeTextFile(temporary, truthJson(settings, placed)); });
    if (result != kWritten)
        error = "cannot write " + truth;
    return result;
}

} // namespace q4sim
