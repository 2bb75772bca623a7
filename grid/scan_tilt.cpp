// Averaging the columns' tilt readings, and the levelling rotation built from their mean.
#include "grid/scan_tilt.h"

#include "geometry/matrices.h"
#include "geometry/vectors.h"
#include "grid/layout/grid_layout.h"
#include "raw/raw_file_reader.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTiltUnit = 1.0 / (1 << kQrlTiltFractionBits);
// Old inclinometers turn with the head; only readings of about unit length are turned back.
constexpr double kTiltLengthLow = 0.8;
constexpr double kTiltLengthHigh = 1.2;

// atan2 with a zero abscissa settled by the sign of y alone, as the exports take it.
double angleOf(double y, double x)
{
    if (x == 0.0)
        return y > 0 ? kPi / 2 : y < 0 ? -kPi / 2 : 0.0;
    return std::atan2(y, x);
}

// Collects the readings and nothing else.
class TiltReader : public QLSRawFileReader {
public:
    using QLSRawFileReader::QLSRawFileReader;

    bool OnColumnRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&, const __QLSRawFileColumnHeader& header,
                      int, const __QLSRawFilePoint*) override
    {
        average.add(header, GetVersion());
        return true;
    }

    TiltAverage average;
};

} // namespace

void TiltAverage::add(const __QLSRawFileColumnHeader& header, uint32_t version)
{
    if (header.tiltX == kRawTiltNone || header.tiltY == kRawTiltNone || header.tiltZ == kRawTiltNone)
        return;
    ++count_;
    QLSVector3D reading(header.tiltX * kTiltUnit, header.tiltY * kTiltUnit, header.tiltZ * kTiltUnit);
    if (version < kRawVersionWithFreeSpan) {
        const double length = std::sqrt(reading.x * reading.x + reading.y * reading.y + reading.z * reading.z);
        if (!(length > kTiltLengthLow && length < kTiltLengthHigh))
            return;
        const double headAngle = version < kRawVersionWithMicrodegrees
                                     ? header.horizontalAngle * kPi * 2 / -double(kRawEncoderCountsPerTurn)
                                     : header.horizontalAngle * kPi / 180000000;
        reading *= QLSMatrix3D::RotationX(headAngle);
    }
    sum_[0] += reading.x;
    sum_[1] += reading.y;
    sum_[2] += reading.z;
}

bool TiltAverage::mean(double (&tilt)[3]) const
{
    if (count_ == 0)
        return false;
    for (int axis = 0; axis < 3; ++axis)
        tilt[axis] = sum_[axis] / count_;
    return true;
}

bool levellingFromTilt(const double (&tilt)[3], RawLevelling& levelling)
{
    // The grid keeps the reading in 32-bit fixed point; the exports level by what it kept.
    double stored[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double whole = std::round(tilt[axis] / kTiltUnit);
        if (!(whole > double(INT32_MIN) && whole <= double(INT32_MAX)))
            return false;
        stored[axis] = whole * kTiltUnit;
    }
    const double x = stored[0], y = stored[1], z = stored[2];
    double s = std::sqrt(z * z + x * x);
    if (x < 0)
        s = -s;
    const double a = angleOf(y, s);
    const double b = angleOf(z, std::sqrt(x * x + y * y));
    // Ry(b) x Rx(a), summed in the order a matrix product sums.
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += ry[i][k] * rx[k][j];
            levelling.m[i][j] = sum;
        }
    return true;
}

int readScanTilt(platform::Workers& workers, QLSStream* source, double (&tilt)[3], bool& measured)
{
    TiltReader reader(workers, source);
    const int result = reader.Read(false);
    measured = result >= 0 && reader.average.mean(tilt);
    return result;
}
