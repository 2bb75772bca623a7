// Demosaicing of the working mosaic as GRBG: every site at full resolution, or one green site
// per block when binned. Neighbours outside the mosaic are left out of the means.
#include "camera/image_process_helper.h"

#include "platform/thread_pool.h"

#include <algorithm>

namespace {

// Rows of cells handed to a thread at a time: small enough to share a picture evenly.
constexpr int kRowsPerBand = 32;

// Mean of the neighbours that exist; integer division (a shift for two samples).
class Mean {
public:
    void add(int sample) { sum_ += sample, ++count_; }
    int value() const { return sum_ / count_; }

private:
    int sum_ = 0;
    int count_ = 0;
};

} // namespace

void ImageProcessHelper::debayer_Grbg(int* rgb, const unsigned char* site, int x, int y) const
{
    const int w = mosaicWidth;
    Mean r, b;
    r.add(site[1]);
    if (x > 0)
        r.add(site[-1]);
    b.add(site[w]);
    if (y > 0)
        b.add(site[-w]);
    rgb[0] = r.value();
    rgb[1] = site[0];
    rgb[2] = b.value();
}

void ImageProcessHelper::debayer_gRbg(int* rgb, const unsigned char* site, int x, int y) const
{
    const int w = mosaicWidth;
    const bool up = y > 0, right = x + 1 < mosaicWidth;
    Mean g, b;
    g.add(site[-1]);
    g.add(site[w]);
    if (up)
        g.add(site[-w]);
    if (right)
        g.add(site[1]);
    b.add(site[w - 1]);
    if (right)
        b.add(site[w + 1]);
    if (up)
        b.add(site[-w - 1]);
    if (up && right)
        b.add(site[-w + 1]);
    rgb[0] = site[0];
    rgb[1] = g.value();
    rgb[2] = b.value();
}

void ImageProcessHelper::debayer_grBg(int* rgb, const unsigned char* site, int x, int y) const
{
    const int w = mosaicWidth;
    const bool left = x > 0, down = y + 1 < mosaicHeight;
    Mean r, g;
    r.add(site[-w + 1]);
    if (left)
        r.add(site[-w - 1]);
    if (down)
        r.add(site[w + 1]);
    if (left && down)
        r.add(site[w - 1]);
    g.add(site[1]);
    g.add(site[-w]);
    if (down)
        g.add(site[w]);
    if (left)
        g.add(site[-1]);
    rgb[0] = r.value();
    rgb[1] = g.value();
    rgb[2] = site[0];
}

void ImageProcessHelper::debayer_grbG(int* rgb, const unsigned char* site, int x, int y) const
{
    const int w = mosaicWidth;
    Mean r, b;
    r.add(site[-w]);
    if (y + 1 < mosaicHeight)
        r.add(site[w]);
    b.add(site[-1]);
    if (x + 1 < mosaicWidth)
        b.add(site[1]);
    rgb[0] = r.value();
    rgb[1] = site[0];
    rgb[2] = b.value();
}

void ImageProcessHelper::debayer_GRBG()
{
    // Cell rows at full resolution, output rows when binned; bands of them are independent.
    const int rows = binning == 1 ? std::min(mosaicHeight, outputHeight) / 2 : outputHeight;
    const int bands = (rows + kRowsPerBand - 1) / kRowsPerBand;
    platform::parallelFor(bands, workspace.threads(), [&](int band) {
        debayerRows(band * kRowsPerBand, std::min(rows, (band + 1) * kRowsPerBand));
    });
}

void ImageProcessHelper::debayerRows(int first, int last)
{
    const unsigned char* mosaic = rawData;
    const int64_t w = mosaicWidth;
    int rgb[3];
    if (binning == 1) {
        for (int y = 2 * first; y < 2 * last; y += 2) {
            // Bounded by the output size too, so a mosaic of odd size cannot overrun it.
            for (int x = 0; x + 1 < mosaicWidth && x + 1 < outputWidth; x += 2) {
                const unsigned char* cell = mosaic + y * w + x;
                unsigned char* top = rgbData + (y * int64_t{outputWidth} + x) * 3;
                unsigned char* bottom = top + int64_t{outputWidth} * 3;
                debayer_Grbg(rgb, cell, x, y);
                contrastPixel(top, rgb);
                debayer_gRbg(rgb, cell + 1, x + 1, y);
                contrastPixel(top + 3, rgb);
                debayer_grBg(rgb, cell + w, x, y + 1);
                contrastPixel(bottom, rgb);
                debayer_grbG(rgb, cell + w + 1, x + 1, y + 1);
                contrastPixel(bottom + 3, rgb);
            }
        }
        return;
    }
    unsigned char* out = rgbData;
    for (int row = first; row < last; ++row) {
        const int y = row * binning;
        if (y + 1 >= mosaicHeight)
            break;
        for (int column = 0; column < outputWidth; ++column) {
            const int x = column * binning;
            if (x + 1 >= mosaicWidth)
                break;
            debayer_Grbg(rgb, mosaic + y * w + x, x, y);
            contrastPixel(out + (int64_t{row} * outputWidth + column) * 3, rgb);
        }
    }
}
