// Rendering, mosaicking and encoding of the synthetic scanner's camera pictures.
#include "tools/q4sim/lib/picture_writer.h"

#include "camera/camera_raw_header.h"
#include "camera/image_process_options.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace q4sim {

namespace {

// Upper bound of pictures per camera, as in the message of checkPictureSettings.
constexpr int32_t kMaxPerCamera = 360;
constexpr int32_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = platform::maxPicturePixels;
// A full circle in millionths of a degree, the unit of pan positions.
constexpr int64_t kFullTurn = 360000000;

// Index 0 gives x and 1 gives y; any other index gives z.
double axis(const Vec3& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// The face's axis is (surface % faceCount) / 2, so faces come in pairs per axis. For axis 0 (x)
// the squares lie along y and z. Flooring makes squares alternate across 0 too: a = -0.5 with size
// 1 gives -1. The test is != 0 because % keeps the sign, so -1 % 2 is -1. Darkened channels drop
// to three quarters: 200 becomes 150.
Rgb surfaceColour(const Scene& scene, const Hit& hit, double checkerSize)
{
    Rgb colour = scene.colour(hit.surface);
    if (checkerSize <= 0)
        return colour;
    // Squares on the face's plane, along the two axes that lie in it.
    const int normal = (hit.surface % faceCount) / 2;
    const double a = axis(hit.point, (normal + 1) % 3), b = axis(hit.point, (normal + 2) % 3);
    const auto square = int64_t(std::floor(a / checkerSize)) + int64_t(std::floor(b / checkerSize));
    if (square % 2 != 0)
        colour = {uint8_t(colour.r * 3 / 4), uint8_t(colour.g * 3 / 4), uint8_t(colour.b * 3 / 4)};
    return colour;
}

// Duplicates fail because find returns the first index: for "UU" at i = 1 it gives 0.
bool validCameras(const std::string& cameras)
{
    if (cameras.empty())
        return false;
    for (size_t i = 0; i < cameras.size(); ++i)
        if ((cameras[i] != 'U' && cameras[i] != 'D' && cameras[i] != 'E') || cameras.find(cameras[i]) != i)
            return false;
    return true;
}

// Any form other than 1 gets the form-2 magic, version and flags. dataSize counts one byte per
// pixel, the size of the mosaic.
__QLSRawImageHeader rawHeader(int form, int32_t width, int32_t height)
{
    __QLSRawImageHeader header{};
    header.magic = form == 1 ? kCameraRawMagicV1 : kCameraRawMagicV2;
    header.version = form == 1 ? kCameraRawVersion1 : kCameraRawVersion2;
    header.width = width;
    header.height = height;
    header.dataSize = uint32_t(width) * uint32_t(height);
    // What the scanner stores with its pictures: default bits and the mosaic turned first.
    header.processFlags = form == 1 ? 0 : ipHeaderDefaultFlags;
    return header;
}

} // namespace

// Returns the first rule broken, in this order. The pixel count is taken in 64 bits before it is
// compared with the platform limit.
const char* checkPictureSettings(const PictureSettings& settings)
{
    if (settings.perCamera < 0 || settings.perCamera > kMaxPerCamera)
        return "the pictures per camera must be 0 to 360";
    if (!validCameras(settings.cameras))
        return "the cameras must be among U, D and E, each named once";
    if (settings.width < 2 || settings.height < 2 || settings.width > kMaxSide || settings.height > kMaxSide || settings.width % 2 != 0 ||
        settings.height % 2 != 0 || int64_t{settings.width} * settings.height > kMaxPixels)
        return "the picture width and height must be even, 2 to 16384, with at most 134217728 pixels";
    if (settings.headerForm != 1 && settings.headerForm != 2)
        return "the picture header form must be 1 or 2";
    if (!(settings.checkerSize >= 0 && std::isfinite(settings.checkerSize)))
        return "the checker size must be 0 or more metres";
    return nullptr;
}

// Rounds k * 360° / count to the nearest millionth as (2kT + count) / 2count. For count 7 and k =
// 1, (720000000 + 7) / 14 gives 51428571. 64 bits hold 2kT, which passes 2^31 from the third pan
// on. A count of 0 gives no positions.
std::vector<int32_t> panPositions(int32_t count)
{
    std::vector<int32_t> pans;
    for (int64_t k = 0; k < count; ++k)
        pans.push_back(int32_t((2 * k * kFullTurn + count) / (2 * int64_t{count})));
    return pans;
}

// Pans shorter than nine digits are zero-padded: pan 90000000 at station "Station001", camera 'U'
// gives "Station001-U090000000".
std::string pictureName(const std::string& station, char camera, int32_t pan)
{
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, pan);
    std::string number = error == std::errc() ? std::string(digits, end) : std::string();
    if (number.size() < 9)
        number.insert(0, 9 - number.size(), '0');
    return station + '-' + camera + number;
}

