// QLSString printf formatting in the "C" locale, byte sizes and positional placeholders.
#include "core/qls_string.h"

#include "core/str_parse.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qlsCore {

namespace {

// One byte more than the longest formatted text leaves room for the terminator.
constexpr int kFormatBufferSize = QLSString::kMaxFormatted + 1;
// Digits stop being added once the number passes this, so a long digit run cannot overflow, and
// such placeholders are never chosen.
constexpr int kLargestPlaceholder = 99999999;

// vsnprintf with the "C" locale for this thread, so "%f" always writes a decimal point.
void formatClassic(char (&buffer)[kFormatBufferSize], const char* format, va_list args)
{
    // Terminated before and after the call, so the buffer is a valid string even when nothing is
    // written or the text is cut. A null format prints as empty.
    buffer[0] = '\0';
    platform::vsnprintfClassic(buffer, sizeof buffer, format ? format : "", args);
    buffer[kFormatBufferSize - 1] = '\0';
}

// Digits are prepended, least significant first. The do-while gives "0" for zero. For example, 255
// in base 16 gives "FF". Callers keep base in 2..36.
std::string digitsOf(unsigned long long value, int base)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % base]);
        value /= base;
    } while (value != 0);
    return digits;
}

// Nothing is ever truncated: text already at or beyond width comes back as it was.
std::string padLeft(std::string text, int width, char fill)
{
    const int missing = width - static_cast<int>(text.size());
    if (missing > 0)
        text.insert(0, static_cast<size_t>(missing), fill);
    return text;
}

// Counts the digits of a non-negative value, and 0 counts as one digit.
int decimalDigitCount(long long value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Start of the chosen placeholder and its number; -1 when none is taken.
int findPlaceholder(const char* text, int number, long long& chosenNumber)
{
    // With number >= 1 this returns the first %N whose number equals it. Otherwise it picks the
    // smallest number present, the earliest one on ties. In "%2 %1 %1" a number of 0 picks the
    // "%1" at position 3.
    int chosenAt = -1;
    for (int i = 0; text[i]; ++i) {
        if (text[i] != '%' || !isDigit(text[i + 1]))
            continue;
        int end = i + 1;
        long long value = 0;
        for (; isDigit(text[end]); ++end)
            if (value <= kLargestPlaceholder)
                value = value * 10 + (text[end] - '0');
        if (value <= kLargestPlaceholder) {
            if (number >= 1 && value == number) {
                chosenNumber = value;
                return i;
            }
            if (number < 1 && (chosenAt < 0 || value < chosenNumber)) {
                chosenAt = i;
                chosenNumber = value;
            }
        }
        // Skips the digits just read, so their run is not scanned again.
        i = end - 1;
    }
    return chosenAt;
}

} // namespace

QLSString& QLSString::vsprintf(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    formatClassic(buffer, format, args);
    return SetString(buffer);
}

QLSString& QLSString::vsprintf(const QLSString& format, va_list args)
{
    return vsprintf(format.getCString(), args);
}

QLSString& QLSString::sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsprintf(format, args);
    va_end(args);
    return *this;
}

QLSString QLSString::Format(const char* format, ...)
{
    QLSString result;
    va_list args;
    va_start(args, format);
    result.vsprintf(format, args);
    va_end(args);
    return result;
}

QLSString QLSString::FormatByteSize(long long size, bool whole)
{
    // A value stays in the smaller unit until it passes that unit's threshold, and ldexp then
    // divides by a power of two. 1537 bytes gives "1.5 KB", or "2 KB" when whole, because ceil
    // rounds up. 1536 stays "1536.0 B". Negative sizes stay in B.
    double value = static_cast<double>(size);
    const char* unit = "B";
    if (value > 1649267441664.0) {
        unit = "TB";
        value = std::ldexp(value, -40);
    } else if (value > 1610612736.0) {
        unit = "GB";
        value = std::ldexp(value, -30);
    } else if (value > 1572864.0) {
        unit = "MB";
        value = std::ldexp(value, -20);
    } else if (value > 1536.0) {
        unit = "KB";
        value = std::ldexp(value, -10);
    }
    if (whole)
        return Format("%lli %s", static_cast<long long>(std::ceil(value)), unit);
    return Format("%0.1f %s", value, unit);
}

