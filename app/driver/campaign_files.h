// A registered campaign's files made of its stations' outputs, each already in the campaign
// frame, by the point cloud library: campaign.e57, and one merged cloud per point format.
#pragma once

#include "app/driver/conversion_driver.h"

#include <string>
#include <vector>

constexpr const char* kCampaignE57Name = "campaign.e57";
// The merged clouds are "campaign" with the format's extension ("campaign.las").
constexpr const char* kMergedCloudStem = "campaign";

// Each writes its file from the stations' files; empty on success, else why not. An earlier file
// of that name is kept as it was when the join fails, and as ".bak" with backup.
std::string writeCampaignE57(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             const std::string& folder, bool backup);
// format: QRLNUBO_MERGED_LAS, _LAZ or _TEXT; spacing in metres, 0 for every point.
std::string writeMergedCloud(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             double spacing, int32_t format, const std::string& outputPath, bool backup);
