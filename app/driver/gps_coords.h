// The GPS coordinates file of a run: one line per scan, "name,lat,lon,alt", no header.
#pragma once

#include <string>
#include <vector>

// The numbers in the general format with up to 15 significant digits and always a decimal point.
std::string gpsLine(const std::string& sourceName, double latitude, double longitude, double altitude);
// Writes folder/GPSCoords.csv, replacing an existing file, with CR LF line ends. False when it
// cannot be written.
bool writeGpsCoordsFile(const std::string& folder, const std::vector<std::string>& lines);

constexpr const char* kGpsCoordsFileName = "GPSCoords.csv";
