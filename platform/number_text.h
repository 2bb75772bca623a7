// Numbers as text, byte for byte as the C library prints them in the "C" locale ("%.*f",
// "%lld") whatever the process locale, and several times faster than printf. Inline, as point
// lists format several numbers a line: a caller's constant decimals fold into the digit loops.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

namespace number_text_detail {

inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

inline constexpr uint64_t kPowersOfTen[] = {
    1ull,           10ull,           100ull,           1000ull,           10000ull,
    100000ull,      1000000ull,      10000000ull,      100000000ull,      1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull,
    10000000000000000000ull};

// Decimals up to this many take the fast path: 10^17 is still exact as a double.
inline constexpr int kMaxFastDecimals = 17;

// The value as std::to_chars gives it, for what the fast path leaves (ties, huge values).
char* exactFixed(char* out, char* end, double value, int decimals);

inline int decimalDigitCount(uint64_t value)
{
    // bit_width × log10(2) is the count or one less; one comparison settles it.
    const int guess = (std::bit_width(value | 1) * 1233) >> 12;
    return guess + ((value | 1) >= kPowersOfTen[guess]);
}

// The four digits of value (below 10000) in text order, as the bytes of a word in memory.
inline uint32_t fourDigitWord(uint32_t value)
{
    static_assert(std::endian::native == std::endian::little, "digit words are laid out little-endian");
    uint16_t high, low;
    std::memcpy(&high, kDigitPairs + 2 * (value / 100), 2);
    std::memcpy(&low, kDigitPairs + 2 * (value % 100), 2);
    return uint32_t(high) | uint32_t(low) << 16;
}

// Writes the count lowest decimal digits of value, leading zeros included, so they end at end:
// four at a time, whose two halves are looked up independently, then pairs.
inline void writeDigitsBefore(char* end, uint64_t value, int count)
{
    for (; count >= 4; count -= 4) {
        end -= 4;
        const uint32_t digits = fourDigitWord(uint32_t(value % 10000));
        std::memcpy(end, &digits, 4);
        value /= 10000;
    }
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count == 1)
        end[-1] = char('0' + value % 10);
}

// Branches only on what stays the same from one value to the next in a point list (the
// decimals, whole parts of four digits or fewer), so varying signs and digit counts cost nothing.
inline char* writeFixed(char* out, char* end, bool negative, uint64_t integer, uint64_t fraction, int decimals)
{
    const int integerDigits = decimalDigitCount(integer);
    if (end - out < negative + integerDigits + (decimals > 0 ? decimals + 1 : 0))
        return nullptr;
    // Kept only for a negative value; otherwise the first digit overwrites it.
    *out = '-';
    out += negative;
    if (integer < 10000 && decimals >= 2) {
        // One store of four digit places; the point and at least two decimals overwrite
        // whatever lies past the whole part's digits.
        const uint32_t digits = fourDigitWord(uint32_t(integer)) >> (8 * (4 - integerDigits));
        std::memcpy(out, &digits, 4);
    } else {
        writeDigitsBefore(out + integerDigits, integer, integerDigits);
    }
    out += integerDigits;
    if (decimals > 0) {
        *out++ = '.';
        out += decimals;
        writeDigitsBefore(out, fraction, decimals);
    }
    return out;
}

} // namespace number_text_detail

// Writes value as snprintf("%.*f", decimals, value) does, without a terminating zero, into
// [out, end). The end of the text; null when it does not fit or decimals is negative.
inline char* formatFixed(char* out, char* end, double value, int decimals)
{
    using namespace number_text_detail;
    if (decimals < 0)
        return nullptr;
    const double magnitude = std::fabs(value);
    // Also false for infinities and NaN. From 2^53 on a double has no fraction; below it the
    // conversions to and from signed integers are single instructions.
    if (!(magnitude < 0x1p53) || decimals > kMaxFastDecimals)
        return exactFixed(out, end, value, decimals);

    // Both steps are exact: the integer part of a double is a double, and so is the rest.
    const auto whole = static_cast<int64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(whole);
    // The product is correctly rounded, and rounding is monotonic and leaves doubles as they
    // are: when the product is below (above) a double, so is the exact fraction × 10^decimals.
    // Under 2^52 every n + 0.5 is a double, so unless the product lands on one, the exact value
    // lies on the same side of each half as the product and rounds to the same whole number.
    // The exact conversion takes the rest: ties, products rounded onto a half, and products of
    // 2^52 or more (only possible above 15 decimals).
    const double scaled = fraction * static_cast<double>(kPowersOfTen[decimals]);
    if (!(scaled < 0x1p52))
        return exactFixed(out, end, value, decimals);
    const auto scaledUnits = static_cast<int64_t>(scaled);
    const double aboveUnits = scaled - static_cast<double>(scaledUnits);
    if (aboveUnits == 0.5)
        return exactFixed(out, end, value, decimals);
    auto integer = static_cast<uint64_t>(whole);
    uint64_t units = static_cast<uint64_t>(scaledUnits) + (aboveUnits > 0.5);
    // 9.9999995 with six decimals is 10.000000.
    if (units == kPowersOfTen[decimals]) {
        units = 0;
        ++integer;
    }
    return writeFixed(out, end, std::signbit(value), integer, units, decimals);
}

// Writes value as snprintf("%lld", value) does, without a terminating zero, into [out, end).
// The end of the text; null when it does not fit.
inline char* formatInteger(char* out, char* end, long long value)
{
    using namespace number_text_detail;
    const bool negative = value < 0;
    // Negated as unsigned so that the most negative value keeps its magnitude.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const int digits = decimalDigitCount(magnitude);
    if (end - out < negative + digits)
        return nullptr;
    if (negative)
        *out++ = '-';
    writeDigitsBefore(out + digits, magnitude, digits);
    return out + digits;
}

} // namespace platform
