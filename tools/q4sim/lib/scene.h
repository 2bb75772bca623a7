// The simulated surroundings of the scanner: an axis-aligned room with boxes and pillars in it,
// each surface with its reflectance and colour, and the ray casting that the synthetic scanner
// measures and photographs with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace q4sim {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const Vec3& a, const Vec3& b);
double length(const Vec3& a);

// Faces of a box in surface numbering: surface = 6 x box + face, the room being box 0 and
// obstacle k box k + 1.
enum BoxFace { faceMinX = 0, faceMaxX, faceMinY, faceMaxY, faceMinZ, faceMaxZ, faceCount };
constexpr int kNoSurface = -1;

// The colour a camera sees on a surface.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using FaceColours = std::array<Rgb, faceCount>;
constexpr FaceColours sameOnEveryFace(Rgb c) { return {c, c, c, c, c, c}; }
constexpr Rgb kNeutralGrey{150, 150, 150};
// One base colour for a box, each face shaded differently, so that no two faces look alike.
FaceColours shadedFaces(Rgb base);

// A solid axis-aligned box standing in the room; all its faces share one reflectance, each
// face has its own colour.
struct Obstacle {
    Vec3 min, max;
    double reflectance = 0.5;
    FaceColours colours = sameOnEveryFace(kNeutralGrey);
};

struct Hit {
    double distance = 0;  // along the ray, in units of the direction's length
    int surface = kNoSurface;
    Vec3 point;
};

class Scene {
public:
    // The floor is faceMinZ of the room, the ceiling faceMaxZ.
    Vec3 roomMin, roomMax;
    std::array<double, faceCount> roomReflectance{};
    FaceColours roomColours = sameOnEveryFace(kNeutralGrey);
    std::vector<Obstacle> obstacles;

    // A room of the given size (metres) with its corner at the origin, two pillars and a box
    // placed in proportion to it, a different reflectance on every surface and a different
    // colour on every face.
    static Scene standardRoom(double width = 24, double depth = 18, double height = 8);

    // The first surface seen from origin along direction: the room is seen from inside, the
    // obstacles from outside. False when the origin is not in the free space of the room or
    // the direction is zero.
    bool cast(const Vec3& origin, const Vec3& direction, Hit& hit) const;
    // The distance of cast, or NaN when nothing is hit.
    double distanceToSurface(const Vec3& origin, const Vec3& direction) const;
    // The surface the point lies on within tolerance (the nearest plane when several do),
    // or kNoSurface.
    int surfaceAt(const Vec3& point, double tolerance) const;
    // The point lies on the surface (its plane, within its face grown by tolerance).
    bool liesOn(int surface, const Vec3& point, double tolerance) const;
    // NaN for kNoSurface or a number of no surface.
    double reflectance(int surface) const;
    // Black for kNoSurface or a number of no surface.
    Rgb colour(int surface) const;
    // Inside the room and outside every obstacle.
    bool isFree(const Vec3& point) const;
    int surfaceCount() const { return faceCount * (1 + int(obstacles.size())); }

private:
    // Distance from the surface's plane, or infinity outside its face grown by tolerance.
    double planeDistance(int surface, const Vec3& point, double tolerance) const;
};

} // namespace q4sim
