// The shortest text that is recorded as the same whole units.
#include "platform/recorded_value_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

constexpr int kMaxSignificantDigits = std::numeric_limits<double>::max_digits10;

bool cutsTo(double number, double unitsPerValue, double units)
{
    return std::trunc(number * unitsPerValue) == units;
}

} // namespace

std::string recordedValueText(double value, double unitsPerValue)
{
    char text[64];
    const double units = std::round(value * unitsPerValue);
    // Units beyond a double's whole numbers were not recorded that way; the value prints as is.
    const bool recordedInUnits = std::isfinite(units) && std::fabs(units) < 0x1p53 && unitsPerValue > 0;
    for (int digits = 1; recordedInUnits && digits <= kMaxSignificantDigits; ++digits) {
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
        double number = 0;
        // "4e+02" would read back too, but a coordinates file wants plain decimals.
        if (written.ec == std::errc() && std::string_view(text, written.ptr).find('e') == std::string_view::npos &&
            std::from_chars(text, written.ptr, number).ec == std::errc() && cutsTo(number, unitsPerValue, units))
            return std::string(text, written.ptr);
    }
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

} // namespace platform
