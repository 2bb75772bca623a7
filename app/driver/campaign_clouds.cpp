// The campaign's station clouds for the 3D view: the run's thinned points, replaced by the
// station view's coloured points where the pictures colour them.
#include "app/driver/campaign_clouds.h"

#include "app/driver/file_types.h"
#include "app/driver/previews.h"
#include "archive/archive_reader.h"

#include <algorithm>

namespace {

// Whether the archive holds a camera picture at all, read from its table alone: the station view
// of one without is not worth building for its colours.
bool holdsPictures(const std::string& archivePath)
{
    bool found = false;
    withFileStream(archivePath, [&](QLSStream* file) {
        QLSArchiveFileReader archive(file);
        if (archive.Read() != 0)
            return;
        for (int i = 0; i < archive.GetFileCount() && !found; ++i) {
            const char* name = archive.GetFileName(i);
            found = name != nullptr && getFileTypeFromName(name) == ftCameraImage;
        }
    });
    return found;
}

} // namespace

std::vector<CampaignStationCloud> uncolouredCampaignClouds(const CampaignRegistrationRun& run)
{
    std::vector<CampaignStationCloud> clouds(run.result.stations.size());
    for (size_t i = 0; i < clouds.size() && i < run.result.stationPoints.size(); ++i)
        clouds[i].points = run.result.stationPoints[i];
    return clouds;
}

int colourCampaignClouds(platform::Workers& workers, const CampaignRegistrationRun& run, ProgressState& progress,
                         NuboAllocFunction nuboAlloc, std::vector<CampaignStationCloud>& clouds)
{
    clouds = uncolouredCampaignClouds(run);
    const size_t count = std::min(clouds.size(), run.stationArchives.size());
    for (size_t i = 0; i < count; ++i) {
        if (!holdsPictures(run.stationArchives[i]))
            continue;
        StationView view;
        const int built = buildStationView(workers, run.stationArchives[i], progress, nuboAlloc, view);
        if (built == kStationViewStopped || progress.stopRequested())
            return kStationViewStopped;
        if (built != kStationViewOk || !view.coloured || view.points.empty())
            continue;
        CampaignStationCloud& cloud = clouds[i];
        cloud.points.clear();
        const size_t stride = (view.points.size() + kMaxCampaignCloudPoints - 1) / kMaxCampaignCloudPoints;
        for (size_t k = 0; k < view.points.size(); k += stride) {
            const StationPoint& p = view.points[k];
            cloud.points.emplace_back(p.x, p.y, p.z);
            cloud.colours.push_back({p.r, p.g, p.b});
        }
    }
    return kStationViewOk;
}
