// Per-sample operations on 8-bit Bayer mosaics, named after the mosaic's 2 × 2 pattern, and
// the gamma tables they use. The development uses only wb_grbg_gamma. In every kernel in and
// out may be the same buffer of width × height samples.
#pragma once

#include <cstdint>

// fallback when |b| < 0.001, else a / b.
double safeDiv(double a, double b, double fallback);

// table[i] = min(255, floor((i / 255)^exponent × 255)).
void makeGammaTable(double exponent, uint8_t table[256]);

// Each sample through the gamma table of its filter colour.
void wb_grbg_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB);
void wb_gbrg_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB);
void wb_bggr_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB);
void wb_rggb_gamma(const unsigned char* in, int width, int height, unsigned char* out, double gR, double gG, double gB);

// Each sample × (1024 + level of its colour) >> 10; a product above 262143 or below 0 gives 255.
void wb_grbg(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB);
void wb_gbrg(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB);
void wb_bggr(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB);
void wb_rggb(const unsigned char* in, int width, int height, unsigned char* out, int levelR, int levelG, int levelB);

// Every sample through one gamma table.
void wb_gammacorrect(const unsigned char* in, int width, int height, unsigned char* out, double gamma);

// Stretches each site of the 2 × 2 cell linearly between the lowest and highest levels whose
// count exceeds permille / 1000 of that site's largest count; a site with no spread is copied.
void equalizeLevels(const unsigned char* in, int width, int height, unsigned char* out, int permille);
