// Ray casting in the room of the synthetic scanner.
#include "tools/q4sim/lib/scene.h"

#include <cmath>
#include <limits>

namespace q4sim {

namespace {

// Returned by distanceToSurface when cast fails and by reflectance for a number of no surface.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Index 0, 1, 2 picks x, y, z. A face's axis is face / 2 in the same numbering.
double axis(const Vec3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// Strict on every axis, so a point lying on a wall counts as outside.
bool strictlyInside(const Vec3& p, const Vec3& min, const Vec3& max)
{
    for (int a = 0; a < 3; ++a)
        if (!(axis(p, a) > axis(min, a) && axis(p, a) < axis(max, a)))
            return false;
    return true;
}

// Where a ray from outside enters the box: the entry distance and the face, or false.
bool enterBox(const Vec3& origin, const Vec3& direction, const Vec3& min, const Vec3& max, double& distance,
              int& face)
{
    // Slab method: tNear is the latest entry over the three axis slabs and tFar the earliest exit.
    // The ray is inside the box between them.
    double tNear = -std::numeric_limits<double>::infinity();
    double tFar = std::numeric_limits<double>::infinity();
    int nearFace = -1;
    for (int a = 0; a < 3; ++a) {
        double o = axis(origin, a), d = axis(direction, a), lo = axis(min, a), hi = axis(max, a);
        // A ray parallel to an axis never crosses that axis's planes, so it misses unless its
        // origin lies between them.
        if (d == 0) {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        double t0 = (lo - o) / d, t1 = (hi - o) / d;
        // f0 is the min face and f1 the max face. They are swapped along with the distances when
        // the direction is negative, so f0 stays the face crossed first. Example: origin x = 5, d
        // = −1, box x 1 to 3 gives t0 = 4, t1 = 2; after the swap the ray enters at 2 through
        // faceMaxX.
        int f0 = 2 * a, f1 = 2 * a + 1;
        if (t0 > t1) {
            std::swap(t0, t1);
            std::swap(f0, f1);
        }
        if (t0 > tNear) {
            tNear = t0;
            nearFace = f0;
        }
        tFar = std::min(tFar, t1);
    }
    // tNear <= 0 rejects boxes behind the origin or containing it. tNear > tFar means the slabs
    // never overlap along the ray.
    if (nearFace < 0 || tNear <= 0 || tNear > tFar)
        return false;
    distance = tNear;
    face = nearFace;
    return true;
}

// Where a ray from inside leaves the box.
void leaveBox(const Vec3& origin, const Vec3& direction, const Vec3& min, const Vec3& max, double& distance,
              int& face)
{
    distance = std::numeric_limits<double>::infinity();
    face = -1;
    for (int a = 0; a < 3; ++a) {
        double d = axis(direction, a);
        if (d == 0)
            continue;
        // Only the plane the direction heads toward on each axis counts; the nearest of these is
        // the exit. Example: origin z = 1 with direction (0, 0, −1) gives t = (0 − 1) / −1 = 1
        // through faceMinZ.
        double t = ((d > 0 ? axis(max, a) : axis(min, a)) - axis(origin, a)) / d;
        if (t < distance) {
            distance = t;
            face = 2 * a + (d > 0 ? 1 : 0);
        }
    }
}

// Distance of the point from the face's plane when it lies within the face's rectangle
// (grown by tolerance), else infinity.
double distanceToFace(const Vec3& p, const Vec3& min, const Vec3& max, int face, double tolerance)
{
    int a = face / 2;
    double plane = face % 2 ? axis(max, a) : axis(min, a);
    // Only the two other axes are bounded by the face's rectangle. The offset along the face's own
    // axis is the returned distance.
    for (int other = 0; other < 3; ++other)
        if (other != a && (axis(p, other) < axis(min, other) - tolerance || axis(p, other) > axis(max, other) + tolerance))
            return std::numeric_limits<double>::infinity();
    return std::fabs(axis(p, a) - plane);
}

} // namespace

FaceColours shadedFaces(Rgb base)
{
    // One factor per face in BoxFace order. All factors are at most 1, so channels stay within 8
    // bits. Example: base 200 on faceMinZ becomes lround(110) = 110.
    constexpr double shade[faceCount] = {1.0, 0.9, 0.8, 0.7, 0.55, 0.95};
    FaceColours colours;
    for (int f = 0; f < faceCount; ++f)
        colours[f] = {uint8_t(std::lround(base.r * shade[f])), uint8_t(std::lround(base.g * shade[f])),
                      uint8_t(std::lround(base.b * shade[f]))};
    return colours;
}

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

Scene Scene::standardRoom(double width, double depth, double height)
{
    Scene scene;
    // roomMin keeps its default of the origin, so the room spans 0 to width, depth and height.
    scene.roomMax = {width, depth, height};
    scene.roomReflectance = {0.62, 0.48, 0.71, 0.35, 0.28, 0.83};
    scene.roomColours = {Rgb{196, 112, 84}, Rgb{84, 140, 196}, Rgb{150, 186, 92},
                         Rgb{188, 164, 96}, Rgb{112, 96, 84},  Rgb{232, 226, 212}};
    scene.obstacles.push_back({{width * 0.70, depth * 0.30, 0}, {width * 0.70 + 0.6, depth * 0.30 + 0.6, height}, 0.55,
                               shadedFaces({176, 72, 128})});
    scene.obstacles.push_back({{width * 0.20, depth * 0.75, 0}, {width * 0.20 + 0.8, depth * 0.75 + 0.8, height}, 0.42,
                               shadedFaces({64, 168, 160})});
    scene.obstacles.push_back({{width * 0.25, depth * 0.15, 0}, {width * 0.25 + 2.0, depth * 0.15 + 1.2, 1.1}, 0.9,
                               shadedFaces({228, 188, 56})});
    return scene;
}

bool Scene::isFree(const Vec3& point) const
{
    if (!strictlyInside(point, roomMin, roomMax))
        return false;
    // Unlike the room test, this test is inclusive: a point on an obstacle's face is not free.
    for (const Obstacle& o : obstacles)
        if (!(point.x < o.min.x || point.x > o.max.x || point.y < o.min.y || point.y > o.max.y ||
              point.z < o.min.z || point.z > o.max.z))
            return false;
    return true;
}

bool Scene::cast(const Vec3& origin, const Vec3& direction, Hit& hit) const
{
    if (!isFree(origin) || dot(direction, direction) == 0)
        return false;
    int face;
    // The room exit is the default hit. A free origin with a nonzero direction always leaves the
    // room, so a surface is always set. An obstacle replaces it only when entered strictly
    // earlier.
    leaveBox(origin, direction, roomMin, roomMax, hit.distance, face);
    hit.surface = face;
    for (size_t k = 0; k < obstacles.size(); ++k) {
        double distance;
        if (enterBox(origin, direction, obstacles[k].min, obstacles[k].max, distance, face) && distance < hit.distance) {
            hit.distance = distance;
            // Example: face 5 (faceMaxZ) of obstacle 1 is 6 × 2 + 5 = 17.
            hit.surface = faceCount * int(k + 1) + face;
        }
    }
    // hit.distance is measured in direction lengths, so the point lands on the surface even for an
    // unnormalised direction.
    hit.point = origin + direction * hit.distance;
    return true;
}

double Scene::distanceToSurface(const Vec3& origin, const Vec3& direction) const
{
    Hit hit;
    return cast(origin, direction, hit) ? hit.distance : kNaN;
}

int Scene::surfaceAt(const Vec3& point, double tolerance) const
{
    int best = kNoSurface;
    // Starting at tolerance leaves out every plane beyond it, including the infinity returned
    // outside a face. The <= comparison lets the later of two equally near surfaces win.
    double bestDistance = tolerance;
    for (int s = 0; s < surfaceCount(); ++s) {
        double d = planeDistance(s, point, tolerance);
        if (d <= bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

bool Scene::liesOn(int surface, const Vec3& point, double tolerance) const
{
    // The range check must come first, because planeDistance indexes obstacles by box − 1.
    return surface >= 0 && surface < surfaceCount() && planeDistance(surface, point, tolerance) <= tolerance;
}

double Scene::planeDistance(int surface, const Vec3& point, double tolerance) const
{
    // Box 0 is the room; box k + 1 is obstacles[k].
    const int box = surface / faceCount;
    const Vec3& min = box == 0 ? roomMin : obstacles[box - 1].min;
    const Vec3& max = box == 0 ? roomMax : obstacles[box - 1].max;
    return distanceToFace(point, min, max, surface % faceCount, tolerance);
}

double Scene::reflectance(int surface) const
{
    if (surface < 0 || surface >= surfaceCount())
        return kNaN;
    int box = surface / faceCount;
    return box == 0 ? roomReflectance[surface % faceCount] : obstacles[box - 1].reflectance;
}

Rgb Scene::colour(int surface) const
{
    if (surface < 0 || surface >= surfaceCount())
        return {};
    int box = surface / faceCount;
    return box == 0 ? roomColours[surface % faceCount] : obstacles[box - 1].colours[surface % faceCount];
}

} // namespace q4sim
