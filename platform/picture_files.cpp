// Picture files: format by extension or content, dispatch to the codecs, and the file side
// (whole-file reads, writes that only ever rename a complete file into place).
#include "platform/picture_files.h"

#include "platform/byte_range.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/pending_file.h"
#include "platform/picture_codecs.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace platform {

namespace picture_codecs {

int checkRasterSize(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return pictureBadRaster;
    if (!checkedArrayBytes(width, height, maxPicturePixels))
        return pictureTooLarge;
    return 0;
}

bool allocateRaster(RgbImage& image, int width, int height)
{
    try {
        image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

bool appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) noexcept
{
    try {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace picture_codecs

namespace {

using namespace picture_codecs;

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Written under a temporary name and moved over an earlier picture only once complete; on
// failure errno tells why.
int writeReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int error = writeWholeFile(path, bytes.data(), bytes.size());
    errno = error;
    return error == 0 ? 0 : pictureWriteFailed;
}

int readWholeFile(int file, std::vector<uint8_t>& bytes)
{
    const int64_t size = fileSize(file);
    if (size < 0)
        return pictureReadFailed;
    if (size > maxPictureFileSize)
        return pictureTooLarge;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return pictureReadFailed;
    }
    return readFile(file, bytes.data(), size) == size ? 0 : pictureReadFailed;
}

} // namespace

PictureFormat pictureFormatFromPath(std::string_view path)
{
    if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg"))
        return PictureFormat::Jpeg;
    if (endsWithNoCase(path, ".png"))
        return PictureFormat::Png;
    if (endsWithNoCase(path, ".tif") || endsWithNoCase(path, ".tiff"))
        return PictureFormat::Tiff;
    if (endsWithNoCase(path, ".bmp"))
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

PictureFormat pictureFormatFromBytes(const uint8_t* data, size_t size)
{
    auto startsWith = [&](std::initializer_list<uint8_t> magic) {
        return size >= magic.size() && std::memcmp(data, magic.begin(), magic.size()) == 0;
    };
    if (startsWith({0xFF, 0xD8, 0xFF}))
        return PictureFormat::Jpeg;
    if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return PictureFormat::Png;
    if (startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) || startsWith({'I', 'I', 43, 0}) ||
        startsWith({'M', 'M', 0, 43}))
        return PictureFormat::Tiff;
    if (startsWith({'B', 'M'}))
        return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

int encodePicture(const RgbImage& image, PictureFormat format, std::vector<uint8_t>& out)
{
    out.clear();
    if (const int result = checkRasterSize(image.width, image.height); result < 0)
        return result;
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
        return pictureBadRaster;
    int result = pictureUnknownFormat;
    switch (format) {
    case PictureFormat::Jpeg: result = encodeJpeg(image, out); break;
    case PictureFormat::Png: result = encodePng(image, out); break;
    case PictureFormat::Tiff: result = encodeTiff(image, out); break;
    case PictureFormat::Bmp:
    case PictureFormat::Unknown: break;
    }
    if (result < 0)
        out.clear();
    return result;
}

int decodePicture(const uint8_t* data, size_t size, RgbImage& image)
{
    image = RgbImage();
    int result = pictureUnknownFormat;
    switch (pictureFormatFromBytes(data, size)) {
    case PictureFormat::Jpeg: result = decodeJpeg(data, size, image); break;
    case PictureFormat::Png: result = decodePng(data, size, image); break;
    case PictureFormat::Tiff: result = decodeTiff(data, size, image); break;
    case PictureFormat::Bmp: result = decodeBmp(data, size, image); break;
    case PictureFormat::Unknown: break;
    }
    if (result < 0)
        image = RgbImage();
    return result;
}

int writePicture(const std::string& path, const RgbImage& image)
{
    std::vector<uint8_t> bytes;
    if (const int result = encodePicture(image, pictureFormatFromPath(path), bytes); result < 0)
        return result;
    return writeReplacing(path, bytes);
}

int readPicture(const std::string& path, RgbImage& image)
{
    image = RgbImage();
    const int file = openFile(path.c_str(), Access::Read, Creation::OpenExisting);
    if (file == invalidFile)
        return pictureReadFailed;
    std::vector<uint8_t> bytes;
    const int result = readWholeFile(file, bytes);
    closeFile(file);
    return result < 0 ? result : decodePicture(bytes.data(), bytes.size(), image);
}

} // namespace platform