QLSString FormatByteSize(long long size, bool whole)
{
    return QLSString::FormatByteSize(size, whole);
}

QLSString QLSString::argi(int number, const QLSString& text, int width, char fill) const
{
    const char* own = getCString();
    long long chosenNumber = 0;
    const int at = findPlaceholder(own, number, chosenNumber);
    // When the smallest number found is %0, nothing is replaced, even if other placeholders exist.
    // A text with no match also comes back unchanged.
    if (at < 0 || chosenNumber == 0)
        return *this;
    // The placeholder covers as many digits as its number has, so "%01" leaves the "1".
    const int restAt = at + 1 + decimalDigitCount(chosenNumber);
    // Only the first occurrence is replaced; later copies of the same placeholder stay for another
    // call.
    std::string result(own, static_cast<size_t>(at));
    result += padLeft(text.getCString(), width, fill);
    result += own + restAt;
    QLSString replaced;
    replaced.SetBuffer(result.data(), static_cast<int>(result.size()));
    return replaced;
}

QLSString QLSString::argi(int number, unsigned long long value, int width, int base, char fill) const
{
    // Bases outside 2..36 return the literal text "*ERR*" in place of the string.
    if (base < 2 || base > 36)
        return QLSString("*ERR*");
    // Padding is done here, so the inner call passes width 0.
    return argi(number, QLSString(padLeft(digitsOf(value, base), width, fill).c_str()), 0, ' ');
}

QLSString QLSString::argi(int number, unsigned int value, int width, int base, char fill) const
{
    return argi(number, static_cast<unsigned long long>(value), width, base, fill);
}

QLSString QLSString::argi(int number, unsigned short value, int width, int base, char fill) const
{
    return argi(number, static_cast<unsigned long long>(value), width, base, fill);
}

QLSString QLSString::argi(int number, long long value, int width, int base, char fill) const
{
    // Other bases print the 64-bit unsigned pattern, so -1 in base 16 gives sixteen F's.
    if (base != 10)
        return argi(number, static_cast<unsigned long long>(value), width, base, fill);
    const bool negative = value < 0;
    // Negating in unsigned arithmetic gives the magnitude even for LLONG_MIN, where signed
    // negation would overflow.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const std::string digits = digitsOf(magnitude, 10);
    // Zeros go between the sign and the digits, any other fill before the sign.
    const std::string text = fill == '0' ? (negative ? "-" : "") + padLeft(digits, width, '0')
                                         : padLeft((negative ? "-" : "") + digits, width, fill);
    // With a '0' fill, width counts only the digits: -42 at width 5 gives "-00042". With a ' '
    // fill the sign is counted: "  -42".
    return argi(number, QLSString(text.c_str()), 0, ' ');
}

QLSString QLSString::argi(int number, int value, int width, int base, char fill) const
{
    // Other bases read the int as unsigned int, so the printed pattern has the int's width, not 64
    // bits.
    if (base != 10)
        return argi(number, static_cast<unsigned int>(value), width, base, fill);
    return argi(number, static_cast<long long>(value), width, base, fill);
}

QLSString QLSString::argi(int number, short value, int width, int base, char fill) const
{
    if (base != 10)
        return argi(number, static_cast<unsigned short>(value), width, base, fill);
    return argi(number, static_cast<long long>(value), width, base, fill);
}

QLSString QLSString::argi(int number, double value, int width, char format, int precision, char fill) const
{
    // Any other conversion would read the double as something else.
    if (format == '\0' || !std::strchr("eEfFgGaA", format))
        return QLSString("*ERR*");
    // Builds, for example, "%.3f" for precision 3, or "%g" when precision is negative.
    char conversion[32];
    if (precision >= 0)
        std::snprintf(conversion, sizeof conversion, "%%.%d%c", precision, format);
    else
        std::snprintf(conversion, sizeof conversion, "%%%c", format);
    // Format prints in the "C" locale, so the decimal point never changes with the thread's
    // locale.
    const QLSString printed = Format(conversion, value);
    return argi(number, QLSString(padLeft(printed.getCString(), width, fill).c_str()), 0, ' ');
}

QLSString QLSString::argi(int number, float value, int width, char format, int precision, char fill) const
{
    return argi(number, static_cast<double>(value), width, format, precision, fill);
}

} // namespace qlsCore
