// QLSString formatting: positional placeholders, byte sizes, the 2047-character cut, and
// numbers that read and print the same under a decimal-comma locale.
#include "core/qls_string.h"
#include "core/str_parse.h"

#include "support/scoped_variable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

using qlsCore::QLSString;

TEST(StringArgi, TextPlaceholders)
{
    // One argi call: the placeholder number to fill, the replacement text, the minimum width and
    // the padding character.
    struct Case {
        const char* text;
        int number;
        const char* value;
        int width;
        char fill;
        const char* expected;
    };
    // Rules the rows show: number 0 or -1 fills the lowest placeholder present ("%2 ... %1" fills
    // %1; "%7 %3 %3" fills only the first %3). Only the first matching occurrence is replaced.
    // Width 3 with '*' pads on the left ("**A"), and a value longer than the width is kept whole.
    // "%%1" keeps the first '%' as text. A number with no matching placeholder, or a '%' with no
    // digit, leaves the text unchanged.
    const Case cases[] = {
        {"x %2 y %1", 0, "A", 3, '*', "x %2 y **A"},
        {"x %2 y %1", 2, "B", 0, ' ', "x B y %1"},
        {"%1 %1", 1, "z", 0, ' ', "z %1"},
        {"%1", 1, "long", 2, '*', "long"},
        {"no mark %", 1, "z", 0, ' ', "no mark %"},
        {"%3", 1, "z", 0, ' ', "%3"},
        {"%0 %1", 0, "z", 0, ' ', "%0 %1"},
        {"a%01b", 1, "Z", 0, ' ', "aZ1b"},
        {"%123456789 %5", 0, "Q", 0, ' ', "%123456789 Q"},
        {"%%1", 1, "v", 0, ' ', "%v"},
        {"%7 %3 %3", -1, "m", 0, ' ', "%7 m %3"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(QLSString(c.text).argi(c.number, QLSString(c.value), c.width, c.fill).getCString(), c.expected)
            << c.text << " #" << c.number;
}

TEST(StringArgi, NumberPlaceholders)
{
    const QLSString s("[%1]");
    struct Case {
        QLSString result;
        const char* expected;
    };
    // Integer rows are argi(n, value, width, base, fill); floating rows are argi(n, value, width,
    // format, precision, fill). The '0' fill goes after the sign ("-00042") while ' ' goes before
    // it. Bases 1 and 37 give "*ERR*" as the whole result, brackets included, while 2, 16 and 36
    // work. A negative value in base 16 prints in the width of its own type: -1 gives 8, 4 or 16
    // F's for int, short or long long. Base 10 keeps the sign, so LLONG_MIN prints in full. Format
    // 'd' is rejected for floating values.
    const Case cases[] = {
        {s.argi(1, -42, 5, 10, '0'), "[-00042]"},
        {s.argi(1, -42, 5, 10, ' '), "[  -42]"},
        {s.argi(1, 42LL, 5, 10, '*'), "[***42]"},
        {s.argi(1, 7ULL, 0, 1, ' '), "*ERR*"},
        {s.argi(1, 7u, 0, 37, ' '), "*ERR*"},
        {s.argi(1, 255u, 4, 16, '0'), "[00FF]"},
        {s.argi(1, static_cast<unsigned short>(5), 0, 2, ' '), "[101]"},
        {s.argi(1, 35ULL, 0, 36, ' '), "[Z]"},
        {s.argi(1, 0, 0, 10, ' '), "[0]"},
        {s.argi(1, -1, 0, 16, ' '), "[FFFFFFFF]"},
        {s.argi(1, static_cast<short>(-1), 0, 16, ' '), "[FFFF]"},
        {s.argi(1, -1LL, 0, 16, ' '), "[FFFFFFFFFFFFFFFF]"},
        {s.argi(1, LLONG_MIN, 0, 10, ' '), "[-9223372036854775808]"},
        {s.argi(1, 2.5, 0, 'f', 2, ' '), "[2.50]"},
        {s.argi(1, 2.5, 6, 'g', -1, '*'), "[***2.5]"},
        {s.argi(1, 0.25f, 0, 'e', 1, ' '), "[2.5e-01]"},
        {s.argi(1, 2.5, 0, 'd', -1, ' '), "*ERR*"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.result.getCString(), c.expected);
}

TEST(StringFormat, ByteSizes)
{
    struct Case {
        long long size;
        bool whole;
        const char* expected;
    };
    // The unit steps up only above 1536 of the smaller unit: 1536 stays "1536.0 B", while 1537 /
    // 1024 = 1.5009 gives "1.5 KB". With whole set, 1.5009 rounds to "2 KB". 1649267441665 is 1.5
    // * 1024^4 + 1, hence "1.5 TB". The negative size stays in bytes. The member and the free
    // function must agree on every row.
    const Case cases[] = {
        {1536, false, "1536.0 B"},       {1537, false, "1.5 KB"},     {1537, true, "2 KB"},
        {0, false, "0.0 B"},             {0, true, "0 B"},            {1572864, false, "1536.0 KB"},
        {1572865, false, "1.5 MB"},      {1610612737, true, "2 GB"},  {1649267441665LL, false, "1.5 TB"},
        {-5, false, "-5.0 B"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(QLSString::FormatByteSize(c.size, c.whole).getCString(), c.expected) << c.size;
        // The free qlsCore::FormatByteSize must give the same text as the member.
        EXPECT_STREQ(qlsCore::FormatByteSize(c.size, c.whole).getCString(), c.expected) << c.size;
    }
}

TEST(StringFormat, SprintfReplacesContentAndCutsAt2047)
{
    QLSString s("old");
    s.sprintf("%s-%03d", "n", 7);
    EXPECT_STREQ(s.getCString(), "n-007");
    // A QLSString format works the same as a C string, and sprintf replaces "n-007" rather than
    // appending to it.
    s.sprintf(QLSString("%c%c"), 'a', 'b');
    EXPECT_STREQ(s.getCString(), "ab");
    EXPECT_STREQ(QLSString::Format(QLSString("%s=%u"), "k", 3u).getCString(), "k=3");

    const std::string exact(2047, 'x');
    EXPECT_EQ(QLSString::Format("%s", exact.c_str()).GetLength(), 2047);
    const std::string longer(3000, 'y');
    const QLSString cut = QLSString::Format("%s", longer.c_str());
    EXPECT_EQ(cut.GetLength(), QLSString::kMaxFormatted);
    EXPECT_EQ(std::string(cut.getCString()), longer.substr(0, 2047));
    // The 3000 'y' characters are cut to 2047, so the trailing '!' never reaches the result.
    s.sprintf("%s!", longer.c_str());
    EXPECT_EQ(s.GetLength(), 2047);
}

// LC_NUMERIC switched to a decimal-comma locale for one test: an installed one when there
// is one, else one compiled by localedef into a temporary folder.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setlocale with nullptr returns the current name. It is copied into the std::string
        // because a later setlocale call may overwrite that buffer.
        previousNumeric_ = std::setlocale(LC_NUMERIC, nullptr);
        // The glibc names, then the Windows ones.
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "de-DE", "German_Germany.1252"})
            if (std::setlocale(LC_NUMERIC, name) && usesDecimalComma())
                return;
        {
            // The locale source defines only LC_NUMERIC, with ',' as the decimal point and '.'
            // grouping threes. The inner braces close the file before localedef reads it.
            std::ofstream source(folder_.file("comma"));
            source << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        }
        const std::string command = "localedef -c -i '" + folder_.file("comma") + "' -f UTF-8 '" +
                                    folder_.file("comma.UTF-8") + "' >/dev/null 2>&1";
        // localedef reports the categories it was not given, yet writes the locale.
        [[maybe_unused]] const int ignored = std::system(command.c_str());
        // LOCPATH points glibc's setlocale at the temporary folder, where localedef wrote
        // "comma.UTF-8".
        locPath_.emplace("LOCPATH", folder_.path().c_str());
        if (!std::setlocale(LC_NUMERIC, "comma.UTF-8") || !usesDecimalComma())
            GTEST_SKIP() << "no decimal-comma locale could be installed or made";
    }

    void TearDown() override
    {
        // Restores the name saved in SetUp so that later tests run under the locale they started
        // with.
        std::setlocale(LC_NUMERIC, previousNumeric_.c_str());
        // Destroys the ScopedVariable created for LOCPATH in SetUp, if one was made.
        locPath_.reset();
    }

    // snprintf follows the LC_NUMERIC locale, so "1,5" appears only while a decimal comma is in
    // effect. 16 bytes easily hold "1,5" and its terminator.
    static bool usesDecimalComma()
    {
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        return std::string(printed) == "1,5";
    }

private:
    testing_support::TempDir folder_;
    std::string previousNumeric_;
    std::optional<testing_support::ScopedVariable> locPath_;
};

