// Packs a synthetic station into a scanner archive: the raw scan and the side files, each made
// in memory or, when large, in a temporary file, then handed to the archive builder. Other
// kinds of entries (camera images, calibration files) join through stationEntries' list.
#pragma once

#include "core/qls_stream.h"
#include "tools/q4sim/lib/scan_spec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q4sim {

struct StationSpec {
    std::string name = "Station001";  // entries are named after it
    ScanSpec scan;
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

// The raw scan "<name>.q4r", the scan notes "<name>.q4m" and the station notes "<name>.txt".
std::vector<StationEntry> stationEntries(const StationSpec& spec);
// Writes the entries into an archive on out: 0, an entry's negative result, kCreateFailed for
// a temporary file that cannot be made, or kArchiveFailed.
int packStation(const StationSpec& spec, const std::vector<StationEntry>& entries, QLSStreamer& out);
int writeStation(const StationSpec& spec, QLSStreamer& out);
// Creates or replaces the file.
int writeStationFile(const StationSpec& spec, const char* path);

} // namespace q4sim
