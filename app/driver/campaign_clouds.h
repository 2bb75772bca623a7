// The registered campaign's stations as a 3D view draws them: each station's points in its own
// levelled frame, coloured from its pictures by the point cloud library where they reach, else
// the registration's thinned points without colours.
#pragma once

#include "app/driver/campaign_registration.h"
#include "app/driver/progress_state.h"
#include "app/driver/station_view.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

struct CampaignStationCloud {
    std::vector<Eigen::Vector3f> points;            // metres, the station's levelled frame
    std::vector<std::array<uint8_t, 3>> colours;    // one per point, or none: not coloured
};

// A coloured station is thinned evenly to at most this many points.
constexpr size_t kMaxCampaignCloudPoints = 150000;

// Each station's thinned points from the run, without colours, in the order of run.result.stations.
std::vector<CampaignStationCloud> uncolouredCampaignClouds(const CampaignRegistrationRun& run);

// The clouds of the run's stations, each station's archive read again for the library's coloured
// station view (as the station tab builds it) where its pictures colour the points; a station
// without pictures, calibration, or whose view fails keeps its thinned points. kStationViewOk, or
// kStationViewStopped when the progress' stop ended it (the stations not reached stay uncoloured).
int colourCampaignClouds(platform::Workers& workers, const CampaignRegistrationRun& run, ProgressState& progress,
                         NuboAllocFunction nuboAlloc, std::vector<CampaignStationCloud>& clouds);
