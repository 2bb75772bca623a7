// The registered campaign as one E57 file: the stations' E57 outputs, each placed by its pose,
// joined by the point cloud library.
#pragma once

#include "app/driver/conversion_driver.h"

#include <string>
#include <vector>

constexpr const char* kCampaignE57Name = "campaign.e57";

// Writes folder/campaign.e57 from the stations' E57 files; empty on success, else why not. An
// earlier file of that name is kept as it was when the join fails, and as ".bak" with backup.
std::string writeCampaignE57(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             const std::string& folder, bool backup);
