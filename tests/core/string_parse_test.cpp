// Number parsing: the free strict parsers, comma lists, and QLSString's strict, lenient and
// hexadecimal forms.
#include "core/qls_string.h"
#include "core/str_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

using qlsCore::QLSString;

TEST(StrParse, IntegersMustBeWholeAndInRange)
{
    struct Case {
        const char* text;
        long long asInt;   // strToIntDef with default -7
        long long asUInt;  // strToUIntDef with default 7
        long long asInt64; // strToInt64Def with default -7
    };
    // A leading space and '+' are accepted, but a trailing space, a trailing letter, an exponent
    // and an empty text are not. "2147483648" fits the unsigned and 64-bit parsers but not int.
    // "-1" is refused by the unsigned parser. "4294967296" fits only 64 bits, and LLONG_MAX + 1
    // fits none of them.
    const Case cases[] = {
        {"42", 42, 42, 42},
        {" +42", 42, 42, 42},
        {"42 ", -7, 7, -7},
        {"4x", -7, 7, -7},
        {"", -7, 7, -7},
        {"1e3", -7, 7, -7},
        {"-2147483648", INT_MIN, 7, -2147483648LL},
        {"2147483648", -7, 2147483648LL, 2147483648LL},
        {"4294967296", -7, 7, 4294967296LL},
        {"-1", -1, 7, -1},
        {"9223372036854775807", -7, 7, LLONG_MAX},
        {"9223372036854775808", -7, 7, -7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qlsCore::strToIntDef(c.text, -7), c.asInt) << c.text;
        // The unsigned column is stored as long long and cast for the comparison; both 7 and
        // 2147483648 fit either type.
        EXPECT_EQ(qlsCore::strToUIntDef(c.text, 7), static_cast<unsigned long long>(c.asUInt)) << c.text;
        EXPECT_EQ(qlsCore::strToInt64Def(c.text, -7), c.asInt64) << c.text;
    }
    // The forms without Def return 0 for text that is not a whole number, so 0 is both a valid
    // result and the failure value.
    EXPECT_EQ(qlsCore::strToInt("12"), 12);
    EXPECT_EQ(qlsCore::strToInt("12a"), 0);
    EXPECT_EQ(qlsCore::strToInt(nullptr), 0);
    EXPECT_EQ(qlsCore::strToUInt("4294967295"), 4294967295u);
    EXPECT_EQ(qlsCore::strToUInt("4294967296"), 0u);
    EXPECT_EQ(qlsCore::strToInt64("x"), 0);
    EXPECT_EQ(qlsCore::strToUInt64("18446744073709551615"), ULLONG_MAX);
    EXPECT_EQ(qlsCore::strToUInt64(" -1"), 0u) << "no negation of a signed text";
    EXPECT_EQ(qlsCore::strToUInt64Def("18446744073709551616", 5), 5u);
    EXPECT_EQ(qlsCore::strToIntDef(nullptr, 3), 3);
}

TEST(StrParse, FloatsMustBeWhole)
{
    // Floats accept a leading space and an exponent. Any trailing character, an empty text or
    // nullptr yields NaN, and the Def form returns its default in those cases.
    EXPECT_EQ(qlsCore::strToFloat("1.5"), 1.5);
    EXPECT_EQ(qlsCore::strToFloat(" -2e3"), -2000.0);
    EXPECT_TRUE(std::isnan(qlsCore::strToFloat("")));
    EXPECT_TRUE(std::isnan(qlsCore::strToFloat("1.5x")));
    EXPECT_TRUE(std::isnan(qlsCore::strToFloat(nullptr)));
    EXPECT_EQ(qlsCore::strToFloatDef("x", 4.0), 4.0);
    EXPECT_EQ(qlsCore::strToFloatDef("0.25", 4.0), 0.25);
}

