// Tilt rotation from the grid header's tilt vector, applied to points and boxes.
#include "nubo/tilt_compensator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using MtxLib::TGenMtx;

namespace {

constexpr int32_t kNoTilt = INT32_MIN;
// Scale of the tilt vector's 29 fractional bits.
constexpr double kTiltUnit = 1.0 / 536870912.0;

// atan2 with a zero abscissa settled by the sign of y alone, so that -0.0 never yields pi.
double angleOf(double y, double x)
{
    if (x == 0.0)
        return y > 0 ? std::numbers::pi / 2 : y < 0 ? -std::numbers::pi / 2 : 0.0;
    return std::atan2(y, x);
}

} // namespace

bool TTiltCompensator::Init(const QRLLSFILE_Q4S_GINT32* tilt)
{
    if (!tilt || tilt->x == kNoTilt || tilt->y == kNoTilt || tilt->z == kNoTilt) {
        enabled = false;
        return false;
    }
    const double x = tilt->x * kTiltUnit;
    const double y = tilt->y * kTiltUnit;
    const double z = tilt->z * kTiltUnit;

    double s = std::sqrt(z * z + x * x);
    if (x < 0)
        s = -s;
    const double a = angleOf(y, s);
    const double b = angleOf(z, std::sqrt(x * x + y * y));

    const double rx[] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    const double ry[] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const TGenMtx rotation = TGenMtx(3, 3, ry) * TGenMtx(3, 3, rx);
    if (rotation.Rows() != 3) {
        enabled = false;
        return false;
    }
    R = rotation;
    enabled = true;
    return true;
}

bool TTiltCompensator::ApplyToPoint(double x, double y, double z, double& ox, double& oy,
                                    double& oz) const
{
    if (!enabled) {
        ox = x;
        oy = y;
        oz = z;
        return false;
    }
    const TGenMtx& m = zRotation ? RZ : R;
    ox = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z;
    oy = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z;
    oz = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z;
    return true;
}

bool TTiltCompensator::Rotation(double (&m)[3][3]) const
{
    if (!enabled)
        return false;
    const TGenMtx& rotation = zRotation ? RZ : R;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = rotation(i, j);
    }
    return true;
}

bool TTiltCompensator::ApplyToBounds(double minX, double minY, double minZ, double maxX,
                                     double maxY, double maxZ, double& oMinX, double& oMinY,
                                     double& oMinZ, double& oMaxX, double& oMaxY,
                                     double& oMaxZ) const
{
    if (!enabled) {
        oMinX = minX;
        oMinY = minY;
        oMinZ = minZ;
        oMaxX = maxX;
        oMaxY = maxY;
        oMaxZ = maxZ;
        return false;
    }
    for (int corner = 0; corner < 8; ++corner) {
        double x, y, z;
        ApplyToPoint(corner & 1 ? maxX : minX, corner & 2 ? maxY : minY,
                     corner & 4 ? maxZ : minZ, x, y, z);
        if (corner == 0) {
            oMinX = oMaxX = x;
            oMinY = oMaxY = y;
            oMinZ = oMaxZ = z;
            continue;
        }
        oMinX = std::min(oMinX, x);
        oMinY = std::min(oMinY, y);
        oMinZ = std::min(oMinZ, z);
        oMaxX = std::max(oMaxX, x);
        oMaxY = std::max(oMaxY, y);
        oMaxZ = std::max(oMaxZ, z);
    }
    return true;
}

bool TTiltCompensator::SetZRotMatrix(const TGenMtx* z)
{
    zRotation = z;
    RZ = z ? R * *z : R;
    return true;
}

TGenMtx* TTiltCompensator::GetRMtx()
{
    if (!enabled)
        R.Unit();
    return &R;
}
