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
    // The eight colours repeat: station 8 gets station 0's colour, and station 9 gets station 1's.
    return kPalette[size_t(station) % kPalette.size()];
}

std::vector<StationPoint> campaignViewPoints(const registration::CampaignResult& campaign,
                                             const std::vector<CampaignStationCloud>& clouds,
                                             const std::vector<bool>& shown, bool byStation, float below)
{
    std::vector<StationPoint> points;
    // Only stations present in all three lists are considered.
    const size_t count = std::min({campaign.stations.size(), clouds.size(), shown.size()});
    for (size_t i = 0; i < count; ++i) {
        const registration::StationResult& station = campaign.stations[i];
        if (!shown[i] || station.status != registration::StationStatus::Registered)
            continue;
        const Eigen::Matrix4f pose = station.pose.cast<float>();
        const CampaignStationCloud& cloud = clouds[i];
        // A cloud keeps its own colours only when it has exactly one colour per point; otherwise
        // the station's colour is used.
        const bool ownColours = !byStation && cloud.colours.size() == cloud.points.size();
        const std::array<uint8_t, 3> colour = stationColour(int(i));
        for (size_t k = 0; k < cloud.points.size(); ++k) {
            const Eigen::Vector3f q = pose.topLeftCorner<3, 3>() * cloud.points[k] + pose.topRightCorner<3, 1>();
            // Written as a negation, so a point exactly at the cut, or with a NaN height, is
            // dropped too.
            if (!(q.z() < below))
                continue;
            const std::array<uint8_t, 3>& c = ownColours ? cloud.colours[k] : colour;
            points.push_back({q.x(), q.y(), q.z(), c[0], c[1], c[2], 160, uint32_t(i)});
        }
    }
    return points;
}

float ceilingCut(const registration::CampaignResult& campaign)
{
    // A scanner stands 1.3 to 1.8 m above the floor of rooms 2.5 m and more high.
    constexpr double kAboveScanner = 0.6;
    double highest = -std::numeric_limits<double>::infinity();
    for (const registration::StationResult& station : campaign.stations)
        if (station.status == registration::StationStatus::Registered)
            highest = std::max(highest, station.positionM.z());
    // Example: the highest registered station at 1.5 m gives 2.1 m. With no registered station
    // this is minus infinity, but then no station gives points anyway.
    return float(highest + kAboveScanner);
}
