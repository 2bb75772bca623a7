// Packs a synthetic station into a scanner archive: the raw scan, the side files and, when
// asked for, camera pictures with the cameras' calibration files, each made in memory or, when
// large, in a temporary file, then handed to the archive builder.
#pragma once

#include "core/qls_stream.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/scan_spec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q4sim {

struct StationSpec {
    std::string name = "Station001";  // entries are named after it
    ScanSpec scan;
    PictureSpec pictures;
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
// then, when pictures are asked for and their spec is sound, each camera's pictures
// "<name>-U120000000.q4i" (camera letter, pan position) followed by the calibration files
// "U_<serial>.cal" of the cameras, in the order the spec names the cameras.
std::vector<StationEntry> stationEntries(const StationSpec& spec);
// Writes the entries into an archive on out: 0, an entry's negative result, kCreateFailed for
// a temporary file that cannot be made, or kArchiveFailed.
int packStation(const StationSpec& spec, const std::vector<StationEntry>& entries, QLSStreamer& out);
// kBadSpec, without writing, for a picture spec that checkPictureSpec refuses.
int writeStation(const StationSpec& spec, QLSStreamer& out);
// Creates or replaces the file.
int writeStationFile(const StationSpec& spec, const char* path);

} // namespace q4sim
