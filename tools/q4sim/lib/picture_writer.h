// Camera pictures of the synthetic scanner: the room rendered through a camera at a pan position,
// turned as the camera stores it, laid out as the sensor's Bayer mosaic and written as a camera
// raw image of either header form, under the name the station gives its pictures.
#pragma once

#include "core/qls_stream.h"
#include "platform/picture_files.h"
#include "tools/q4sim/lib/camera_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q4sim {

struct PictureSettings {
    int32_t perCamera = 0;      // pan positions per camera, evenly round the circle from 0; 0 for none
    std::string cameras = "UD";  // the cameras that take pictures: U, D and E, each at most once
    // The picture as the colourisation samples it (an E picture is stored height x width).
    int32_t width = 640, height = 480;
    // 1: the 16-byte header, developed without colour corrections; 2: the 64-byte header of
    // version 2.0, whose stored flags make the development balance white and stretch contrast.
    int headerForm = 1;
    double checkerSize = 0;  // metres; every other square of a surface darker; 0 for plain colours
};

// Null when the settings can be written, else what is wrong with them in one line.
const char* checkPictureSettings(const PictureSettings& settings);

// count positions in millionths of a degree from 0, evenly round the circle.
std::vector<int32_t> panPositions(int32_t count);
// "<station>-<camera><pan in nine digits>"; the extension is the caller's.
std::string pictureName(const std::string& station, char camera, int32_t pan);

// Each pixel the colour of the surface its centre's ray meets (black where it meets none),
// every other square darkened when checkerSize is above 0.
platform::RgbImage renderPicture(const CameraModel& camera, const Scene& scene, const Pose& pose, int32_t pan,
                                 double checkerSize);
// Pixel (x, y) of a picture h rows high goes to column h - 1 - y, row x.
platform::RgbImage turnClockwise(const platform::RgbImage& picture);
// The picture's samples laid out BGGR (even rows B, G; odd rows G, R), which the development's
// counter-clockwise quarter turn of the mosaic makes the GRBG it demosaics.
std::vector<uint8_t> bayerMosaic(const platform::RgbImage& stored);

// The camera raw image of a picture as the camera stores it (turned for camera E): header of
// the given form, then the mosaic.
std::vector<uint8_t> cameraRawImage(const CameraModel& camera, const platform::RgbImage& picture, int headerForm);
// The bytes cameraRawImage makes for pictures of the settings.
int64_t cameraRawImageSize(const PictureSettings& settings);
// Renders, encodes and writes one picture: kWritten or kWriteFailed (raw_scan_writer.h).
int writeCameraPicture(const CameraModel& camera, const Scene& scene, const Pose& pose, int32_t pan,
                       const PictureSettings& settings, QLSStream& out);

} // namespace q4sim
