// The lαβ colour space in which colourisation matches pictures to a reference picture: 8-bit
// RGB to lαβ (kept as 32-bit floats) and back.
#pragma once

#include <cstdint>
#include <vector>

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

// labFromRgb remembered for the colours met last: pictures repeat their colours from sample to
// sample, and each conversion costs three logarithms. The values are labFromRgb's, bit for bit.
// One per thread.
class TLabMemo {
public:
    // May throw std::bad_alloc.
    TLabMemo();
    TLabColour operator()(uint8_t red, uint8_t green, uint8_t blue)
    {
        const uint32_t colour = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
        TEntry& entry = entries_[(colour * 2654435761u) >> (32 - kSlotBits)];
        if (entry.colour != colour)
            entry = {colour, labFromRgb(red, green, blue)};
        return entry.lab;
    }

private:
    static constexpr unsigned kSlotBits = 14;
    static constexpr uint32_t kEmpty = UINT32_MAX;  // no 24-bit colour

    struct TEntry {
        uint32_t colour;
        TLabColour lab;
    };
    std::vector<TEntry> entries_;
};
