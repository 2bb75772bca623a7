// Packs a synthetic station into a scanner archive: the raw scan, the side files and, when
// asked for, camera pictures with the cameras' calibration files, each made in memory or, when
// large, in a temporary file, then handed to the archive builder.
#pragma once

#include "core/qls_stream.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/scan_settings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q4sim {

struct StationSettings {
    std::string name = "Station001";  // entries are named after it
    ScanSettings scan;
    PictureSettings pictures;
    uint64_t uniqueId = 0;
    std::string source = "q4sim";
    std::string target;
};

// One file of a station archive. size is known or estimated beforehand and decides where the
// entry is made; write returns 0 or a negative result of the writers.
struct StationEntry {
    std::string name;
    int64_t size = 0;
    std::function<int(QLSStream&)> write;
};

// The raw scan "<name>.q4r", the scan notes "<name>.q4m" and the station notes "<name>.txt";
// then, when pictures are asked for and their settings are sound, each camera's pictures
// "<name>-U120000000.q4i" (camera letter, pan position) followed by the calibration files
// "U_<serial>.cal" of the cameras, in the order the settings name the cameras.
std::vector<StationEntry> stationEntries(const StationSettings& settings);
// Writes the entries into an archive on out: 0, an entry's negative result, kCreateFailed for
// a temporary file that cannot be made, or kArchiveFailed.
int packStation(const StationSettings& settings, const std::vector<StationEntry>& entries, QLSStreamer& out);
// kBadSettings, without writing, for a picture settings that checkPictureSettings refuses.
int writeStation(const StationSettings& settings, QLSStreamer& out);
// Creates or replaces the file.
int writeStationFile(const StationSettings& settings, const char* path);

} // namespace q4sim
