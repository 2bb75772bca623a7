// The points of the campaign's 3D view: every placed station that is shown, its points taken into
// the campaign frame by its pose, in their colours from the pictures or in the station's own.
#pragma once

#include "app/driver/campaign_clouds.h"
#include "app/driver/station_view.h"
#include "registration/registration.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// A colour for each station, told apart from its neighbours in the list.
std::array<uint8_t, 3> stationColour(int station);

// clouds: each station's points in its levelled frame, in the order of campaign.stations;
// shown: which stations are drawn (a station not placed never is); byStation: every point in its
// station's colour, else a coloured cloud keeps its colours; below: only points lower than this
// height of the campaign frame, so that ceilings do not hide the rooms seen from above. A point's
// cell holds its station's index.
std::vector<StationPoint> campaignViewPoints(const registration::CampaignResult& campaign,
                                             const std::vector<CampaignStationCloud>& clouds,
                                             const std::vector<bool>& shown, bool byStation,
                                             float below = std::numeric_limits<float>::infinity());
// Just above the highest registered station's scanner: the ceilings cut off, the walls kept.
float ceilingCut(const registration::CampaignResult& campaign);
