// Projection of grid points into one camera picture: the picture's camera placed at its pan,
// the pinhole-plus-distortion model, the bounds a sample must keep, and the pass that gives
// every point the picture sees a colour sample.
#pragma once

#include "colour/colour_samples.h"
#include "mtxlib/gen_mtx.h"
#include "station/calibration_file.h"
#include "station/loaded_grid.h"
#include "station/ole_image.h"
#include "platform/workers.h"

#include <cmath>
#include <cstdint>

// A pan position (millionths of a degree) in degrees, in -180 ... 180.
double colourPanDegrees(int32_t panPosition);
// pan - referencePan in degrees, in -180 ... 180 (350° against 10° gives -20°).
double colourPanDifference(int32_t panPosition, int32_t referencePan);

// The camera of one picture.
struct TPictureCamera {
    double transform[3][4];  // model frame (metres) to camera frame
    double fx, fy, cx, cy;   // principal point mirrored, as the camera matrix holds it
    TQrlDistortion distortion;

    // The calibration's model-to-camera transformation turned by panDifference degrees, the
    // intrinsics of cameraMatrix (3 x 3). False when the matrices cannot be had.
    bool Set(const TQrlCalibrationFile& calibration, const MtxLib::TGenMtx& cameraMatrix,
             double panDifference);

    // The pixel (px, py) of a width x height picture, in its mirrored frame, that the model
    // point (x, y, z) is sampled from; false when the point is behind the camera or falls
    // outside the picture before or after distortion.
    bool SampledPixel(double x, double y, double z, int width, int height, int& px, int& py) const;
};

// Inline: it runs once per point and picture.
inline bool TPictureCamera::SampledPixel(double x, double y, double z, int width, int height, int& px,
                                         int& py) const
{
    const double(&t)[3][4] = transform;
    const double zc = t[2][0] * x + t[2][1] * y + t[2][2] * z + t[2][3];
    if (!(zc > 0))
        return false;
    const double xc = t[0][0] * x + t[0][1] * y + t[0][2] * z + t[0][3];
    const double yc = t[1][0] * x + t[1][1] * y + t[1][2] * z + t[1][3];
    const double xn = xc / zc, yn = yc / zc;
    // Far outside the picture the distortion model folds back into it; such points are
    // refused before it is applied.
    const double undistortedU = fx * xn + cx, undistortedV = fy * yn + cy;
    if (!(undistortedU >= 0 && undistortedU <= width && undistortedV >= 0 && undistortedV <= height))
        return false;
    double xd, yd;
    distortion.Apply(xn, yn, xd, yd);
    const double u = fx * xd + cx, v = fy * yd + cy;
    if (!(u >= 0 && u < width && v >= 0 && v < height))
        return false;
    px = static_cast<int>(std::floor(u + 0.5));
    py = static_cast<int>(std::floor(v + 0.5));
    return px < width && py < height;
}

// Gives every valid grid point that has room for another sample and that the picture sees a
// sample of the picture's colour there; the pixel is read from the picture turned half a turn,
// which the mirrored frame stands for. May throw std::bad_alloc.
void colourProjectGridIntoPicture(platform::Workers& workers, const TLoadedGrid& grid, const TPictureCamera& camera,
                                  const ImageIO::TOLEImage& picture, uint32_t pictureIndex,
                                  TColourSamples& samples);
