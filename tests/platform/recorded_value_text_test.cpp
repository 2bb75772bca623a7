// Values recorded in whole units print as the shortest decimal that is recorded the same way.
#include "platform/recorded_value_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr double kNanoArcSecondsPerDegree = 3600e9;
constexpr double kMicrometresPerMetre = 1e6;

// What a scanner records for decimal, cut to whole units, and what a reader divides back out.
double recordedAndReadBack(double decimal, double unitsPerValue)
{
    return std::trunc(decimal * unitsPerValue) / unitsPerValue;
}

TEST(RecordedValueText, TheDecimalThatWasRecordedComesBack)
{
    struct Case {
        double decimal;
        double unitsPerValue;
        const char* expected;
    };
    const Case cases[] = {
        {8.2, kNanoArcSecondsPerDegree, "8.2"},  // recorded as 29519999999999, read as 8.19999999999972
        {46.5197, kNanoArcSecondsPerDegree, "46.5197"},
        {-122.4194, kNanoArcSecondsPerDegree, "-122.4194"},
        {6.6323, kNanoArcSecondsPerDegree, "6.6323"},
        {0, kNanoArcSecondsPerDegree, "0"},
        {372.25, kMicrometresPerMetre, "372.25"},
        {400, kMicrometresPerMetre, "400"},  // not "4e+02"
        {-12.3, kMicrometresPerMetre, "-12.3"},
    };
    for (const Case& c : cases) {
        const double read = recordedAndReadBack(c.decimal, c.unitsPerValue);
        EXPECT_EQ(platform::recordedValueText(read, c.unitsPerValue), c.expected) << c.decimal;
    }
}

TEST(RecordedValueText, AnyRecordedUnitsComeBackFromTheText)
{
    // Units no short decimal was cut to: the text is longer but still gives them back, or, where
    // no decimal is cut to them, it is the value read exactly.
    for (const double units : {29519999999998.0, 167470919999999.0, -440710000000001.0, 372250001.0}) {
        const double read = units / kNanoArcSecondsPerDegree;
        const std::string text = platform::recordedValueText(read, kNanoArcSecondsPerDegree);
        double number = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), number).ec, std::errc()) << text;
        EXPECT_TRUE(std::trunc(number * kNanoArcSecondsPerDegree) == units || number == read) << text;
        EXPECT_LE(text.size(), 20u) << text;
    }
}

} // namespace
