// The lαβ colour space in which colourisation matches pictures to a reference picture: 8-bit
// RGB to lαβ (kept as 32-bit floats) and back.
#pragma once

#include <cstdint>

struct TLabColour {
    float l, alpha, beta;
};

struct TRgbBytes {
    uint8_t red, green, blue;
};

// Through the LMS cone responses in logarithms; channels are taken as (value + 1) / 256.
TLabColour labFromRgb(uint8_t red, uint8_t green, uint8_t blue);
// The reverse; each channel truncated to an integer and limited to 0 ... 255.
TRgbBytes labToRgb(double l, double alpha, double beta);
