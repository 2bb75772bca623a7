// E57 pictures: the colourisation's camera (model-to-camera transformation turned by the
// picture's pan, intrinsics in the half-turned frame the camera matrix uses) restated as a
// pinhole in the picture's own frame, and the picture rectified to match it.
#include "nubo/e57_pictures.h"

#include "colour/picture_projection.h"
#include "platform/picture_files.h"
#include "station/picture_file_name.h"
#include "station/utf16_text.h"

#include <cmath>

namespace {

// The picture the pinhole describes: pixel (X, Y) of the picture's frame is (W-1-X, H-1-Y) in
// the half-turned frame of the camera model, undistorted there with the model's inverse
// mapping (distort the ideal position, take the nearest source pixel) and read back in the
// picture's frame. Pixels the lens never saw are black.
platform::RgbImage rectified(const TPictureCamera& camera, const ImageIO::TOLEImage& picture)
{
    const int width = picture.Width(), height = picture.Height();
    platform::RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height) * 3, 0);
    uint8_t* pixel = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        const double yn = ((height - 1 - y) - camera.cy) / camera.fy;
        for (int x = 0; x < width; ++x, pixel += 3) {
            const double xn = ((width - 1 - x) - camera.cx) / camera.fx;
            double xd, yd;
            camera.distortion.Apply(xn, yn, xd, yd);
            const double u = camera.fx * xd + camera.cx, v = camera.fy * yd + camera.cy;
            if (!(u >= 0 && u < width && v >= 0 && v < height))
                continue;
            const int px = static_cast<int>(std::floor(u + 0.5)), py = static_cast<int>(std::floor(v + 0.5));
            if (px >= width || py >= height)
                continue;
            const int colour = picture.GetPixel(width - 1 - px, height - 1 - py);
            pixel[0] = static_cast<uint8_t>(colour);
            pixel[1] = static_cast<uint8_t>(colour >> 8);
            pixel[2] = static_cast<uint8_t>(colour >> 16);
        }
    }
    return image;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool nuboE57Picture(TQrlCalibrationFile& calibration, const MtxLib::TGenMtx& cameraMatrix,
                    const ImageIO::TOLEImage& picture, const std::string& path, TE57Picture& out)
{
    QRLNUBO_DECODEDFILENAME name;
    if (nuboDecodePictureName(nuboUtf8ToUtf16(path.c_str()).c_str(), &name) != S_OK)
        return false;
    TPictureCamera camera;
    const int32_t referencePan = calibration.GetRefImageData()->PanPosition;
    if (!camera.Set(calibration, cameraMatrix, colourPanDifference(name.PanPosition, referencePan)) ||
        !(camera.fx != 0 && camera.fy != 0) || picture.Width() <= 0 || picture.Height() <= 0)
        return false;

    out.name = baseName(path);
    out.pinhole.width = picture.Width();
    out.pinhole.height = picture.Height();
    out.pinhole.fx = camera.fx;
    out.pinhole.fy = camera.fy;
    out.pinhole.principalX = (picture.Width() - 1) - camera.cx;
    out.pinhole.principalY = (picture.Height() - 1) - camera.cy;

    // The model's camera frame (c = R m + t) half-turned about its view axis is the E57 camera
    // frame e = F c, F = diag(-1, -1, 1); the pose maps e back to the model frame:
    // m = R^T F e - R^T t.
    const double(&t)[3][4] = camera.transform;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.rotation[i][j] = (j < 2 ? -1.0 : 1.0) * t[j][i];
        out.translation[i] = -(t[0][i] * t[0][3] + t[1][i] * t[1][3] + t[2][i] * t[2][3]);
    }
    return platform::encodePicture(rectified(camera, picture), platform::PictureFormat::Jpeg, out.jpeg) == 0;
}
