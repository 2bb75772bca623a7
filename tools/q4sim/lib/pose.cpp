// Tilt and heading rotations of the synthetic scanner and the inclinometer vector that stands
// for the tilt.
#include "tools/q4sim/lib/pose.h"

#include <cmath>

namespace q4sim {

Vec3 Pose::rotate(const Vec3& v) const
{
    if (!tilted)
        return turn(v);
    double ca = std::cos(aboutX), sa = std::sin(aboutX), cb = std::cos(aboutY), sb = std::sin(aboutY);
    Vec3 rx{v.x, ca * v.y - sa * v.z, sa * v.y + ca * v.z};
    return turn({cb * rx.x + sb * rx.z, rx.y, -sb * rx.x + cb * rx.z});
}

Vec3 Pose::turn(const Vec3& v) const
{
    // Without a heading the vector stays as it is to the bit, as scans made before headings were.
    if (heading == 0)
        return v;
    const double c = std::cos(heading), s = std::sin(heading);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

Vec3 Pose::levelVector() const
{
    // The compensation takes atan2(y, sqrt(x^2 + z^2)) about X and atan2(z, sqrt(x^2 + y^2))
    // about Y; a unit vector with y = sin(aboutX) and z = sin(aboutY) gives back both angles.
    double sa = std::sin(aboutX), sb = std::sin(aboutY);
    return {std::sqrt(1 - sa * sa - sb * sb), sa, sb};
}

} // namespace q4sim
