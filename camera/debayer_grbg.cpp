// Demosaicing of the working mosaic as GRBG: every site at full resolution, or one green site
// per block when binned. Neighbours outside the mosaic are left out of the means.
#include "camera/image_process_helper.h"


#include <algorithm>

namespace {

// Rows of cells handed to a thread at a time: small enough to share a picture evenly.
constexpr int kRowsPerBand = 32;
// Columns of a band developed into a tile before they are turned into place: the tile stays in
// the cache, and each of its columns becomes one run of bytes of a row of the turned picture.
constexpr int kTileColumns = 64;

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
    workspace.workers().parallelFor(bands, [&](int band) {
        debayerRows(band * kRowsPerBand, std::min(rows, (band + 1) * kRowsPerBand));
    });
}

bool ImageProcessHelper::debayerTurnedClockwise()
{
    const int width = outputWidth, height = outputHeight;
    unsigned char* turned = workspace.developed(size_t(outputPixels) * 3);
    if (turned == nullptr)
        return false;
    const int rows = height / 2;
    const int bands = (rows + kRowsPerBand - 1) / kRowsPerBand;
    workspace.workers().parallelFor(bands, [&](int band) {
        const int first = band * kRowsPerBand, last = std::min(rows, (band + 1) * kRowsPerBand);
        unsigned char tile[2 * kRowsPerBand][kTileColumns * 3];
        for (int firstX = 0; firstX < width; firstX += kTileColumns) {
            const int lastX = std::min(width, firstX + kTileColumns);
            debayerCells(first, last, firstX, lastX, &tile[0][0], kTileColumns * 3);
            // Pixel (x, y) goes to column height - 1 - y, row x: the tile's rows, from the last,
            // make one run of the turned row.
            for (int x = firstX; x < lastX; ++x) {
                unsigned char* to = turned + (int64_t{x} * height + (height - 2 * last)) * 3;
                for (int y = 2 * (last - first) - 1; y >= 0; --y, to += 3) {
                    const unsigned char* from = &tile[y][(x - firstX) * 3];
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
        }
    });
    rgbData = turned;
    std::swap(outputWidth, outputHeight);
    return true;
}

void ImageProcessHelper::debayerCells(int first, int last, int firstX, int lastX, unsigned char* out,
                                      int64_t rowBytes) const
{
    const unsigned char* mosaic = rawData;
    const int64_t w = mosaicWidth;
    int rgb[3];
    for (int y = 2 * first; y < 2 * last; y += 2) {
        unsigned char* top = out + (y - 2 * first) * rowBytes;
        unsigned char* bottom = top + rowBytes;
        for (int x = firstX; x < lastX; x += 2, top += 6, bottom += 6) {
            const unsigned char* cell = mosaic + y * w + x;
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
}

void ImageProcessHelper::debayerRows(int first, int last)
{
    if (binning == 1) {
        // Bounded by the output size too, so a mosaic of odd size cannot overrun it.
        const int lastX = std::min(mosaicWidth, outputWidth) & ~1;
        const int64_t rowBytes = int64_t{outputWidth} * 3;
        debayerCells(first, last, 0, lastX, rgbData + 2 * first * rowBytes, rowBytes);
        return;
    }
    const unsigned char* mosaic = rawData;
    const int64_t w = mosaicWidth;
    int rgb[3];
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
