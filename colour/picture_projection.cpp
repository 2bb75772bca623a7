// Grid points projected into a camera picture and sampled there.
#include "colour/picture_projection.h"

#include "platform/picture_files.h"
#include "platform/workers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

static_assert(sizeof(TPictureSample) == 12, "samples stay compact");
// A sample keeps its pixel as the linear position y * width + x in 32 bits, exact for every
// picture a raster can hold, however wide or high.
static_assert(platform::maxPicturePixels <= int64_t{UINT32_MAX} + 1);

double colourPanDegrees(int32_t panPosition)
{
    const double degrees = panPosition * 1e-6;
    return degrees > 180 ? degrees - 360 : degrees;
}

double colourPanDifference(int32_t panPosition, int32_t referencePan)
{
    double difference = colourPanDegrees(panPosition) - colourPanDegrees(referencePan);
    if (difference > 180)
        difference -= 360;
    if (difference < -180)
        difference += 360;
    return difference;
}

bool TPictureCamera::Set(const TQrlCalibrationFile& calibration, const MtxLib::TGenMtx& cameraMatrix,
                         double panDifference)
{
    MtxLib::TGenMtx rt;
    if (!calibration.Get_Rt_Mtx(panDifference * std::numbers::pi / 180, rt) || rt.Rows() != 4 ||
        rt.Cols() != 4 || cameraMatrix.Rows() != 3 || cameraMatrix.Cols() != 3)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transform[row][column] = rt(row, column);
    fx = cameraMatrix(0, 0);
    fy = cameraMatrix(1, 1);
    cx = cameraMatrix(0, 2);
    cy = cameraMatrix(1, 2);
    distortion = calibration.Distortion();
    return true;
}

void colourProjectGridIntoPicture(platform::Workers& workers, const TLoadedGrid& grid, const TPictureCamera& camera,
                                  const ImageIO::TOLEImage& picture, uint32_t pictureIndex,
                                  TColourSamples& samples)
{
    const int width = picture.Width(), height = picture.Height();
    const size_t count = grid.points.size();
    constexpr size_t kBlockPoints = TColourSamples::kPointsPerBlock;
    // Each block of points keeps its own samples, in point order: the samples are those of one
    // pass over the points, whatever the threads.
    workers.parallelFor(static_cast<int>(samples.BlockCount()), [&](int block) {
        const size_t first = size_t(block) * kBlockPoints, end = std::min(count, first + kBlockPoints);
        std::vector<TPictureSample> found;
        found.reserve(end - first);
        for (size_t index = first; index < end; ++index) {
            const __QRLPointCoords& point = grid.points[index];
            const auto pointIndex = static_cast<uint32_t>(index);
            if (!nuboIsValidPoint(point) || samples.IsFull(pointIndex))
                continue;
            int px, py;
            if (!camera.SampledPixel(point.x * 0.0001, point.y * 0.0001, point.z * 0.0001, width, height, px, py))
                continue;
            const int colour = picture.GetPixel(width - 1 - px, height - 1 - py);
            found.push_back({pointIndex,
                             static_cast<uint32_t>(py) * static_cast<uint32_t>(width) + static_cast<uint32_t>(px),
                             static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour)});
        }
        samples.AddBlock(pictureIndex, size_t(block), found);
    });
}