TEST(StrParse, CommaLists)
{
    struct Case {
        const char* text;
        int stored;
        std::vector<int> values;
    };
    // The return value counts the fields taken, and an empty field gets the default but still
    // counts ("1,,3" gives 3). A field that is not a number ("x", or "1 2" as a whole) stops
    // parsing. An out-of-range field gets the default yet counts ("-5,99999999999" gives 2). A
    // fifth field is ignored. In these rows a non-empty text fills every unused slot with 9, while
    // "" writes nothing.
    const Case cases[] = {
        {"1,2", 2, {1, 2, 9, 9}},
        {"1,,3", 3, {1, 9, 3, 9}},
        {"1,2,", 3, {1, 2, 9, 9}},
        {"1,x,3", 1, {1, 9, 9, 9}},
        {"1 2", 0, {9, 9, 9, 9}},
        {"1,2,3,4,5", 4, {1, 2, 3, 4}},
        {"-5,99999999999", 2, {-5, 9, 9, 9}},
        {"", 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> values(4, 0);
        EXPECT_EQ(qlsCore::strToIntArrayDef(c.text, values.data(), 4, 9), c.stored) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
    std::vector<int> untouched(2, 0);
    // nullptr, like "", leaves the array as it was and reports 0.
    EXPECT_EQ(qlsCore::strToIntArrayDef(nullptr, untouched.data(), 2, 9), 0);
    EXPECT_EQ(untouched, (std::vector<int>{0, 0}));

    unsigned unsignedValues[3];
    // "4294967296" is out of range and "-1" is refused, so both take the default 7, yet all three
    // fields count.
    EXPECT_EQ(qlsCore::strToUIntArrayDef("4294967295,4294967296,-1", unsignedValues, 3, 7u), 3);
    EXPECT_EQ(unsignedValues[0], 4294967295u);
    EXPECT_EQ(unsignedValues[1], 7u);
    EXPECT_EQ(unsignedValues[2], 7u);

    long long wideValues[3];
    // Two fields are stored and the third slot receives the default 1.
    EXPECT_EQ(qlsCore::strToInt64ArrayDef("9223372036854775807,-3", wideValues, 3, 1), 2);
    EXPECT_EQ(wideValues[0], LLONG_MAX);
    EXPECT_EQ(wideValues[1], -3);
    EXPECT_EQ(wideValues[2], 1);
}

TEST(StringNumbers, StrictFormsAndTheirNoNumberValues)
{
    // The strict forms need the whole text to be a number. Without a default they return INT_MIN,
    // LLONG_MIN or NaN; with one, they return the default.
    EXPECT_EQ(QLSString("12").ToInt(), 12);
    EXPECT_EQ(QLSString("12a").ToInt(), INT_MIN);
    EXPECT_EQ(QLSString().ToInt(), INT_MIN);
    EXPECT_EQ(QLSString("x").ToInt(5), 5);
    EXPECT_EQ(QLSString("-8000000000").ToInt64(), -8000000000LL);
    EXPECT_EQ(QLSString("8e").ToInt64(), LLONG_MIN);
    EXPECT_EQ(QLSString("8e").ToInt64(3LL), 3);
    EXPECT_EQ(QLSString("0.5").ToFloat(), 0.5);
    EXPECT_TRUE(std::isnan(QLSString().ToFloat()));
    EXPECT_EQ(QLSString("a").ToFloat(1.5), 1.5);
}

TEST(StringNumbers, LenientFormsReportTheFirstUnusedCharacter)
{
    struct Case {
        const char* text;
        int value;
        int error; // 99: left alone
    };
    // error receives the index of the first unused character, or -1 when all were used. When no
    // digit is found, the default (-5) comes back and error stays 99. "-3 " stops at the space,
    // index 2. "99999999999" clamps to INT_MAX.
    const Case cases[] = {
        {"12a", 12, 2}, {"12", 12, -1}, {" 7", 7, -1}, {"abc", -5, 99}, {"", -5, 99}, {"-3 ", -3, 2},
        {"99999999999", INT_MAX, -1},
    };
    for (const auto& c : cases) {
        int error = 99;
        EXPECT_EQ(QLSString(c.text).ToInt(&error, -5), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    int error = 99;
    EXPECT_EQ(QLSString("x").ToInt(&error), INT_MIN);
    EXPECT_EQ(QLSString("123456789012;").ToInt64(&error), 123456789012LL);
    EXPECT_EQ(error, 12);
    EXPECT_EQ(QLSString("").ToInt64(&error, 4LL), 4);
    EXPECT_EQ(QLSString("2.5kg").ToFloat(&error), 2.5);
    EXPECT_EQ(error, 3);
    // Without a default, a text with no number gives NaN; the next line shows the default taking
    // its place.
    EXPECT_TRUE(std::isnan(QLSString("kg").ToFloat(&error)));
    EXPECT_EQ(QLSString("kg").ToFloat(&error, 1.0), 1.0);
}

TEST(StringNumbers, Hexadecimal)
{
    struct Case {
        const char* text;
        int strict;         // ToHex()
        int withError;      // ToHex(&error)
        int error;          // 99: left alone
    };
    // ToHex needs the whole text to be hex; the lenient form returns the digits before the first
    // other character. "12g" gives 0x12 = 18 with error 2. "0x10" reads only the "0", so error is
    // 1. "-1" reads nothing yet gives 0 with error 0. Case does not matter ("aBcD"). 0x80000000
    // gives INT_MIN in both forms.
    const Case cases[] = {
        {"7fffffff", INT_MAX, INT_MAX, -1},
        {"80000000", INT_MIN, INT_MIN, -1},
        {"12g", INT_MIN, 18, 2},
        {"aBcD", 0xABCD, 0xABCD, -1},
        {"0x10", INT_MIN, 0, 1},
        {"-1", INT_MIN, 0, 0},
        {"", INT_MIN, INT_MIN, 99},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLSString(c.text).ToHex(), c.strict) << c.text;
        int error = 99;
        EXPECT_EQ(QLSString(c.text).ToHex(&error), c.withError) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    EXPECT_EQ(QLSString("zz").ToHex(5), 5);
    int error = 99;
    // With a default given, 0x80000000 gives 5 instead of INT_MIN.
    EXPECT_EQ(QLSString("80000000").ToHex(&error, 5), 5) << "out of the 32-bit range";
    // Sixteen f digits fill 64 bits, giving -1. 0x80000000 stays positive because it fits.
    EXPECT_EQ(QLSString("ffffffffffffffff").ToHex64(), -1);
    EXPECT_EQ(QLSString("1ffffffffffffffff").ToHex64(), -1) << "no overflow test";
    EXPECT_EQ(QLSString("80000000").ToHex64(), 0x80000000LL);
    EXPECT_EQ(QLSString("").ToHex64(), LLONG_MIN);
    EXPECT_EQ(QLSString("g").ToHex64(7LL), 7);
    // "fg" stops at 'g', index 1, after reading 15.
    EXPECT_EQ(QLSString("fg").ToHex64(&error), 15);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(QLSString("").ToHex64(&error, 2LL), 2);
}

} // namespace
