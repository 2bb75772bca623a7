// A synthetic survey campaign: stations placed through a scene so that each sees a good share
// of an earlier one, each with a random heading and a small random tilt, written as archives
// beside a truth file that gives every station's pose.
#pragma once

#include "tools/q4sim/lib/scene_catalogue.h"
#include "tools/q4sim/lib/station_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q4sim {

constexpr int32_t kMaxCampaignStations = 999;

struct CampaignSettings {
    SceneKind sceneKind = SceneKind::site;
    int32_t stations = 3;
    uint64_t seed = 1;
    // Each tilt angle is drawn evenly within plus or minus this many degrees.
    double tiltRangeDeg = 0.5;
    // Where the scene's origin lies on the earth; every station then carries its own GPS position.
    Gps origin;
    // What every station records: scan options, range noise, pictures. The scene, the pose,
    // the name and the seed are set per station.
    StationSettings station;
};

struct PlacedStation {
    std::string name;  // Station001 ...
    Pose pose;         // position rounded to 1 mm, angles to 0.001 degree
    uint64_t seed = 0; // of the station's failed measures and noise
    Gps gps;
};

// Null when the settings can be used, else what is wrong with them.
const char* checkCampaignSettings(const CampaignSettings& settings);
// The stations in order, each standing clear of walls and obstacles, at least 2.5 m from every
// other and seeing at least 40 % of what an earlier one sees. Null on success, else why not.
const char* placeStations(const CampaignSettings& settings, const Scene& scene, std::vector<PlacedStation>& placed);
// The share (0 to 1) of what a scanner at from sees within its vertical field that a scanner
// at to sees as well, estimated from a fixed pattern of rays.
double sharedView(const Scene& scene, const ScanSettings& scan, const Vec3& from, const Vec3& to);
// The truth file: the scene, the seed and noise, and per station its name, archive, position,
// heading, tilt, the 4 x 4 pose taking its levelled coordinates into the scene, and its GPS.
std::string truthJson(const CampaignSettings& settings, const std::vector<PlacedStation>& placed);

// Writes folder/Station001.q4a ... and folder/truth.json, each under a temporary name renamed
// into place once complete; creates the folder when missing. kWritten, or the failure with
// its reason in error.
int writeCampaign(const CampaignSettings& settings, const std::string& folder, std::string& error);

} // namespace q4sim
