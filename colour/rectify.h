// Rectification of a camera picture: the picture the camera would have taken without lens
// distortion, with the same camera matrix, sampled from the distorted one.
#pragma once

#include "mtxlib/gen_mtx.h"
#include "station/calibration_file.h"
#include "station/ole_image.h"

#include <memory>

// Fills result with a new 32-bit picture of the source's size and newCameraMatrix with the
// calibration's camera matrix A. Each pixel is taken from the source pixel nearest to where
// the distortion model sends it; pixels sent outside the source show a checkerboard of
// 32-pixel squares. 0, or E_FAIL (result null) when the picture cannot be made.
HRESULT RectifyImage(const TQrlCalibrationFile& calibration, const ImageIO::TOLEImage& source,
                     std::unique_ptr<ImageIO::TOLEImage>& result, MtxLib::TGenMtx& newCameraMatrix);
