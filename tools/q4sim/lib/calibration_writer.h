// The calibration file (.cal) of a synthetic camera: XML with the picture size, the intrinsics
// as the file writes them, the distortion coefficients, the model-to-camera matrix at the
// reference pan, the reference picture, the station's pose and reference point matches.
#pragma once

#include "tools/q4sim/lib/camera_model.h"
#include "tools/q4sim/lib/scan_model.h"

#include <string>
#include <vector>

namespace q4sim {

// A measure of the scan seen in the camera's reference picture.
struct ReferenceMatch {
    double gridX = 0, gridY = 0;    // the grid column and row the measure goes to
    double imageX = 0, imageY = 0;  // its picture position
    Vec3 model;                     // its point in the model frame, metres
};

// "U_<serial>.cal" and the like.
std::string calibrationFileName(char camera, const std::string& serial);

// Up to count valid measures of the scan's first passes that the camera sees in a picture
// taken at its reference pan, well inside the picture and hidden by nothing, spread over the
// candidates. None when the model has an error.
std::vector<ReferenceMatch> referenceMatches(const CameraModel& camera, const ScanModel& scan, int count);

// The file's text; numbers are written so that they read back to the same doubles.
std::string calibrationXml(const CameraModel& camera, const Pose& pose, const std::string& referencePicture,
                           const std::vector<ReferenceMatch>& matches);

} // namespace q4sim
