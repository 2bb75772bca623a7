// Projection and back-projection of the synthetic scanner's cameras, and their standard mounting.
#include "tools/q4sim/lib/camera_model.h"

#include <cmath>
#include <numbers>

namespace q4sim {

namespace {

using Matrix3 = std::array<double, 9>;

constexpr double kPi = std::numbers::pi;

// Row-major 3 x 3 product a times b: element (r, c) sums row r of a against column c of b.
Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

Vec3 apply(const Matrix3& m, const Vec3& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// Multiplies by the transpose, which for a rotation is its inverse; ray uses it to take
// camera-frame vectors back to the model frame.
Vec3 applyTransposed(const Matrix3& m, const Vec3& v)
{
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

// Rotation by angle radians about z, as the axis-angle helper of the colourisation builds it.
Matrix3 rotationZ(double angle)
{
    // The last element k + c equals 1, so z is unchanged. At 90 degrees c = 0 and s = 1, so x =
    // (1, 0, 0) turns to (0, 1, 0).
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    return {c, -s, 0, s, c, 0, 0, 0, k + c};
}

// Model to camera rotation for a picture taken at pan: the reference rotation after turning by
// the pan difference (the colourisation brings it within 180 degrees first; the turn is the same).
Matrix3 rotationAtPan(const Matrix3& rotation, int32_t referencePan, int32_t pan)
{
    // Pans are in millionths of a degree, and widening to 64 bits keeps the difference of any two
    // int32 pans from overflowing. Example: pan 150000000 against reference 120000000 gives a 30
    // degree turn on the model side.
    const double degrees = (int64_t{pan} - referencePan) * 1e-6;
    return multiply(rotation, rotationZ(degrees * kPi / 180));
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void distort(const Distortion& d, double x, double y, double& xd, double& yd)
{
    // This is the rational radial factor with tangential (p1, p2) and thin-prism (s1 to s4) terms,
    // applied to normalised coordinates. With all coefficients zero the output equals the input.
    const double r2 = x * x + y * y, r4 = r2 * r2, r6 = r4 * r2;
    const double radial = (1 + d.k1 * r2 + d.k2 * r4 + d.k3 * r6) / (1 + d.k4 * r2 + d.k5 * r4 + d.k6 * r6);
    xd = x * radial + 2 * d.p1 * x * y + d.p2 * (r2 + 2 * x * x) + d.s1 * r2 + d.s2 * r4;
    yd = y * radial + d.p1 * (r2 + 2 * y * y) + 2 * d.p2 * x * y + d.s3 * r2 + d.s4 * r4;
}

// Newton's method from the distorted position, with a numerical Jacobian.
bool undistort(const Distortion& d, double xd, double yd, double& x, double& y)
{
    // Starts from the distorted position itself and uses central differences of half-width h. A
    // near-singular Jacobian, or a NaN that fails the comparison, ends with false.
    constexpr double h = 1e-6;
    x = xd, y = yd;
    for (int iteration = 0; iteration < 40; ++iteration) {
        double fx, fy, ax, ay, bx, by, cx, cy, ex, ey;
        distort(d, x, y, fx, fy);
        distort(d, x + h, y, ax, ay);
        distort(d, x - h, y, bx, by);
        distort(d, x, y + h, cx, cy);
        distort(d, x, y - h, ex, ey);
        const double j00 = (ax - bx) / (2 * h), j10 = (ay - by) / (2 * h);
        const double j01 = (cx - ex) / (2 * h), j11 = (cy - ey) / (2 * h);
        const double det = j00 * j11 - j01 * j10;
        if (!(std::fabs(det) > 1e-12))
            return false;
        const double rx = fx - xd, ry = fy - yd;
        const double dx = (j11 * rx - j01 * ry) / det, dy = (j00 * ry - j10 * rx) / det;
        x -= dx, y -= dy;
        if (std::fabs(dx) + std::fabs(dy) < 1e-15)
            break;
    }
    // The result is accepted only when distorting it gives back the input within 1e-12, so 40
    // iterations without converging also return false.
    double checkX, checkY;
    distort(d, x, y, checkX, checkY);
    return std::fabs(checkX - xd) + std::fabs(checkY - yd) < 1e-12;
}

// The position before the picture is read back to front, and whether the point lies inside
// the picture before distortion.
bool mirroredPosition(const CameraModel& camera, const Vec3& model, int32_t pan, double& u, double& v,
                      bool& undistortedInside)
{
    // A point at or behind the camera plane, or with a NaN depth, gives no position.
    const Vec3 c = camera.toCamera(model, pan);
    if (!(c.z > 0))
        return false;
    const double inverseZ = 1 / c.z, xu = c.x * inverseZ, yu = c.y * inverseZ;
    // The file's cx and cy are mirrored here: with width 4000 and cx 2024, the principal point
    // used is 4000 - 2024 - 0.5 = 1975.5.
    const double cxMirrored = camera.width - camera.cx - 0.5, cyMirrored = camera.height - camera.cy - 0.5;
    const double ux = camera.fx * xu + cxMirrored, uy = camera.fy * yu + cyMirrored;
    // This is tested on the pinhole position before distortion, because the polynomial can fold
    // points from far outside back into the picture.
    undistortedInside = ux >= 0 && ux <= camera.width && uy >= 0 && uy <= camera.height;
    double xd, yd;
    distort(camera.distortion, xu, yu, xd, yd);
    u = camera.fx * xd + cxMirrored;
    v = camera.fy * yd + cyMirrored;
    return true;
}

// How a camera sits on the head, in the head's frame at pan 0 (the instrument frame): the
// direction of its optical axis (yaw as horizontal angles count, from +y towards +x), its roll
// about that axis, and its centre in metres.
struct Mounting {
    double elevationDeg, yawDeg, rollDeg;
    Vec3 centre;
    double horizontalFovDeg;
    int32_t referencePan;
};

// D looks 25 degrees down, E looks along +x, and any other letter gets the upward-looking default.
// Reference pans are in millionths of a degree.
Mounting standardMounting(char letter)
{
    switch (letter) {
    case 'D':
        return {-25, -1.0, -0.3, {-0.03, 0.09, -0.15}, 70, 240000000};
    case 'E':
        return {0, 90, 0.2, {0.12, 0.0, 0.03}, 64, 60000000};
    default:
        return {25, 1.5, 0.4, {0.03, 0.09, 0.17}, 70, 120000000};
    }
}

} // namespace

CameraModel CameraModel::standard(char letter, int32_t width, int32_t height)
{
    const Mounting m = standardMounting(letter);
    CameraModel camera;
    camera.letter = letter;
    camera.width = width;
    camera.height = height;
    // Half the width over tan(fov / 2): for width 4000 and 70 degrees, 2000 / tan 35° gives about
    // 2856.3 pixels.
    camera.fx = 0.5 * width / std::tan(m.horizontalFovDeg * kPi / 360);
    camera.fy = camera.fx * 1.0004;
    camera.cx = 0.506 * width;
    camera.cy = 0.496 * height;
    camera.distortion = {-0.08, 0.02, -0.003, 0.012, 0.002, 0.0004, 3.5e-4, -2.5e-4, 1.2e-4, -4e-5, -1.8e-4, 2.5e-5};

    const double e = m.elevationDeg * kPi / 180, a = m.yawDeg * kPi / 180, r = m.rollDeg * kPi / 180;
    // forward comes from yaw (from +y towards +x) and elevation. up0 is the perpendicular unit
    // vector in the same vertical plane, and left0 = up0 × forward makes left × up = forward.
    const Vec3 forward{std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
    const Vec3 up0{-std::sin(a) * std::sin(e), -std::cos(a) * std::sin(e), std::cos(e)};
    const Vec3 left0 = cross(up0, forward);
    // Roll turns left and up about the optical axis by r and keeps them orthonormal.
    const Vec3 left = left0 * std::cos(r) + up0 * std::sin(r);
    const Vec3 up = up0 * std::cos(r) - left0 * std::sin(r);
    // The rows are the camera axes in head coordinates, so multiplying by this matrix gives a
    // head-frame vector's camera coordinates.
    const Matrix3 headToCamera{left.x, left.y, left.z, up.x, up.y, up.z, forward.x, forward.y, forward.z};
    // A point of the instrument frame lies at Rz(pan) times it in the frame of the turned head.
    camera.referencePan = m.referencePan;
    // The reference pan is folded into the rotation, so a picture at the reference pan needs no
    // further turn in rotationAtPan.
    camera.rotation = multiply(headToCamera, rotationZ(m.referencePan * kPi / 180e6));
    // The translation is minus the rotated centre, so the point whose head-frame position is the
    // mounting centre maps to the camera origin.
    camera.translation = apply(headToCamera, m.centre) * -1.0;
    return camera;
}

std::array<double, 16> CameraModel::modelToCamera() const
{
    const Matrix3& r = rotation;
    return {r[0], r[1], r[2], translation.x, r[3], r[4], r[5], translation.y,
            r[6], r[7], r[8], translation.z, 0,    0,    0,    1};
}

Vec3 CameraModel::toCamera(const Vec3& model, int32_t pan) const
{
    return apply(rotationAtPan(rotation, referencePan, pan), model) + translation;
}

bool CameraModel::project(const Vec3& model, int32_t pan, double& x, double& y) const
{
    double u, v;
    bool undistortedInside;
    if (!mirroredPosition(*this, model, pan, u, v, undistortedInside))
        return false;
    // The position is read back to front: with width 4000, a point on the axis (u = 1975.5) lands
    // at x = 2023.5.
    x = width - 1 - u;
    y = height - 1 - v;
    return true;
}

bool CameraModel::sampledPixel(const Vec3& model, int32_t pan, int32_t& x, int32_t& y) const
{
    double u, v;
    bool undistortedInside;
    if (!mirroredPosition(*this, model, pan, u, v, undistortedInside) || !undistortedInside || !(u >= 0 && u < width) ||
        !(v >= 0 && v < height))
        return false;
    // Rounds to the nearest pixel. A u just below width, such as 3999.7 with width 4000, rounds to
    // 4000 and is rejected next.
    const double px = std::floor(u + 0.5), py = std::floor(v + 0.5);
    if (px >= width || py >= height)
        return false;
    x = width - 1 - int32_t(px);
    y = height - 1 - int32_t(py);
    return true;
}

bool CameraModel::ray(double x, double y, int32_t pan, Vec3& origin, Vec3& direction) const
{
    // Inverts project: it undoes the back-to-front reading and the mirrored principal point, then
    // removes the distortion. The direction (xu, yu, 1) is not unit length.
    const double u = width - 1 - x, v = height - 1 - y;
    double xu, yu;
    if (!undistort(distortion, (u - (width - cx - 0.5)) / fx, (v - (height - cy - 0.5)) / fy, xu, yu))
        return false;
    const Matrix3 m = rotationAtPan(rotation, referencePan, pan);
    // The origin is the camera centre in the model frame, the point that toCamera sends to zero.
    origin = applyTransposed(m, translation * -1.0);
    direction = applyTransposed(m, {xu, yu, 1});
    return true;
}

Vec3 roomToModel(const Pose& pose, const Vec3& room)
{
    const Vec3 v = room - pose.position;
    return {dot(pose.rotate({1, 0, 0}), v), dot(pose.rotate({0, 1, 0}), v), dot(pose.rotate({0, 0, 1}), v)};
}

bool projectRoomPoint(const CameraModel& camera, const Pose& pose, const Vec3& room, int32_t pan, double& x, double& y)
{
    return camera.project(roomToModel(pose, room), pan, x, y);
}

bool castPicturePosition(const CameraModel& camera, const Scene& scene, const Pose& pose, double x, double y,
                         int32_t pan, Hit& hit)
{
    Vec3 origin, direction;
    return camera.ray(x, y, pan, origin, direction) && scene.cast(pose.toRoom(origin), pose.rotate(direction), hit);
}

} // namespace q4sim
