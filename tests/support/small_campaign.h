// The small campaign the tests of the registration run share: stations of the synthetic site
// (nothing there is symmetric), few enough points to register in seconds.
#pragma once

#include "tools/q4sim/lib/campaign.h"

namespace testing_support {

inline q4sim::CampaignSettings smallSiteCampaign(int stations)
{
    q4sim::CampaignSettings settings;
    settings.stations = stations;
    settings.seed = 4;
    settings.station.scan.scene = q4sim::makeScene(settings.sceneKind);
    settings.station.scan.columns = 1200;
    settings.station.scan.pointsPerColumn = 250;
    return settings;
}

} // namespace testing_support
