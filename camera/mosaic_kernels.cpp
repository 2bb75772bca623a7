// Mosaic kernels: one loop per kind of operation, with the 2 × 2 pattern naming each site's colour.
#include "camera/mosaic_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

enum Channel { R = 0, G = 1, B = 2 };

// Colours of the sites (0, 0), (1, 0), (0, 1), (1, 1) of a 2 × 2 cell.
using Pattern = std::array<Channel, 4>;
constexpr Pattern kGRBG = {G, R, B, G};
constexpr Pattern kGBRG = {G, B, R, G};
constexpr Pattern kBGGR = {B, G, G, R};
constexpr Pattern kRGGB = {R, G, G, B};

int siteOf(int x, int y) { return (x & 1) | ((y & 1) << 1); }

template <typename SampleMap>
void forEachSample(const unsigned char* in, int width, int height, unsigned char* out, SampleMap map)
{
    for (int y = 0; y < height; ++y) {
        const int64_t row = int64_t{y} * width;
        for (int x = 0; x < width; ++x)
            out[row + x] = map(in[row + x], siteOf(x, y));
    }
}

void gammaKernel(const Pattern& pattern, const unsigned char* in, int width, int height, unsigned char* out,
                 const double (&exponents)[3])
{
    uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c)
        makeGammaTable(exponents[c], tables[c]);
    forEachSample(in, width, height, out,
                  [&](unsigned char sample, int site) { return tables[pattern[site]][sample]; });
}

void levelKernel(const Pattern& pattern, const unsigned char* in, int width, int height, unsigned char* out,
                 const int (&levels)[3])
{
    int64_t factors[3];
    for (int c = 0; c < 3; ++c)
        factors[c] = 1024 + int64_t{levels[c]};
    forEachSample(in, width, height, out, [&](unsigned char sample, int site) {
        const int64_t product = sample * factors[pattern[site]];
        return static_cast<unsigned char>(product < 0 || product > 262143 ? 255 : product >> 10);
    });
}

} // namespace

double safeDiv(double a, double b, double fallback) { return std::fabs(b) < 0.001 ? fallback : a / b; }

void makeGammaTable(double exponent, uint8_t table[256])
{
    for (int i = 0; i < 256; ++i) {
        const double value = std::floor(std::pow(i / 255.0, exponent) * 255.0);
        // A NaN exponent must not reach the conversion.
        table[i] = static_cast<uint8_t>(value >= 0.0 ? std::min(255.0, value) : 0.0);
    }
}

void wb_grbg_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB)
{
    gammaKernel(kGRBG, in, width, height, out, {gR, gG, gB});
}

void wb_gbrg_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB)
{
    gammaKernel(kGBRG, in, width, height, out, {gR, gG, gB});
}

void wb_bggr_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB)
{
    gammaKernel(kBGGR, in, width, height, out, {gR, gG, gB});
}

void wb_rggb_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB)
{
    gammaKernel(kRGGB, in, width, height, out, {gR, gG, gB});
}

void wb_grbg(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB)
{
    levelKernel(kGRBG, in, width, height, out, {levelR, levelG, levelB});
}

void wb_gbrg(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB)
{
    levelKernel(kGBRG, in, width, height, out, {levelR, levelG, levelB});
}

void wb_bggr(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB)
{
    levelKernel(kBGGR, in, width, height, out, {levelR, levelG, levelB});
}

void wb_rggb(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB)
{
    levelKernel(kRGGB, in, width, height, out, {levelR, levelG, levelB});
}

void wb_gammacorrect(const unsigned char* in, int width, int height, unsigned char* out, double gamma)
{
    uint8_t table[256];
    makeGammaTable(gamma, table);
    forEachSample(in, width, height, out, [&](unsigned char sample, int) { return table[sample]; });
}

void equalizeLevels(const unsigned char* in, int width, int height, unsigned char* out, int permille)
{
    int64_t histograms[4][256] = {};
    forEachSample(in, width, height, out, [&](unsigned char sample, int site) {
        ++histograms[site][sample];
        return sample;
    });
    int low[4], high[4];
    for (int site = 0; site < 4; ++site) {
        const int64_t* counts = histograms[site];
        const int64_t threshold = *std::max_element(counts, counts + 256) * permille / 1000;
        low[site] = 0;
        high[site] = 255;
        while (low[site] < 255 && counts[low[site]] <= threshold)
            ++low[site];
        while (high[site] > 0 && counts[high[site]] <= threshold)
            --high[site];
    }
    forEachSample(out, width, height, out, [&](unsigned char sample, int site) {
        const int spread = high[site] - low[site];
        if (spread <= 0)
            return sample;
        const int stretched = (sample - low[site]) * 255 / spread;
        return static_cast<unsigned char>(std::clamp(stretched, 0, 255));
    });
}
