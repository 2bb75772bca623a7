// Working state of one development of a camera raw image: the working mosaic, the RGB buffer,
// the colour corrections in force, and the steps that turn one into the other.
#pragma once

#include "camera/image_process_options.h"
#include "camera/image_processor.h"

#include <cstdint>
#include <memory>

class ImageProcessHelper {
public:
    // Copies the options; no buffer is allocated yet. Corrections start neutral. The sizes must
    // be those imageProcess accepts.
    ImageProcessHelper(const void* mosaic, int size, int width, int height, QLSImageProcessor* processor,
                       const __QLSImageProcessOptions& options);
    virtual ~ImageProcessHelper() = default;
    ImageProcessHelper(const ImageProcessHelper&) = delete;
    ImageProcessHelper& operator=(const ImageProcessHelper&) = delete;

    // The three tables from the gamma exponents.
    void calculateGammaTables();
    // The working mosaic: the input, or with orientation code 4 the input turned a quarter
    // counter-clockwise (sizes swapped, code cleared). False when it cannot be allocated.
    bool createRawData();
    // The zero-filled RGB buffer of the output size; false when it cannot be allocated.
    bool createRgbData();
    void deleteRawData();
    void deleteRgbData();

    // Gains (4096 = 1.0, order R, G, B) that bring the sampled channel means to the largest one.
    void auto_gbrg(const unsigned char* mosaic, int* gains);
    // One channel value through gain, level and gamma table, as a byte.
    int wbApply(int value, int channel);
    // The finished pixel: wbApply on each channel, then the contrast stretch around its lightness.
    void contrastPixel(unsigned char* out, const int* rgb);

    // Fills the RGB buffer from the working mosaic, read as GRBG, at the binning factor.
    void debayer_GRBG();
    // Interpolation at one site of a cell, named after the site's own colour; x, y locate the site.
    void debayer_Grbg(int* rgb, const unsigned char* site, int x, int y);
    void debayer_gRbg(int* rgb, const unsigned char* site, int x, int y);
    void debayer_grBg(int* rgb, const unsigned char* site, int x, int y);
    void debayer_grbG(int* rgb, const unsigned char* site, int x, int y);

    const unsigned char* input;  // not owned
    int inputSize;
    int mosaicWidth, mosaicHeight;
    int outputWidth, outputHeight;
    QLSImageProcessor* processor;  // not owned
    __QLSImageProcessOptions options;
    std::unique_ptr<unsigned char[]> rawData;
    std::unique_ptr<unsigned char[]> rgbData;
    int outputPixels;
    int binning;
    bool contrastOn;
    bool gainsOn = false, levelsOn = false, gammaOn = false;
    int gains[3] = {4096, 4096, 4096};
    int levels[3] = {0, 0, 0};
    double gammas[3] = {1.0, 1.0, 1.0};
    uint8_t gammaTables[3][256];
};
