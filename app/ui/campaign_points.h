// The points of the campaign's 3D view: every placed station that is shown, its points taken into
// the campaign frame by its pose and drawn in the station's own colour.
#pragma once

#include "app/driver/station_view.h"
#include "registration/registration.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

// A colour for each station, told apart from its neighbours in the list.
std::array<uint8_t, 3> stationColour(int station);

// stationPoints: each station's points in its levelled frame, in the order of campaign.stations;
// shown: which stations are drawn (a station not placed never is). A point's cell holds its
// station's index.
std::vector<StationPoint> campaignViewPoints(const registration::CampaignResult& campaign,
                                             const std::vector<std::vector<Eigen::Vector3f>>& stationPoints,
                                             const std::vector<bool>& shown);
