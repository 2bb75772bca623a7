// Number text of the override files and the ini readers and writers built on it.
#include "app/driver/utility.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Utility, DoubleToText)
{
    struct Case {
        int digits;
        double value;
        const char* text;
    };
    // With a digit count of zero or more, 0.5, 1e-6 and -1234.5 print fixed with that many
    // decimals (3.7 at zero digits rounds to 4), while 0 and 2.5e-7 switch to six-decimal exponent
    // form; -99 gives exponent form for every finite value, and NaN or infinity give empty text.
    const Case cases[] = {
        {6, 0.0, "0.000000e+00"},  {6, 0.5, "0.500000"},       {6, 2.5e-7, "2.500000e-07"},
        {6, 1e-6, "0.000001"},     {6, -1234.5, "-1234.500000"}, {2, 1234.5678, "1234.57"},
        {0, 3.7, "4"},             {-99, 0.5, "5.000000e-01"}, {-99, -1.0, "-1.000000e+00"},
        {-99, 1.5e-3, "1.500000e-03"}, {-99, 1e300, "1.000000e+300"},
        {6, nan, ""},              {-99, inf, ""},             {6, -inf, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utility::utDouble2Str(c.digits, c.value), c.text) << c.digits << " " << c.value;
}

TEST(Utility, TextToDouble)
{
    struct Case {
        const char* text;
        double value;
    };
    // A comma counts as the decimal point, leading blanks are skipped and trailing text is
    // dropped, so "1.5e3 volts" reads 1500; text that is empty, not a number, NaN, infinity or
    // beyond the double range gives the fallback 9.
    const Case cases[] = {
        {"0,25", 0.25}, {"0.25", 0.25}, {" -2", -2.0},     {"1.5e3 volts", 1500.0}, {"2,5e-7", 2.5e-7},
        {"", 9.0},      {"abc", 9.0},   {",", 9.0},        {"nan", 9.0},            {"inf", 9.0},
        {"1e999", 9.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Utility::utStr2Double(c.text, 9.0), c.value) << c.text;
    EXPECT_EQ(Utility::utStr2Double(nullptr, 9.0), 9.0);
}

TEST(Utility, IniValuesRoundTripAndFallBack)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("settings.ini");
    // Hand-written values beside the ones written below: a comma decimal, a word, an integer
    // followed by letters, a NaN and an empty value.
    std::ofstream(path) << "[S]\nComma=0,15\nWord=twelve\nHalfInt=12abc\nNan=nan\nEmpty=\n";
    platform::IniFile ini(path);

    EXPECT_TRUE(Utility::utIniWriteInteger(ini, "S", "Order", -3));
    EXPECT_TRUE(Utility::utIniWriteDouble(ini, "S", "A", 0.5));
    // A NaN still counts as written, as an empty value, which the double reader then answers with
    // its fallback.
    EXPECT_TRUE(Utility::utIniWriteDouble(ini, "S", "B", nan));

    const platform::IniFile reread(path);
    EXPECT_EQ(reread.ReadString("S", "A", "?"), "5.000000e-01");
    EXPECT_EQ(reread.ReadString("S", "B", "?"), "");
    EXPECT_EQ(Utility::utIniReadInteger(reread, "S", "Order", 7), -3);
    // The integer reader refuses "12abc" whole, unlike utStr2Double, which stops at trailing text
    // and keeps the number before it.
    EXPECT_EQ(Utility::utIniReadInteger(reread, "S", "HalfInt", 7), 7);
    EXPECT_EQ(Utility::utIniReadInteger(reread, "S", "Empty", 7), 7);
    EXPECT_EQ(Utility::utIniReadInteger(reread, "S", "Missing", 7), 7);
    EXPECT_DOUBLE_EQ(Utility::utIniReadDouble(reread, "S", "A", 7.0), 0.5);
    EXPECT_DOUBLE_EQ(Utility::utIniReadDouble(reread, "S", "Comma", 7.0), 0.15);
    EXPECT_EQ(Utility::utIniReadDouble(reread, "S", "B", 7.0), 7.0);
    EXPECT_EQ(Utility::utIniReadDouble(reread, "S", "Word", 7.0), 7.0);
    // A NaN written by hand is taken as read; the coefficient then counts as unset.
    EXPECT_TRUE(std::isnan(Utility::utIniReadDouble(reread, "S", "Nan", 7.0)));
}

} // namespace
