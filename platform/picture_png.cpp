// PNG through libpng, in memory. libpng reports errors by longjmp to the frame that called
// setjmp, so those frames hold no object with a destructor: the C++ side (raster, output
// vector, cleanup) lives in the callers.
#include "platform/picture_codecs.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace platform::picture_codecs {

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

[[noreturn]] void raiseError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position)
        png_error(png, "cut short");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void writeToMemory(png_structp png, png_bytep data, size_t count)
{
    if (!appendBytes(*static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png)), data, count))
        png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// The header, with every colour type turned into 8-bit RGB rows; false on any error.
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height, int* passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 3 &&
           png_get_rowbytes(png, info) == size_t{*width} * 3;
}

bool readRows(png_structp png, png_infop info, uint8_t* pixels, png_uint_32 width, png_uint_32 height, int passes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 row = 0; row < height; ++row)
            png_read_row(png, pixels + size_t{row} * width * 3, nullptr);
    png_read_end(png, info);
    return true;
}

bool writeImage(png_structp png, png_infop info, const uint8_t* pixels, png_uint_32 width, png_uint_32 height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 row = 0; row < height; ++row)
        png_write_row(png, pixels + size_t{row} * width * 3);
    png_write_end(png, info);
    return true;
}

// Owns a read or write structure and its info, whatever way the codec leaves.
class PngSession {
public:
    explicit PngSession(bool reading) : reading_(reading)
    {
        png_ = reading ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning)
                       : png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, raiseError, ignoreWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngSession()
    {
        if (reading_)
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
        else
            png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;

    bool ready() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    bool reading_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace

int encodePng(const RgbImage& image, std::vector<uint8_t>& out)
{
    PngSession session(false);
    if (!session.ready())
        return pictureEncodeFailed;
    png_set_write_fn(session.png(), &out, writeToMemory, flushNothing);
    if (!writeImage(session.png(), session.info(), image.pixels.data(), static_cast<png_uint_32>(image.width),
                    static_cast<png_uint_32>(image.height)))
        return pictureEncodeFailed;
    return 0;
}

int decodePng(const uint8_t* data, size_t size, RgbImage& image)
{
    PngSession session(true);
    if (!session.ready())
        return pictureDecodeFailed;
    PngSource source{data, size, 0};
    png_set_read_fn(session.png(), &source, readFromMemory);
    png_uint_32 width = 0, height = 0;
    int passes = 1;
    if (!readHeader(session.png(), session.info(), &width, &height, &passes))
        return pictureDecodeFailed;
    if (const int result = checkRasterSize(width, height); result < 0)
        return result == pictureBadRaster ? pictureDecodeFailed : result;
    if (!allocateRaster(image, static_cast<int>(width), static_cast<int>(height)))
        return pictureTooLarge;
    if (!readRows(session.png(), session.info(), image.pixels.data(), width, height, passes))
        return pictureDecodeFailed;
    return 0;
}

} // namespace platform::picture_codecs
