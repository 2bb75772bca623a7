// Station points placed in the campaign frame for the 3D view.
#include "app/ui/campaign_points.h"

std::array<uint8_t, 3> stationColour(int station)
{
    static constexpr std::array<std::array<uint8_t, 3>, 8> kPalette{{{230, 80, 60},
                                                                    {60, 160, 230},
                                                                    {90, 200, 90},
                                                                    {240, 190, 50},
                                                                    {180, 90, 220},
                                                                    {60, 210, 200},
                                                                    {240, 130, 190},
                                                                    {160, 160, 160}}};
    return kPalette[size_t(station) % kPalette.size()];
}

std::vector<StationPoint> campaignViewPoints(const registration::CampaignResult& campaign,
                                             const std::vector<std::vector<Eigen::Vector3f>>& stationPoints,
                                             const std::vector<bool>& shown)
{
    std::vector<StationPoint> points;
    const size_t count = std::min({campaign.stations.size(), stationPoints.size(), shown.size()});
    for (size_t i = 0; i < count; ++i) {
        const registration::StationResult& station = campaign.stations[i];
        if (!shown[i] || station.status != registration::StationStatus::Registered)
            continue;
        const Eigen::Matrix4f pose = station.pose.cast<float>();
        const std::array<uint8_t, 3> colour = stationColour(int(i));
        for (const Eigen::Vector3f& p : stationPoints[i]) {
            const Eigen::Vector3f q = pose.topLeftCorner<3, 3>() * p + pose.topRightCorner<3, 1>();
            points.push_back({q.x(), q.y(), q.z(), colour[0], colour[1], colour[2], 160, uint32_t(i)});
        }
    }
    return points;
}
