// QLSString number parsing: strict, lenient (with an error position) and hexadecimal.
#include "core/qls_string.h"

#include "core/str_parse.h"
#include "core/url_text.h"

#include <climits>
#include <cmath>

namespace qlsCore {

namespace {

// Parses as far as the C runtime parser goes; nothing parsed gives the default and leaves
// *error alone.
template <typename T, typename Parse>
T parseLenient(const QLSString& string, int* error, T defaultValue, Parse parse)
{
    if (string.IsEmpty())
        return defaultValue;
    // The text is handed to parse whole, so leading characters the parser skips do not count as
    // errors.
    const char* text = string.getCString();
    char* end = nullptr;
    const T value = parse(text, &end);
    if (end == text)
        return defaultValue;
    // *error gets the offset of the first unparsed character, or -1 when all of it was used.
    // "12ab" returns 12 with *error 2.
    if (error)
        *error = *end != '\0' ? static_cast<int>(end - text) : -1;
    return value;
}

// A 32-bit long saturates, as the parser this lenient form was written against does.
int strtolSaturated(const char* text, char** end)
{
    const long long value = strtollClassic(text, end);
    // Out-of-range values clamp, so "3000000000" gives INT_MAX rather than an error.
    return value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : static_cast<int>(value));
}

int toIntRange(long long value, int defaultValue)
{
    // Results outside int fall back to the default rather than wrapping.
    return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : defaultValue;
}

} // namespace

int QLSString::ToInt() const
{
    // With no default given, INT_MIN is the failure value, so a failure looks the same as a parsed
    // INT_MIN.
    return strToIntDef(getCString(), INT_MIN);
}

int QLSString::ToInt(int defaultValue) const
{
    return strToIntDef(getCString(), defaultValue);
}

long long QLSString::ToInt64() const
{
    return strToInt64Def(getCString(), LLONG_MIN);
}

long long QLSString::ToInt64(long long defaultValue) const
{
    return strToInt64Def(getCString(), defaultValue);
}

double QLSString::ToFloat() const
{
    return strToFloat(getCString());
}

double QLSString::ToFloat(double defaultValue) const
{
    return strToFloatDef(getCString(), defaultValue);
}

int QLSString::ToInt(int* error) const
{
    return ToInt(error, INT_MIN);
}

int QLSString::ToInt(int* error, int defaultValue) const
{
    return parseLenient(*this, error, defaultValue, strtolSaturated);
}

long long QLSString::ToInt64(int* error) const
{
    return ToInt64(error, LLONG_MIN);
}

long long QLSString::ToInt64(int* error, long long defaultValue) const
{
    return parseLenient(*this, error, defaultValue, strtollClassic);
}

double QLSString::ToFloat(int* error) const
{
    // The NaN default keeps a failed parse apart from any number.
    return ToFloat(error, std::nan(""));
}

double QLSString::ToFloat(int* error, double defaultValue) const
{
    return parseLenient(*this, error, defaultValue, strtodClassic);
}

int QLSString::ToHex() const
{
    return ToHex(nullptr, INT_MIN);
}

int QLSString::ToHex(int defaultValue) const
{
    return ToHex(nullptr, defaultValue);
}

long long QLSString::ToHex64() const
{
    return ToHex64(nullptr, LLONG_MIN);
}

long long QLSString::ToHex64(long long defaultValue) const
{
    return ToHex64(nullptr, defaultValue);
}

int QLSString::ToHex(int* error) const
{
    return ToHex(error, INT_MIN);
}

int QLSString::ToHex(int* error, int defaultValue) const
{
    // The 64-bit result is range-checked afterwards. "80000000" parses to 2147483648, so it gives
    // the default.
    return toIntRange(ToHex64(error, defaultValue), defaultValue);
}

long long QLSString::ToHex64(int* error) const
{
    return ToHex64(error, LLONG_MIN);
}

long long QLSString::ToHex64(int* error, long long defaultValue) const
{
    // Empty text returns the default and leaves *error as it was.
    if (IsEmpty())
        return defaultValue;
    // -1 stays in place only when every character turned out to be a hex digit.
    if (error)
        *error = -1;
    const char* text = getCString();
    // Unsigned so that too many digits wrap instead of overflowing.
    unsigned long long value = 0;
    for (int i = 0; text[i]; ++i) {
        const int digit = hexValueOf(text[i]);
        // With an error pointer, a non-hex character ends the scan and the value so far is kept.
        // Without one, the whole parse returns the default. "1Fz" gives 31 with *error 2, or the
        // default when error is null.
        if (digit < 0) {
            if (!error)
                return defaultValue;
            *error = i;
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<long long>(value);
}

} // namespace qlsCore
