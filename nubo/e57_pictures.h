// A station picture as the E57 export embeds it: rectified by the camera's own distortion model
// so that a plain pinhole holds, with that pinhole and the camera's pose in the scan's frame.
#pragma once

#include "mtxlib/gen_mtx.h"
#include "station/calibration_file.h"
#include "station/ole_image.h"

#include <cstdint>
#include <string>
#include <vector>

// The pinhole of a rectified picture in the E57 camera frame: x toward increasing columns,
// y toward increasing rows, z along the view; pixel centres at whole numbers, (0, 0) the
// upper-left pixel. A camera point (x, y, z) shows at column principalX + fx * x / z and row
// principalY + fy * y / z.
struct TE57Pinhole {
    int width = 0, height = 0;
    double fx = 0, fy = 0;  // in pixels
    double principalX = 0, principalY = 0;
};

struct TE57Picture {
    std::string name;  // the picture file's name without folder and extension
    TE57Pinhole pinhole;
    // Camera frame to the scan's own frame: p = rotation e + translation (metres).
    double rotation[3][3] = {};
    double translation[3] = {};
    std::vector<uint8_t> jpeg;
};

// The E57 form of one loaded picture of a camera whose reference pan is referencePan: the
// rectified picture encoded as JPEG, its pinhole and its pose. False when the camera's
// matrices or the picture's name cannot be had or the picture cannot be encoded.
bool nuboE57Picture(TQrlCalibrationFile& calibration, const MtxLib::TGenMtx& cameraMatrix,
                    const ImageIO::TOLEImage& picture, const std::string& path, TE57Picture& out);
