// Working state of one development of a camera raw image: the working mosaic, the RGB buffer,
// the colour corrections in force, and the steps that turn one into the other.
#pragma once

#include "camera/development_workspace.h"
#include "camera/image_process_options.h"
#include "camera/image_processor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ImageProcessHelper {
public:
    // Copies the options; no buffer is taken yet. Corrections start neutral. The sizes must be
    // those imageProcess accepts. The buffers and the thread count come from workspace.
    ImageProcessHelper(const void* mosaic, int size, int width, int height, QLSImageProcessor* processor,
                       const __QLSImageProcessOptions& options, DevelopmentWorkspace& workspace);
    virtual ~ImageProcessHelper() = default;
    ImageProcessHelper(const ImageProcessHelper&) = delete;
    ImageProcessHelper& operator=(const ImageProcessHelper&) = delete;

    // The three tables from the gamma exponents.
    void calculateGammaTables();
    // The working mosaic: the input, or with orientation code 4 the input turned a quarter
    // counter-clockwise (sizes swapped, code cleared). False when it cannot be allocated.
    bool createRawData();
    // The RGB buffer of the output size, left uncleared; false when it cannot be allocated.
    bool createRgbData();

    // Gains (4096 = 1.0, order R, G, B) that bring the sampled channel means to the largest one.
    void auto_gbrg(const unsigned char* mosaic, int* gains);
    // One channel value through gain, level and gamma table, as a byte.
    int wbApply(int value, int channel) const;
    // One channel of a pixel stretched around the pixel's lightness, (max + min) / 2 of its
    // channels, given here as max + min.
    int contrastValue(int value, int maxPlusMin) const;
    // Tables of wbApply and contrastValue over every byte, from the corrections now in force:
    // contrastPixel reads them. Made once the corrections are final (the processor's raw answer
    // may change them), not in the constructor: the contrast table is 130 000 entries.
    void prepareFinishing();
    // The finished pixel: wbApply on each channel, then the contrast stretch around its lightness.
    void contrastPixel(unsigned char* out, const int* rgb) const;

    // Fills the RGB buffer from the working mosaic, read as GRBG, at the binning factor; bands
    // of rows are shared between the operation's threads.
    void debayer_GRBG();
    // The output rows of cell rows first to last - 1 (two output rows per cell row at full
    // resolution, one per binned row).
    void debayerRows(int first, int last);
    // At full resolution (binning 1), the RGB buffer filled with the picture already turned a
    // quarter clockwise (sizes swapped), as debayer_GRBG and a turn would; false when the
    // buffer cannot be allocated.
    bool debayerTurnedClockwise();
    // Full-resolution pixels of cell rows first to last - 1 and of the even columns firstX to
    // lastX - 1 and their neighbours: pixel (x, y) at out + (y - 2 first) rowBytes + (x - firstX) 3.
    void debayerCells(int first, int last, int firstX, int lastX, unsigned char* out, int64_t rowBytes) const;
    // Interpolation at one site of a cell, named after the site's own colour; x, y locate the site.
    void debayer_Grbg(int* rgb, const unsigned char* site, int x, int y) const;
    void debayer_gRbg(int* rgb, const unsigned char* site, int x, int y) const;
    void debayer_grBg(int* rgb, const unsigned char* site, int x, int y) const;
    void debayer_grbG(int* rgb, const unsigned char* site, int x, int y) const;

    const unsigned char* input;  // not owned
    int inputSize;
    int mosaicWidth, mosaicHeight;
    int outputWidth, outputHeight;
    QLSImageProcessor* processor;  // not owned
    __QLSImageProcessOptions options;
    DevelopmentWorkspace& workspace;
    unsigned char* rawData = nullptr;  // the working mosaic, in the workspace
    unsigned char* rgbData = nullptr;  // the RGB image, in the workspace
    int outputPixels;
    int binning;
    bool contrastOn;
    bool gainsOn = false, levelsOn = false, gammaOn = false;
    int gains[3] = {4096, 4096, 4096};
    int levels[3] = {0, 0, 0};
    double gammas[3] = {1.0, 1.0, 1.0};
    uint8_t gammaTables[3][256];
    static constexpr int kByteValues = 256;
    static constexpr int kSumsOfTwoBytes = 511;
    uint8_t channelTables[3][kByteValues];
    // contrastValue by max + min (0 ... 510) and value; empty while contrast is off.
    std::vector<uint8_t> contrastTable;
};

// Inline: it runs once per pixel.
inline void ImageProcessHelper::contrastPixel(unsigned char* out, const int* rgb) const
{
    // Demosaiced values are means of bytes, so every one has its place in the tables.
    const int r = channelTables[0][rgb[0]], g = channelTables[1][rgb[1]], b = channelTables[2][rgb[2]];
    if (contrastTable.empty()) {
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        return;
    }
    const uint8_t* stretch = contrastTable.data() + size_t(std::max({r, g, b}) + std::min({r, g, b})) * kByteValues;
    out[0] = stretch[r];
    out[1] = stretch[g];
    out[2] = stretch[b];
}
