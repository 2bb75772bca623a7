// TIFF through libtiff over memory: RGB, 8 bits per sample, uncompressed strips when writing;
// anything libtiff can turn into RGBA when reading. Messages go nowhere, failures are results.
#include "platform/picture_codecs.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

namespace platform::picture_codecs {

namespace {

// The file libtiff sees: fixed bytes when reading, a growing vector when writing.
struct MemoryFile {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    std::vector<uint8_t>* output = nullptr;
    uint64_t position = 0;
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    if (count < 0 || file.position >= file.size)
        return 0;
    const uint64_t moved = std::min<uint64_t>(static_cast<uint64_t>(count), file.size - file.position);
    std::memcpy(buffer, file.data + file.position, moved);
    file.position += moved;
    return static_cast<tmsize_t>(moved);
}

tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = fileOf(handle);
    if (!file.output || count < 0)
        return -1;
    std::vector<uint8_t>& out = *file.output;
    const uint64_t end = file.position + static_cast<uint64_t>(count);
    try {
        if (end > out.size())
            out.resize(end);
    } catch (...) {
        return -1;
    }
    std::memcpy(out.data() + file.position, buffer, static_cast<size_t>(count));
    file.position = end;
    file.size = out.size();
    return count;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = fileOf(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file.position;
    else if (whence == SEEK_END)
        base = file.size;
    // Offsets are unsigned; a move back arrives wrapped around, as from the system's lseek.
    file.position = base + offset;
    return file.position;
}

int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return fileOf(handle).size; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

int silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle openMemory(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, silence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silence, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxPicturePixels * 4);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
                                   sizeOfMemory, mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

bool writeTags(TIFF* tiff, const RgbImage& image)
{
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width)) &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height)) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

} // namespace

int encodeTiff(const RgbImage& image, std::vector<uint8_t>& out)
{
    MemoryFile file;
    file.output = &out;
    TiffHandle tiff = openMemory(file, "w");
    if (!tiff || !writeTags(tiff.get(), image))
        return pictureEncodeFailed;
    // libtiff takes rows as writable buffers, so each is handed over as a copy.
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    std::vector<uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return pictureEncodeFailed;
    }
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), image.pixels.data() + y * rowBytes, rowBytes);
        if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<uint32_t>(y), 0) != 1)
            return pictureEncodeFailed;
    }
    if (TIFFFlush(tiff.get()) != 1)
        return pictureEncodeFailed;
    return 0;
}

int decodeTiff(const uint8_t* data, size_t size, RgbImage& image)
{
    MemoryFile file;
    file.data = data;
    file.size = size;
    TiffHandle tiff = openMemory(file, "r");
    if (!tiff)
        return pictureDecodeFailed;
    uint32_t width = 0, height = 0;
    char message[1024];
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFRGBAImageOK(tiff.get(), message))
        return pictureDecodeFailed;
    if (const int result = checkRasterSize(width, height); result < 0)
        return result == pictureBadRaster ? pictureDecodeFailed : result;

    std::unique_ptr<uint32_t[]> abgr(new (std::nothrow) uint32_t[size_t{width} * height]);
    if (!abgr || !allocateRaster(image, static_cast<int>(width), static_cast<int>(height)))
        return pictureTooLarge;
    if (TIFFReadRGBAImageOriented(tiff.get(), width, height, abgr.get(), ORIENTATION_TOPLEFT, 1) != 1)
        return pictureDecodeFailed;
    uint8_t* out = image.pixels.data();
    for (size_t i = 0; i < size_t{width} * height; ++i, out += 3) {
        out[0] = static_cast<uint8_t>(TIFFGetR(abgr[i]));
        out[1] = static_cast<uint8_t>(TIFFGetG(abgr[i]));
        out[2] = static_cast<uint8_t>(TIFFGetB(abgr[i]));
    }
    return 0;
}

} // namespace platform::picture_codecs
