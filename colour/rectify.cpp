// Rectification of camera pictures by inverse mapping with nearest-neighbour sampling.
#include "colour/rectify.h"

#include <cmath>

namespace {

constexpr int kCheckerDark = 0x7F7F7F;
constexpr int kCheckerLight = 0xF0F0F0;
constexpr int kCheckerSquareBit = 32;

int checkerColour(int x, int y) { return ((x ^ y) & kCheckerSquareBit) ? kCheckerDark : kCheckerLight; }

} // namespace

HRESULT RectifyImage(const TQrlCalibrationFile& calibration, const ImageIO::TOLEImage& source,
                     std::unique_ptr<ImageIO::TOLEImage>& result, MtxLib::TGenMtx& newCameraMatrix)
{
    result.reset();
    MtxLib::TGenMtx a;
    if (!calibration.Get_A_Mtx(a))
        return E_FAIL;
    const double fx = a(0, 0), fy = a(1, 1), cx = a(0, 2), cy = a(1, 2);
    const int width = source.Width(), height = source.Height();
    std::unique_ptr<ImageIO::TOLEImage> rectified = ImageIO::TOLEImage::AllocPicture(true, width, height);
    if (!rectified)
        return E_FAIL;

    const TQrlDistortion& distortion = calibration.Distortion();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double xd = 0, yd = 0;
            distortion.Apply((x - cx) / fx, (y - cy) / fy, xd, yd);
            const double u = fx * xd + cx, v = fy * yd + cy;
            // Written so that NaN (a degenerate camera matrix) fails the test too.
            const bool inside = u >= 0 && u < width && v >= 0 && v < height;
            const int sx = inside ? int(std::floor(u + 0.5)) : -1, sy = inside ? int(std::floor(v + 0.5)) : -1;
            const bool sampled = sx >= 0 && sx < width && sy >= 0 && sy < height;
            rectified->SetPixel(x, y, sampled ? source.GetPixel(sx, sy) : checkerColour(x, y));
        }
    newCameraMatrix = a;
    result = std::move(rectified);
    return 0;
}
