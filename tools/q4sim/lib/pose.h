// Where the scanner stands in the room, which way it faces and how its instrument frame is
// tilted: the link between the points a reader computes (instrument frame) and the room they
// were cast in.
#pragma once

#include "tools/q4sim/lib/scene.h"

namespace q4sim {

struct Pose {
    Vec3 position{10.8, 9.0, 3.2};  // metres in the room
    // Tilt of the instrument in radians: levelled = Ry(aboutY) * Rx(aboutX) * instrument, the
    // rotation the tilt compensation of a grid builds from the readings. Without it the
    // column headers say that no tilt was measured.
    bool tilted = false;
    double aboutX = 0;
    double aboutY = 0;
    // Rotation of the levelled frame about the room's vertical axis in radians, counter-clockwise
    // seen from above: the room point X is at Rz(-heading) * (X - position) in the levelled frame.
    double heading = 0;

    Vec3 toRoom(const Vec3& instrumentPoint) const { return position + rotate(instrumentPoint); }
    // Applies only the tilt and the heading (for directions).
    Vec3 rotate(const Vec3& instrumentVector) const;
    // Levelled frame to room axes: the heading alone.
    Vec3 turn(const Vec3& levelledVector) const;
    // The unit vector whose fixed-point form (2^29 for 1.0) the inclinometer reports in the
    // instrument's own frame, so that the grid's tilt compensation rebuilds this tilt.
    Vec3 levelVector() const;
};

} // namespace q4sim
