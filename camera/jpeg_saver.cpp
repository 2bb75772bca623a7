// Saving a developed image through the platform's picture files.
#include "camera/jpeg_saver.h"

#include "core/debug.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace {

constexpr int kDebugContext = 300;

bool hasExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

} // namespace

void QLSIPWindowsJpegSaver::GetImagePath(std::string& path) const
{
    if (!imageName_.empty()) {
        path = photosPath_ + imageName_;
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "img_%08" PRIXPTR, reinterpret_cast<uintptr_t>(this));
    path = photosPath_ + name;
}

int QLSIPWindowsJpegSaver::rgb(void* pixels, int size, int width, int height, const __QLSImageProcessOptions&)
{
    std::string path;
    GetImagePath(path);
    if (!hasExtension(path))
        path += ".jpeg";
    dbg::show3(kDebugContext, "Camera: saving JPEG image to '%s'", path.c_str());

    if (pixels == nullptr || width <= 0 || height <= 0 || int64_t{size} < int64_t{width} * height * 3) {
        saveResult_ = platform::pictureBadRaster;
        return 2;
    }
    platform::RgbImage& image = *picture_;
    image.width = width;
    image.height = height;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    image.pixels.assign(bytes, bytes + int64_t{width} * height * 3);
    if (!rgbOrder_)
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            std::swap(image.pixels[i], image.pixels[i + 2]);
    saveResult_ = platform::writePicture(path, image);
    return saveResult_ < 0 ? 2 : 1;
}

const char* QLSIPWindowsJpegSaver::_classname() { return "QLSIPWindowsJpegSaver"; }
