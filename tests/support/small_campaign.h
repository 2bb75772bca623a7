// The small campaign the tests of the registration run share: stations of the synthetic site
// (nothing there is symmetric), few enough points to register in seconds.
#pragma once

#include "tools/q4sim/lib/campaign.h"

#include <Eigen/Geometry>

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

// Where a station of the campaign truly stands: its levelled coordinates into the scene.
inline Eigen::Matrix4d levelledPose(const q4sim::Pose& pose)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(pose.heading, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(pose.position.x, pose.position.y, pose.position.z);
    return m;
}

} // namespace testing_support