// Pixels start at 0 and stay black where castPicturePosition finds no hit. They are stored row by
// row, three bytes each.
platform::RgbImage renderPicture(const CameraModel& camera, const Scene& scene, const Pose& pose, int32_t pan,
                                 double checkerSize)
{
    platform::RgbImage picture;
    picture.width = camera.width;
    picture.height = camera.height;
    picture.pixels.assign(size_t(camera.width) * size_t(camera.height) * 3, 0);
    uint8_t* pixel = picture.pixels.data();
    for (int32_t y = 0; y < camera.height; ++y)
        for (int32_t x = 0; x < camera.width; ++x, pixel += 3) {
            Hit hit;
            if (!castPicturePosition(camera, scene, pose, x, y, pan, hit))
                continue;
            const Rgb colour = surfaceColour(scene, hit, checkerSize);
            pixel[0] = colour.r, pixel[1] = colour.g, pixel[2] = colour.b;
        }
    return picture;
}

platform::RgbImage turnClockwise(const platform::RgbImage& picture)
{
    platform::RgbImage turned;
    turned.width = picture.height;
    turned.height = picture.width;
    turned.pixels.resize(picture.pixels.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            std::memcpy(&turned.pixels[(size_t(x) * turned.width + (picture.height - 1 - y)) * 3],
                        &picture.pixels[(size_t(y) * picture.width + x) * 3], 3);
    return turned;
}

std::vector<uint8_t> bayerMosaic(const platform::RgbImage& stored)
{
    std::vector<uint8_t> mosaic(size_t(stored.width) * size_t(stored.height));
    for (int y = 0; y < stored.height; ++y)
        for (int x = 0; x < stored.width; ++x) {
            // Channel 2 (blue) on even rows and columns, 0 (red) on odd ones, green between.
            const int channel = y % 2 == 0 ? (x % 2 == 0 ? 2 : 1) : (x % 2 == 0 ? 1 : 0);
            const size_t at = size_t(y) * stored.width + x;
            mosaic[at] = stored.pixels[at * 3 + channel];
        }
    return mosaic;
}

// The turned copy is made only for a camera that stores turned. The header takes the stored sizes,
// so for such a camera width and height are swapped.
std::vector<uint8_t> cameraRawImage(const CameraModel& camera, const platform::RgbImage& picture, int headerForm)
{
    const platform::RgbImage turned = camera.storesTurned() ? turnClockwise(picture) : platform::RgbImage();
    const platform::RgbImage& stored = camera.storesTurned() ? turned : picture;
    std::vector<uint8_t> bytes = cameraRawEncodeHeader(rawHeader(headerForm, stored.width, stored.height));
    const std::vector<uint8_t> mosaic = bayerMosaic(stored);
    bytes.insert(bytes.end(), mosaic.begin(), mosaic.end());
    return bytes;
}

// Header size plus one byte per pixel, as cameraRawImage writes. Turning swaps the sides but keeps
// their product.
int64_t cameraRawImageSize(const PictureSettings& settings)
{
    const int64_t header = settings.headerForm == 1 ? kCameraRawHeaderV1Size : kCameraRawHeaderV2Size;
    return header + int64_t{settings.width} * settings.height;
}

// A short write counts as kWriteFailed.
int writeCameraPicture(const CameraModel& camera, const Scene& scene, const Pose& pose, int32_t pan,
                       const PictureSettings& settings, QLSStream& out)
{
    const std::vector<uint8_t> bytes =
        cameraRawImage(camera, renderPicture(camera, scene, pose, pan, settings.checkerSize), settings.headerForm);
    return out.Write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) ? kWritten : kWriteFailed;
}

} // namespace q4sim
