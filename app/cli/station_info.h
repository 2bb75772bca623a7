// qrlconvert --info: the facts the window's station tab shows, read by the same driver code,
// as text or JSON, without converting anything.
#pragma once

#include "app/driver/station_view.h"

#include <cstdio>
#include <string>
#include <vector>

// One input's facts, or the reason they could not be read.
struct StationInfo {
    std::string input;
    StationFacts facts;
    std::string error; // empty when the facts were read
};

// Reads the facts of each archive; other inputs are refused with a reason.
std::vector<StationInfo> readStationInfos(const std::vector<std::string>& inputs);

// The window's fact lines under each input's name.
std::string stationInfoText(const std::vector<StationInfo>& infos);
// {"stations": [...]} with the facts as numbers, null where the station has none.
std::string stationInfoJson(const std::vector<StationInfo>& infos);
