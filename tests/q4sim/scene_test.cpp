// Ray casting and surface lookup in the synthetic scanner's room.
#include "tools/q4sim/lib/scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace q4sim;

namespace {

Scene plainRoom()
{
    Scene scene;
    scene.roomMax = {10, 8, 4};
    scene.roomReflectance = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    return scene;
}

TEST(Scene, RaysFromInsideMeetTheNearestSurfaceAtItsDistance)
{
    Scene scene = plainRoom();
    scene.obstacles.push_back({{6, 2, 0}, {7, 4, 4}, 0.9});  // a pillar on the way along +x
    const Vec3 origin{2, 3, 1};
    const double r2 = std::sqrt(0.5);
    struct Case {
        Vec3 direction;
        double distance;
        int surface;
    } cases[] = {
        {{1, 0, 0}, 4, 6 + faceMinX},    // the pillar's near face hides the wall behind it
        {{-1, 0, 0}, 2, faceMinX},
        {{0, 1, 0}, 5, faceMaxY},
        {{0, 0, -1}, 1, faceMinZ},       // floor
        {{0, 0, 2}, 1.5, faceMaxZ},      // ceiling, in units of a longer direction
        {{-r2, -r2, 0}, 2 / r2, faceMinX},  // reaches x = 0 before y = 0
        {{0, r2, r2}, 3 / r2, faceMaxZ},
    };
    for (const Case& c : cases) {
        Hit hit;
        ASSERT_TRUE(scene.cast(origin, c.direction, hit));
        EXPECT_NEAR(hit.distance, c.distance, 1e-12);
        EXPECT_EQ(hit.surface, c.surface);
        EXPECT_NEAR(length(hit.point - (origin + c.direction * c.distance)), 0, 1e-12);
        EXPECT_EQ(scene.surfaceAt(hit.point, 1e-9), c.surface);
        EXPECT_NEAR(scene.distanceToSurface(origin, c.direction), c.distance, 1e-12);
    }
}

TEST(Scene, NoSurfaceFromOutsideTheFreeSpaceOrWithoutDirection)
{
    Scene scene = plainRoom();
    scene.obstacles.push_back({{6, 2, 0}, {7, 4, 4}, 0.9});
    const Vec3 outside{-1, 3, 1}, inPillar{6.5, 3, 1};
    Hit hit;
    EXPECT_FALSE(scene.cast(outside, {1, 0, 0}, hit));
    EXPECT_FALSE(scene.cast(inPillar, {1, 0, 0}, hit));
    EXPECT_FALSE(scene.cast({2, 3, 1}, {0, 0, 0}, hit));
    EXPECT_TRUE(std::isnan(scene.distanceToSurface(outside, {1, 0, 0})));
    EXPECT_FALSE(scene.isFree({6, 3, 1}));  // a pillar's face belongs to the pillar
}

TEST(Scene, SurfaceLookupHonoursTheToleranceAndTheFaceExtent)
{
    Scene scene = plainRoom();
    scene.obstacles.push_back({{6, 2, 0}, {7, 4, 1}, 0.9});
    EXPECT_EQ(scene.surfaceAt({3, 3, 0.00005}, 1e-4), faceMinZ);
    EXPECT_EQ(scene.surfaceAt({3, 3, 0.0002}, 1e-4), kNoSurface);
    EXPECT_EQ(scene.surfaceAt({6.5, 3, 1}, 1e-4), 6 + faceMaxZ);  // the box top
    EXPECT_EQ(scene.surfaceAt({6.5, 5, 1}, 1e-4), kNoSurface);   // the top's plane, beside the box
    EXPECT_TRUE(scene.liesOn(6 + faceMinX, {6, 3.5, 0.5}, 1e-9));
    EXPECT_FALSE(scene.liesOn(6 + faceMaxX, {6, 3.5, 0.5}, 1e-9));
    EXPECT_FALSE(scene.liesOn(kNoSurface, {6, 3.5, 0.5}, 1));
    EXPECT_EQ(scene.surfaceCount(), 12);
    EXPECT_DOUBLE_EQ(scene.reflectance(faceMaxY), 0.4);
    EXPECT_DOUBLE_EQ(scene.reflectance(6 + faceMinY), 0.9);
    EXPECT_TRUE(std::isnan(scene.reflectance(kNoSurface)));
    EXPECT_TRUE(std::isnan(scene.reflectance(12)));
}

} // namespace
