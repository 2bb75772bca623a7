// Small rigid motions as 6-vectors (x, y, z, then a rotation vector), and their 4 x 4 form.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace registration {

using Vector6 = Eigen::Matrix<double, 6, 1>;
using Matrix6 = Eigen::Matrix<double, 6, 6>;

// The motion that translates by the first three entries and turns by the rotation vector.
inline Eigen::Matrix4d motionOf(const Vector6& delta)
{
    Eigen::Matrix4d step = Eigen::Matrix4d::Identity();
    const Eigen::Vector3d omega = delta.tail<3>();
    const double angle = omega.norm();
    if (angle > 0)
        step.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, omega / angle).toRotationMatrix();
    step.topRightCorner<3, 1>() = delta.head<3>();
    return step;
}

// The inverse of motionOf.
inline Vector6 vectorOf(const Eigen::Matrix4d& motion)
{
    const Eigen::AngleAxisd rotation(Eigen::Matrix3d(motion.topLeftCorner<3, 3>()));
    Vector6 delta;
    delta << motion.topRightCorner<3, 1>(), rotation.axis() * rotation.angle();
    return delta;
}

inline Eigen::Matrix4d inverseOf(const Eigen::Matrix4d& t)
{
    Eigen::Matrix4d out = Eigen::Matrix4d::Identity();
    out.topLeftCorner<3, 3>() = t.topLeftCorner<3, 3>().transpose();
    out.topRightCorner<3, 1>() = -out.topLeftCorner<3, 3>() * t.topRightCorner<3, 1>();
    return out;
}

} // namespace registration
