// A camera on the synthetic scanner's head as its calibration file describes it: pinhole
// intrinsics with the rational and thin-prism distortion, and the model-to-camera transformation
// at a reference pan. Projects model points to picture positions exactly as the colourisation
// does, and casts a picture position's ray back into the room.
#pragma once

#include "tools/q4sim/lib/pose.h"
#include "tools/q4sim/lib/scene.h"

#include <array>
#include <cstdint>

namespace q4sim {

// Coefficients of the rational radial model with tangential and thin-prism terms.
struct Distortion {
    double k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, k6 = 0;
    double p1 = 0, p2 = 0;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

// The model frame is the instrument frame of the raw scan's points (metres); the camera frame
// has z along the optical axis, x to the left and y up in the picture. A picture position is
// continuous with pixel (X, Y) centred on the integers X and Y; the picture is the one the
// colourisation samples (an E camera's stored picture turned a quarter counter-clockwise).
struct CameraModel {
    char letter = 'U';
    int32_t width = 0, height = 0;
    double fx = 0, fy = 0;
    // As the calibration file writes them: the projection's principal point is their mirror
    // image (width - cx - 0.5, height - cy - 0.5).
    double cx = 0, cy = 0;
    Distortion distortion;
    // Model frame to camera frame for a picture taken at the reference pan, row by row.
    std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 translation;
    int32_t referencePan = 0;  // millionths of a degree, 0 to 359999999

    // The synthetic scanner's camera U, D or E for pictures of the given size (even numbers).
    static CameraModel standard(char letter, int32_t width, int32_t height);

    // E pictures are stored turned a quarter clockwise; they are read back turned the other way.
    bool storesTurned() const { return letter == 'E'; }
    // The 4 x 4 model-to-camera matrix of the calibration file, row by row.
    std::array<double, 16> modelToCamera() const;

    // The point in the camera frame of a picture taken at pan (millionths of a degree).
    Vec3 toCamera(const Vec3& model, int32_t pan) const;
    // The picture position of a model point; false for a point not in front of the camera.
    bool project(const Vec3& model, int32_t pan, double& x, double& y) const;
    // The pixel the colourisation reads for a model point, with its rules: in front of the
    // camera, inside the picture before distortion (beyond it the model folds back) and after
    // it, then rounded. False when it reads none.
    bool sampledPixel(const Vec3& model, int32_t pan, int32_t& x, int32_t& y) const;
    // The ray through a picture position, in the model frame: the camera's centre and a
    // direction. False when the distortion cannot be undone there.
    bool ray(double x, double y, int32_t pan, Vec3& origin, Vec3& direction) const;
};

Vec3 roomToModel(const Pose& pose, const Vec3& room);

// The same for points and rays in the room where the scanner stands with pose.
bool projectRoomPoint(const CameraModel& camera, const Pose& pose, const Vec3& room, int32_t pan, double& x, double& y);
// The first surface seen through a picture position; false when the ray meets none (a camera
// outside the room's free space).
bool castPicturePosition(const CameraModel& camera, const Scene& scene, const Pose& pose, double x, double y,
                         int32_t pan, Hit& hit);

} // namespace q4sim
