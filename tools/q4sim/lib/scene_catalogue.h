// The scenes a synthetic station can stand in, by name: the standard room, a site of several
// rooms along a corridor with obstacles of many sizes, and a long corridor with plain walls.
#pragma once

#include "tools/q4sim/lib/scene.h"

#include <string_view>

namespace q4sim {

enum class SceneKind { room, site, corridor };

// False for a name that is none of "room", "site" and "corridor".
bool sceneKindFromName(std::string_view name, SceneKind& kind);
const char* sceneKindName(SceneKind kind);

// Six rooms of different sizes either side of a corridor, joined by doorways, with pillars,
// furniture, machines and beams placed without any symmetry, so that every heading and every
// position looks different from every other.
Scene siteScene();
// A corridor far longer than the scanner's range, with no obstacle and one colour on every
// wall: nothing tells one place along it from another.
Scene corridorScene();
// The room, site or corridor (the room at the standard size).
Scene makeScene(SceneKind kind);
// Where a station stands in the scene when no position is given: in the room at 0.45 of its
// width, half its depth and 0.4 of its height; in a room of the site; midway along the corridor.
Vec3 defaultPosition(SceneKind kind, const Scene& scene);
// The part of the scene where a campaign's stations may stand: the whole of the room and the
// site; the corridor's middle, from where both its ends lie beyond the scanner's range.
void stationArea(SceneKind kind, const Scene& scene, Vec3& min, Vec3& max);

} // namespace q4sim
