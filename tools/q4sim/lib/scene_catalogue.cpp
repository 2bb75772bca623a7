// The synthetic scanner's scenes: the site's walls, doorways and furniture, and the corridor.
#include "tools/q4sim/lib/scene_catalogue.h"

#include <initializer_list>

namespace q4sim {

namespace {

constexpr double kSiteWidth = 40, kSiteDepth = 28, kSiteHeight = 3.4;
constexpr double kWallThickness = 0.2, kDoorHeight = 2.1;
constexpr double kCorridorLength = 1200, kCorridorWidth = 2.4, kCorridorHeight = 2.8;
// Beyond the scanner's standard range of 330 m.
constexpr double kCorridorEndsOutOfRange = 400;

struct Span {
    double from, to;
};

// A wall across the site, centred on the line at = const of one axis (0 along x, 1 along y)
// from start to end, broken by doorways with a lintel above each.
void addWall(Scene& scene, int along, double at, Span extent, std::initializer_list<Span> doors, double reflectance,
             Rgb colour)
{
    const auto box = [&](Span part, double bottom, double top) {
        const double lo = at - kWallThickness / 2, hi = at + kWallThickness / 2;
        Obstacle wall{along == 0 ? Vec3{part.from, lo, bottom} : Vec3{lo, part.from, bottom},
                      along == 0 ? Vec3{part.to, hi, top} : Vec3{hi, part.to, top}, reflectance, shadedFaces(colour)};
        scene.obstacles.push_back(wall);
    };
    double start = extent.from;
    for (const Span& door : doors) {
        box({start, door.from}, 0, kSiteHeight);
        box(door, kDoorHeight, kSiteHeight);
        start = door.to;
    }
    box({start, extent.to}, 0, kSiteHeight);
}

void addBox(Scene& scene, Vec3 min, Vec3 max, double reflectance, Rgb colour)
{
    scene.obstacles.push_back({min, max, reflectance, shadedFaces(colour)});
}

} // namespace

bool sceneKindFromName(std::string_view name, SceneKind& kind)
{
    for (SceneKind k : {SceneKind::room, SceneKind::site, SceneKind::corridor})
        if (name == sceneKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

const char* sceneKindName(SceneKind kind)
{
    switch (kind) {
    case SceneKind::site:
        return "site";
    case SceneKind::corridor:
        return "corridor";
    case SceneKind::room:
        break;
    }
    return "room";
}

Scene siteScene()
{
    Scene scene;
    scene.roomMax = {kSiteWidth, kSiteDepth, kSiteHeight};
    scene.roomReflectance = {0.58, 0.52, 0.66, 0.47, 0.31, 0.79};
    scene.roomColours = {Rgb{186, 120, 96}, Rgb{96, 132, 180}, Rgb{142, 176, 104},
                         Rgb{180, 160, 110}, Rgb{104, 98, 90},  Rgb{226, 222, 210}};

    // The corridor runs along x between y = 11.1 and 13.5; three rooms on each side, each
    // opening onto it by its own doorway, two pairs of neighbours joined directly too.
    addWall(scene, 0, 11.0, {0, kSiteWidth}, {{4.1, 5.1}, {18.6, 20.0}, {33.4, 34.4}}, 0.61, {200, 196, 170});
    addWall(scene, 0, 13.6, {0, kSiteWidth}, {{8.2, 9.2}, {22.5, 24.3}, {35.8, 36.8}}, 0.56, {170, 190, 200});
    addWall(scene, 1, 12.4, {0, 10.9}, {{2.0, 3.0}}, 0.5, {210, 170, 150});
    addWall(scene, 1, 27.1, {0, 10.9}, {}, 0.44, {150, 200, 160});
    addWall(scene, 1, 16.3, {13.7, kSiteDepth}, {}, 0.53, {190, 150, 200});
    addWall(scene, 1, 30.2, {13.7, kSiteDepth}, {{22.0, 23.2}}, 0.47, {160, 160, 210});

    // The south-west room.
    addBox(scene, {3.0, 7.2, 0}, {3.5, 7.7, kSiteHeight}, 0.45, {120, 60, 60});  // pillar
    addBox(scene, {6.0, 2.0, 0.72}, {8.4, 3.1, 0.76}, 0.7, {160, 110, 60});       // table top
    addBox(scene, {0.0, 4.0, 0}, {0.6, 6.5, 2.0}, 0.35, {60, 90, 140});           // cabinet
    addBox(scene, {9.5, 8.0, 0}, {10.7, 9.0, 0.9}, 0.8, {220, 190, 60});          // crate
    // The south middle room.
    addBox(scene, {15.0, 3.0, 0}, {17.5, 5.2, 1.6}, 0.3, {70, 130, 70});      // machine
    addBox(scene, {21.0, 6.0, 0}, {21.4, 6.4, kSiteHeight}, 0.5, {140, 70, 140});  // pillar
    addBox(scene, {24.8, 0.0, 0}, {27.0, 0.5, 2.4}, 0.4, {100, 80, 50});      // shelf
    addBox(scene, {12.5, 7.5, 3.0}, {27.0, 7.8, kSiteHeight}, 0.6, {180, 180, 180});  // beam
    // The south-east room.
    addBox(scene, {30.0, 2.0, 0}, {31.0, 3.0, 1.0}, 0.75, {200, 140, 80});  // boxes stacked
    addBox(scene, {30.2, 2.2, 1.0}, {30.8, 2.8, 1.5}, 0.65, {90, 160, 200});
    addBox(scene, {34.0, 5.5, 0}, {37.0, 8.0, 2.6}, 0.25, {60, 100, 90});    // tank
    addBox(scene, {38.5, 1.0, 0}, {39.1, 1.5, 0.45}, 0.85, {230, 120, 40});  // small crate
    // The corridor.
    addBox(scene, {2.0, 11.1, 0}, {3.2, 11.6, 1.9}, 0.42, {110, 110, 160});  // cabinet
    addBox(scene, {14.0, 13.0, 0}, {14.5, 13.5, kSiteHeight}, 0.5, {170, 90, 90});  // pillar
    addBox(scene, {26.0, 11.1, 0}, {28.5, 11.5, 0.45}, 0.6, {130, 100, 70});  // bench
    addBox(scene, {38.0, 12.6, 0}, {39.2, 13.5, 1.1}, 0.7, {90, 150, 110});   // box
    // The north-west room.
    addBox(scene, {5.0, 20.0, 0}, {5.6, 20.6, kSiteHeight}, 0.48, {150, 120, 90});  // pillar
    addBox(scene, {10.0, 24.5, 0}, {12.0, 25.3, 0.75}, 0.66, {180, 150, 110});     // desk
    addBox(scene, {0.0, 17.0, 0}, {0.5, 19.5, 2.2}, 0.38, {80, 110, 80});          // cabinet
    addBox(scene, {13.0, 15.0, 0}, {15.0, 15.6, 1.0}, 0.55, {200, 100, 120});      // counter in an L
    addBox(scene, {14.4, 15.6, 0}, {15.0, 18.0, 1.0}, 0.55, {200, 100, 120});
    // The north middle room.
    addBox(scene, {22.0, 20.0, 0}, {23.2, 21.0, kSiteHeight}, 0.52, {110, 140, 170});  // wide pillar
    addBox(scene, {18.0, 25.5, 0}, {19.6, 26.7, 1.3}, 0.78, {210, 170, 90});          // crate
    addBox(scene, {26.0, 24.0, 0}, {30.1, kSiteDepth, 0.4}, 0.36, {120, 120, 100});   // platform
    addBox(scene, {16.4, 16.0, 2.8}, {30.1, 16.6, 3.1}, 0.58, {170, 170, 150});       // duct
    // The north-east room.
    addBox(scene, {34.0, 18.0, 0}, {34.4, 18.4, kSiteHeight}, 0.5, {100, 100, 160});  // pillar
    addBox(scene, {37.0, 24.0, 0}, {37.8, 24.8, kSiteHeight}, 0.46, {160, 100, 100}); // pillar
    addBox(scene, {30.3, 26.0, 0}, {33.0, kSiteDepth, 2.0}, 0.4, {90, 70, 60});       // shelf
    addBox(scene, {38.0, 15.0, 0}, {38.8, 15.5, 0.6}, 0.72, {200, 200, 90});          // small box
    return scene;
}

Scene corridorScene()
{
    Scene scene;
    scene.roomMax = {kCorridorLength, kCorridorWidth, kCorridorHeight};
    scene.roomReflectance = {0.6, 0.6, 0.6, 0.6, 0.35, 0.8};
    scene.roomColours = sameOnEveryFace(Rgb{205, 200, 190});
    return scene;
}

Scene makeScene(SceneKind kind)
{
    switch (kind) {
    case SceneKind::site:
        return siteScene();
    case SceneKind::corridor:
        return corridorScene();
    case SceneKind::room:
        break;
    }
    return Scene::standardRoom();
}

Vec3 defaultPosition(SceneKind kind, const Scene& scene)
{
    const Vec3 size = scene.roomMax - scene.roomMin;
    switch (kind) {
    case SceneKind::site:
        return {20.0, 18.5, 1.6};
    case SceneKind::corridor:
        return {scene.roomMin.x + size.x / 2, scene.roomMin.y + 1.05, scene.roomMin.z + 1.45};
    case SceneKind::room:
        break;
    }
    return {scene.roomMin.x + 0.45 * size.x, scene.roomMin.y + 0.5 * size.y, scene.roomMin.z + 0.4 * size.z};
}

void stationArea(SceneKind kind, const Scene& scene, Vec3& min, Vec3& max)
{
    min = scene.roomMin;
    max = scene.roomMax;
    if (kind == SceneKind::corridor) {
        min.x += kCorridorEndsOutOfRange;
        max.x -= kCorridorEndsOutOfRange;
    }
}

} // namespace q4sim
