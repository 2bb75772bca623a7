// Number text of the override files: written with to_chars so no locale can change it, read
// with a C-locale scan that accepts a decimal comma.
#include "app/driver/utility.h"

#include "core/str_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Utility {

namespace {

// Enough for any double in fixed notation with the decimals allowed below.
constexpr int maxDecimals = 20;
// Six decimals in scientific notation, as %le prints by default.
constexpr int scientificDecimals = 6;

std::string formatDouble(double value, std::chars_format format, int decimals)
{
    char buffer[400];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format, decimals);
    // A number that did not fit gives an empty string rather than a cut one.
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

} // namespace

bool scanDouble(std::string text, double& value)
{
    // text is taken by value, so the caller's string keeps its commas; "1,5" is scanned as 1.5,
    // and anything after the number is ignored.
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    const double scanned = qlsCore::strtodClassic(text.c_str(), &end);
    // No characters consumed means no number, and value then stays as the caller set it.
    if (end == text.c_str())
        return false;
    value = scanned;
    return true;
}

int utIniReadInteger(const platform::IniFile& ini, const std::string& section, const std::string& key, int def)
{
    const std::string text = ini.ReadString(section, key, std::string());
    if (text.empty())
        return def;
    return qlsCore::strToIntDef(text.c_str(), def);
}

bool utIniWriteInteger(platform::IniFile& ini, const std::string& section, const std::string& key, int value)
{
    return ini.WriteString(section, key, std::to_string(value));
}

double utIniReadDouble(const platform::IniFile& ini, const std::string& section, const std::string& key, double def)
{
    const std::string text = ini.ReadString(section, key, std::string());
    double value = def;
    // value keeps def when the scan fails; a scanned NaN is returned, unlike in utStr2Double.
    if (text.empty() || !scanDouble(text, value))
        return def;
    return value;
}

bool utIniWriteDouble(platform::IniFile& ini, const std::string& section, const std::string& key, double value)
{
    // -99 always picks the scientific form; a non-finite value writes an empty string, which reads
    // back as def.
    return ini.WriteString(section, key, utDouble2Str(-99, value));
}

std::string utDouble2Str(int digits, double value)
{
    if (!std::isfinite(value))
        return std::string();
    // With digits 3, 0.0005 falls below 0.001 and gives 5.000000e-04, while 12.5 gives 12.500;
    // zero always takes the scientific form.
    if (digits == -99 || std::pow(10.0, -digits) > std::fabs(value))
        return formatDouble(value, std::chars_format::scientific, scientificDecimals);
    // Negative digits give no decimals, and more than 20 are cut to 20.
    return formatDouble(value, std::chars_format::fixed, std::clamp(digits, 0, maxDecimals));
}

double utStr2Double(const char* text, double def)
{
    double value = def;
    if (text == nullptr || *text == '\0' || !scanDouble(text, value) || !std::isfinite(value))
        return def;
    return value;
}

} // namespace Utility
