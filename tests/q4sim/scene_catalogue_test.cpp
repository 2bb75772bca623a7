// The named scenes: their names, where a station stands by default, the site's rooms all
// reachable from each other and looking different from every heading, and the corridor looking
// the same from everywhere along it.
#include "tools/q4sim/lib/scene_catalogue.h"

#include "tools/q4sim/lib/scan_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace q4sim;

namespace {

constexpr SceneKind kKinds[] = {SceneKind::room, SceneKind::site, SceneKind::corridor};

// Horizontal distances to the first surface at one-degree steps round the point, NaN beyond
// the scanner's range.
std::vector<double> horizontalProfile(const Scene& scene, const Vec3& at)
{
    const double range = Calibration().maximumRange / 1e4;
    std::vector<double> profile;
    for (int degree = 0; degree < 360; ++degree) {
        const double a = degree * std::numbers::pi / 180;
        const double d = scene.distanceToSurface(at, {std::cos(a), std::sin(a), 0});
        profile.push_back(d <= range ? d : NAN);
    }
    return profile;
}

// The root mean square difference of two profiles, the second turned by shift degrees and
// mirrored when asked, over the directions where both see a surface.
double profileDifference(const std::vector<double>& a, const std::vector<double>& b, int shift, bool mirrored)
{
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 360; ++i) {
        const double other = b[((mirrored ? -i : i) + shift + 720) % 360];
        if (!std::isnan(a[i]) && !std::isnan(other)) {
            sum += (a[i] - other) * (a[i] - other);
            ++n;
        }
    }
    return n ? std::sqrt(sum / n) : NAN;
}

TEST(SceneCatalogue, NamesComeBackAndEveryDefaultPositionIsFree)
{
    for (SceneKind kind : kKinds) {
        SceneKind back = SceneKind::room;
        ASSERT_TRUE(sceneKindFromName(sceneKindName(kind), back));
        EXPECT_EQ(back, kind);
        const Scene scene = makeScene(kind);
        const Vec3 at = defaultPosition(kind, scene);
        EXPECT_TRUE(scene.isFree(at)) << sceneKindName(kind);
    }
    SceneKind untouched = SceneKind::corridor;
    EXPECT_FALSE(sceneKindFromName("Site", untouched));
    EXPECT_FALSE(sceneKindFromName("", untouched));
    EXPECT_EQ(untouched, SceneKind::corridor);
    // The room's default stands where stations always stood.
    const Vec3 room = defaultPosition(SceneKind::room, makeScene(SceneKind::room));
    EXPECT_EQ(room.x, Pose().position.x);
    EXPECT_EQ(room.y, Pose().position.y);
    EXPECT_EQ(room.z, Pose().position.z);
}

TEST(SceneCatalogue, EveryRoomOfTheSiteCanBeWalkedToFromTheCorridor)
{
    // The free floor plan at tripod height on a 10 cm raster, flooded from the default spot.
    const Scene site = siteScene();
    const double step = 0.1, height = 1.5;
    const int columns = int(std::lround(site.roomMax.x / step)), rows = int(std::lround(site.roomMax.y / step));
    const auto at = [&](int i, int j) { return Vec3{(i + 0.5) * step, (j + 0.5) * step, height}; };
    std::vector<char> reached(size_t(columns) * rows, 0);
    const Vec3 start = defaultPosition(SceneKind::site, site);
    std::vector<std::pair<int, int>> queue{{int(start.x / step), int(start.y / step)}};
    ASSERT_TRUE(site.isFree(at(queue[0].first, queue[0].second)));
    reached[size_t(queue[0].second) * columns + queue[0].first] = 1;
    while (!queue.empty()) {
        const auto [i, j] = queue.back();
        queue.pop_back();
        for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int ni = i + di, nj = j + dj;
            if (ni < 0 || nj < 0 || ni >= columns || nj >= rows || reached[size_t(nj) * columns + ni] ||
                !site.isFree(at(ni, nj)))
                continue;
            reached[size_t(nj) * columns + ni] = 1;
            queue.push_back({ni, nj});
        }
    }
    int free = 0, unreached = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            if (site.isFree(at(i, j))) {
                ++free;
                unreached += !reached[size_t(j) * columns + i];
            }
    EXPECT_GT(free, columns * rows * 3 / 4);
    EXPECT_EQ(unreached, 0);
}

TEST(SceneCatalogue, TheSiteLooksDifferentFromEveryHeadingAndTheCorridorTheSameAlongIt)
{
    // From a spot in each room and in the corridor, the site's outline turned or mirrored by
    // any angle never matches itself: a heading is well determined everywhere.
    const Scene site = siteScene();
    for (const Vec3& at : {Vec3{6.0, 5.5, 1.5}, Vec3{20.0, 8.5, 1.5}, Vec3{33.0, 4.5, 1.5}, Vec3{9.0, 12.2, 1.5},
                           Vec3{8.0, 22.0, 1.5}, Vec3{20.0, 18.5, 1.6}, Vec3{35.5, 21.0, 1.5}}) {
        ASSERT_TRUE(site.isFree(at));
        const std::vector<double> profile = horizontalProfile(site, at);
        double closest = INFINITY;
        for (int shift = 0; shift < 360; ++shift)
            for (bool mirrored : {false, true})
                if (mirrored || (shift >= 5 && shift <= 355))
                    closest = std::min(closest, profileDifference(profile, profile, shift, mirrored));
        EXPECT_GT(closest, 0.5) << at.x << "," << at.y;
    }

    // Two spots 7 m apart along the corridor see the very same outline, and its ends lie
    // beyond the scanner's range.
    const Scene corridor = corridorScene();
    const Vec3 middle = defaultPosition(SceneKind::corridor, corridor);
    const std::vector<double> here = horizontalProfile(corridor, middle), there = horizontalProfile(corridor, middle + Vec3{7, 0, 0});
    EXPECT_LT(profileDifference(here, there, 0, false), 1e-9);
    EXPECT_TRUE(std::isnan(here[0]) && std::isnan(here[180]));
}

} // namespace
