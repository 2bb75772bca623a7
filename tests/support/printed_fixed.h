// What glibc's printf writes for "%.*f": the reference the outputs are compared with. The Windows C
// runtime drops the sign of a NaN ("nan" for "-nan"); the outputs are the same bytes on both
// systems, so the reference spells NaN as glibc does.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace testing_support {

inline std::string printedFixed(double value, int decimals)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    char text[512]; // "%.40f" of the largest double fits
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::string(text, size_t(length));
}

} // namespace testing_support
