// Strict base-10 number parsing on the C runtime's parsers, read in the "C" locale.
#include "core/str_parse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qlsCore {

namespace {

bool parseWholeInt64(const char* text, long long& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = strtollClassic(text, &end);
    return end != text && *end == '\0' && errno != ERANGE;
}

bool parseWholeUInt64(const char* text, unsigned long long& value)
{
    if (!text)
        return false;
    // strtoull negates a value with a minus sign instead of refusing it.
    if (text[std::strspn(text, " \t\n\v\f\r")] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = strtoullClassic(text, &end);
    return end != text && *end == '\0' && errno != ERANGE;
}

bool parseWholeDouble(const char* text, double& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    value = strtodClassic(text, &end);
    return end != text && *end == '\0';
}

bool parseWholeIntRange(const char* text, long long low, long long high, long long& value)
{
    return parseWholeInt64(text, value) && value >= low && value <= high;
}

// One parser for the three list forms: a field that does not parse, or whose value the
// element type cannot hold, takes the default.
template <typename T, typename Fits>
int parseList(const char* text, T* values, int count, T defaultValue, Fits fits)
{
    if (!text || !*text || !values || count < 1)
        return 0;
    int stored = 0;
    const char* position = text;
    while (stored < count) {
        char* end = nullptr;
        errno = 0;
        const long long parsed = strtollClassic(position, &end);
        const bool usable = end != position && errno != ERANGE && fits(parsed);
        const T value = usable ? static_cast<T>(parsed) : defaultValue;
        if (*end == ',') {
            values[stored++] = value;
            position = end + 1;
            continue;
        }
        if (*end == '\0')
            values[stored++] = value;
        break;
    }
    for (int i = stored; i < count; ++i)
        values[i] = defaultValue;
    return stored;
}

} // namespace

int strToInt(const char* text)
{
    return strToIntDef(text, 0);
}

int strToIntDef(const char* text, int defaultValue)
{
    long long value = 0;
    return parseWholeIntRange(text, INT_MIN, INT_MAX, value) ? static_cast<int>(value) : defaultValue;
}

long long strToInt64(const char* text)
{
    return strToInt64Def(text, 0);
}

unsigned long long strToUInt64(const char* text)
{
    return strToUInt64Def(text, 0);
}

long long strToInt64Def(const char* text, long long defaultValue)
{
    long long value = 0;
    return parseWholeInt64(text, value) ? value : defaultValue;
}

unsigned long long strToUInt64Def(const char* text, unsigned long long defaultValue)
{
    unsigned long long value = 0;
    return parseWholeUInt64(text, value) ? value : defaultValue;
}

unsigned strToUInt(const char* text)
{
    return strToUIntDef(text, 0);
}

unsigned strToUIntDef(const char* text, unsigned defaultValue)
{
    long long value = 0;
    return parseWholeIntRange(text, 0, UINT_MAX, value) ? static_cast<unsigned>(value) : defaultValue;
}

double strToFloat(const char* text)
{
    return strToFloatDef(text, std::nan(""));
}

double strToFloatDef(const char* text, double defaultValue)
{
    double value = 0;
    return parseWholeDouble(text, value) ? value : defaultValue;
}

int strToIntArrayDef(const char* text, int* values, int count, int defaultValue)
{
    return parseList(text, values, count, defaultValue,
                     [](long long v) { return v >= INT_MIN && v <= INT_MAX; });
}

int strToUIntArrayDef(const char* text, unsigned* values, int count, unsigned defaultValue)
{
    return parseList(text, values, count, defaultValue, [](long long v) { return v >= 0 && v <= UINT_MAX; });
}

int strToInt64ArrayDef(const char* text, long long* values, int count, long long defaultValue)
{
    return parseList(text, values, count, defaultValue, [](long long) { return true; });
}

} // namespace qlsCore
