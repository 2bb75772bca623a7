// Tests of number text: every kind of double, at every number of decimals, against snprintf
// byte for byte (ties, carries into a new digit, signed zeros, huge and non-finite values);
// whole numbers across their digit counts; refusal of a buffer one byte too short.
#include "platform/number_text.h"
#include "support/printed_fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::printedFixed;

constexpr size_t kTextCapacity = 512; // "%.40f" of the largest double fits

std::string formattedFixed(double value, int decimals)
{
    char text[kTextCapacity];
    char* end = platform::formatFixed(text, text + sizeof text, value, decimals);
    return end ? std::string(text, end) : "(refused)";
}

// Values whose text is hardest to get right with the given decimals, and plenty of ordinary ones.
std::vector<double> valuesFor(int decimals, std::mt19937_64& random)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {
        0.0, -0.0, 1e-300, -1e-300, 5e-324, -5e-324, DBL_MIN / 3, -1e-9, -4e-7,      // zeros, tiny, subnormal
        0.0000005, 1.0000005, 2.5e-7, 0.1234565, -999.9999995, 0.5, 1.5, 2.5, -2.5, // halves, near or exact
        0x1p52 + 0.5, 0x1p53, 0x1p63, 0x1p64, -0x1p64, 0x1p64 - 0x1p11,             // fast path limits
        1e300, -1e300, DBL_MAX, -DBL_MAX, inf, -inf, nan, -nan};
    const auto addWithNeighbours = [&](double value) {
        double below = value, above = value;
        values.push_back(value);
        for (int step = 0; step < 2; ++step) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            values.push_back(below);
            values.push_back(above);
        }
    };
    const double scale = std::pow(10.0, decimals); // exact up to 10^22
    const double halfUnit = 0.5 / scale;
    // Values that round up into a new digit (9.9999995 with six decimals) and powers of ten.
    for (int exponent = -decimals; exponent <= 20; ++exponent) {
        const double power = std::pow(10.0, exponent);
        addWithNeighbours(power);
        addWithNeighbours(power - halfUnit);
        addWithNeighbours(-(power - halfUnit));
    }
    std::uniform_int_distribution<int64_t> wholes(-5000, 5000);
    std::uniform_int_distribution<uint64_t> odds(0, (uint64_t(1) << std::min(decimals + 1, 40)) - 1);
    for (int i = 0; i < 2000; ++i) {
        // An odd number over 2^(decimals+1) is an exact tie: glibc rounds it to even.
        const double tie = double(wholes(random)) + double(odds(random) | 1) / std::ldexp(1.0, decimals + 1);
        addWithNeighbours(tie);
        // The nearest double to a decimal tie, above or below it.
        addWithNeighbours((double(wholes(random)) + 0.5) / scale);
    }
    std::uniform_real_distribution<double> coordinates(-2000, 2000);
    std::uniform_real_distribution<double> intensities(0, 1);
    std::uniform_int_distribution<int> exponents(-40, 70);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<double>(random()));
        values.push_back(std::ldexp(1 + intensities(random), exponents(random)) * (i % 2 ? 1 : -1));
        values.push_back(coordinates(random));
        values.push_back(intensities(random));
    }
    return values;
}

TEST(NumberTextTest, FixedMatchesPrintfForEveryKindOfValue)
{
    std::mt19937_64 random(20240611);
    for (int decimals : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 40}) {
        int mismatches = 0;
        for (double value : valuesFor(decimals, random)) {
            const std::string expected = printedFixed(value, decimals);
            const std::string actual = formattedFixed(value, decimals);
            if (actual != expected && ++mismatches <= 5)
                ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << actual
                              << " instead of " << expected;
        }
        EXPECT_EQ(mismatches, 0) << "with " << decimals << " decimals";
    }
}

TEST(NumberTextTest, IntegerMatchesPrintf)
{
    std::vector<long long> values = {0, LLONG_MIN, LLONG_MAX, LLONG_MIN + 1};
    for (long long power = 1; power <= LLONG_MAX / 10; power *= 10) {
        for (long long value : {power - 1, power, power * 10 - 1})
            values.insert(values.end(), {value, -value});
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 50000; ++i)
        values.push_back(static_cast<long long>(random() >> (i % 64)) * (i % 3 ? 1 : -1));
    for (long long value : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", value);
        char text[32];
        char* end = platform::formatInteger(text, text + sizeof text, value);
        ASSERT_NE(end, nullptr) << value;
        ASSERT_EQ(std::string(text, end), expected);
    }
}

// Every buffer shorter than the text is refused without a byte written past its end; one of
// exactly the text's length is enough.
TEST(NumberTextTest, RefusesABufferTooShortAndWritesNothingPastIt)
{
    struct Case {
        const char* name;
        std::function<char*(char*, char*)> format;
        std::string expected;
    };
    const auto fixed = [](double value, int decimals) {
        return Case{"fixed", [=](char* out, char* end) { return platform::formatFixed(out, end, value, decimals); },
                    printedFixed(value, decimals)};
    };
    const std::vector<Case> cases = {
        fixed(1.5, 6),
        fixed(7.3, 1),  // short texts: the digits are stored four bytes at a time
        fixed(-5.0, 2),
        fixed(-9.9999995, 6), // carries into a new digit
        fixed(-0.0, 6),
        fixed(0.0078125, 6), // exact tie, taken by the exact conversion
        fixed(12345.678, 0),
        fixed(1e300, 6),
        fixed(-std::numeric_limits<double>::infinity(), 6),
        fixed(-std::numeric_limits<double>::quiet_NaN(), 6),
        {"integer", [](char* out, char* end) { return platform::formatInteger(out, end, LLONG_MIN); },
         std::to_string(LLONG_MIN)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " " + test.expected);
        std::vector<char> buffer(test.expected.size() + 8);
        for (size_t size = 0; size <= test.expected.size(); ++size) {
            std::fill(buffer.begin(), buffer.end(), '#');
            char* end = test.format(buffer.data(), buffer.data() + size);
            EXPECT_TRUE(std::all_of(buffer.begin() + ptrdiff_t(size), buffer.end(), [](char c) { return c == '#'; }))
                << "written past a buffer of " << size;
            if (size < test.expected.size()) {
                EXPECT_EQ(end, nullptr) << "buffer of " << size;
            } else {
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(std::string(buffer.data(), end), test.expected);
            }
        }
    }
    char text[16];
    EXPECT_EQ(platform::formatFixed(text, text + sizeof text, 1.0, -1), nullptr);
}

} // namespace