TEST_F(DecimalCommaLocale, FormattingWritesAPoint)
{
    // Even while the C library prints commas, QLSString's formatting, byte sizes and argi must
    // still write '.'.
    EXPECT_STREQ(QLSString::Format("%0.1f", 1.5).getCString(), "1.5");
    EXPECT_STREQ(QLSString::FormatByteSize(1537, false).getCString(), "1.5 KB");
    EXPECT_STREQ(QLSString("%1").argi(1, 0.5, 0, 'f', 2, ' ').getCString(), "0.50");
    EXPECT_TRUE(usesDecimalComma()) << "the process locale is left as it was";
}

TEST_F(DecimalCommaLocale, ParsingReadsAPoint)
{
    EXPECT_EQ(qlsCore::strToFloat("1.5"), 1.5);
    // With a point-reading parser, "1,5" is not a whole number, so the default comes back.
    EXPECT_EQ(qlsCore::strToFloatDef("1,5", -1.0), -1.0);
    EXPECT_EQ(QLSString("2.25").ToFloat(), 2.25);
    int error = 0;
    EXPECT_EQ(QLSString("0.75m").ToFloat(&error), 0.75);
    // 4 is the index of 'm', the first character the lenient parse did not use.
    EXPECT_EQ(error, 4);
}

} // namespace
