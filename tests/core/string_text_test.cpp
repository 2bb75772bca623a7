// QLSString substrings, editing, search, comparison, case, trims, delimiters and splitting.
#include "core/qls_string.h"
#include "core/qls_string_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlsCore::QLSString;
using qlsCore::QLSStringArray;

// Copies each element into a std::vector<std::string> so that whole arrays can be compared with
// EXPECT_EQ and printed on failure.
std::vector<std::string> elements(const QLSStringArray& array)
{
    std::vector<std::string> texts;
    for (int i = 0; i < array.GetCount(); ++i)
        texts.emplace_back(array[i].getCString());
    return texts;
}

TEST(StringText, CopyLeftRight)
{
    struct Case {
        int position, n;
        const char* expected;
    };
    // On "abcdef", a negative position counts from the end (-3 is index 3, giving "de"), and -10
    // clamps to 0. A length of -1 means "to the end", and a length past the end is clipped (4, 10
    // gives "ef"). A position at or past the end gives "".
    const Case cases[] = {
        {-3, 2, "de"}, {2, -1, "cdef"}, {10, 2, ""}, {0, 0, ""},  {-10, 2, "ab"},
        {4, 10, "ef"}, {0, 6, "abcdef"}, {6, 1, ""}, {5, 1, "f"},
    };
    const QLSString s("abcdef");
    for (const auto& c : cases)
        EXPECT_STREQ(s.Copy(c.position, c.n).getCString(), c.expected) << c.position << "," << c.n;
    EXPECT_STREQ(s.Left(2).getCString(), "ab");
    EXPECT_STREQ(s.Right(2).getCString(), "ef");
    // Asking for more characters than exist returns the whole string.
    EXPECT_STREQ(s.Right(9).getCString(), "abcdef");
    EXPECT_STREQ(QLSString().Copy(0, 3).getCString(), "");
}

TEST(StringText, DeleteAndInsert)
{
    struct DeleteCase {
        int position, n;
        const char* expected;
    };
    // -2 is index 4, and the 5 characters are clipped to the one left, giving "abcd". Position 6
    // (the end) or -7 (before the start) deletes nothing. A length of -1 deletes to the end.
    const DeleteCase deletes[] = {
        {-2, 5, "abcd"}, {0, 0, "abcdef"}, {6, 1, "abcdef"}, {-7, 1, "abcdef"},
        {1, -1, "a"},    {2, 2, "abef"},   {0, 6, ""},
    };
    for (const auto& c : deletes) {
        QLSString s("abcdef");
        s.Delete(c.position, c.n);
        EXPECT_STREQ(s.getCString(), c.expected) << c.position << "," << c.n;
        EXPECT_EQ(s.IsEmpty(), *c.expected == '\0') << "an empty result releases the block";
    }

    struct InsertCase {
        int position;
        const char* expected;
    };
    // Positions -1 and 99 both append.
    const InsertCase inserts[] = {{0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {-1, "abcXY"}, {99, "abcXY"}};
    for (const auto& c : inserts) {
        QLSString s("abc");
        s.Insert("XY", c.position);
        EXPECT_STREQ(s.getCString(), c.expected) << c.position;
        QLSString t("abc");
        t.Insert(QLSString("XY"), c.position);
        EXPECT_STREQ(t.getCString(), c.expected) << c.position;
    }
}

TEST(StringText, FindAndRFind)
{
    const QLSString s("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find(QLSString("bc"), 2), 4);
    EXPECT_EQ(s.Find("abd"), -1);
    EXPECT_EQ(s.Find('a', 6), -1);
    // The terminator counts, so searching for '\0' or "" finds the length, 6.
    EXPECT_EQ(s.Find('\0'), 6);
    EXPECT_EQ(s.Find(""), 6);

    struct RFindCase {
        const char* text;
        const char* what;
        int start;
        int expected;
    };
    // start is the last index the match may cover, and a negative start counts from the end. "abc"
    // in "abcabc" with start 4 finds 0, because the match at 3 ends at 5. The same match is found
    // with start 5. An empty search text returns the length.
    const RFindCase cases[] = {
        {"ab", "ab", -1, 0},   {"abcabc", "abc", -1, 3}, {"abcabc", "abc", 4, 0}, {"abcabc", "abc", 5, 3},
        {"abcabc", "c", 1, -1}, {"abcabc", "a", 0, 0},   {"abcabc", "a", -3, 3}, {"abcabc", "", 2, 6},
        {"abc", "abcd", -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLSString(c.text).RFind(c.what, c.start), c.expected) << c.text << " " << c.what << " " << c.start;
    EXPECT_EQ(QLSString("xab").RFind('a', -1), 1);
    EXPECT_EQ(QLSString("xab").RFind('x'), 0);
    // The 'b' at index 2 lies past start 1, so nothing is found.
    EXPECT_EQ(QLSString("xab").RFind('b', 1), -1);
    EXPECT_EQ(QLSString("xab").RFind('\0'), 3);
}

TEST(StringText, CompareIsSignedAndShorterIsLess)
{
    struct Case {
        const char* a;
        const char* b;
        int compare, compareIC;
    };
    // Results are -1, 0 or 1. "abc" against "ABD" is 1 because 'a' (97) > 'A' (65), but -1
    // ignoring case because 'c' < 'd'. A byte above 127 sorts below 'A', as with signed char. '['
    // (91) lies between 'Z' and 'a', so "a[" against "A[" must give 0 ignoring case: only letters
    // are folded.
    const Case cases[] = {
        {"abc", "ABD", 1, -1}, {"abc", "abc", 0, 0}, {"ab", "abc", -1, -1}, {"abc", "ab", 1, 1},
        {"", "", 0, 0},        {"", "a", -1, -1},   {"\xE9", "A", -1, -1},  {"a[", "A[", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLSString(c.a).Compare(c.b), c.compare) << c.a << " " << c.b;
        EXPECT_EQ(QLSString(c.a).CompareIC(c.b), c.compareIC) << c.a << " " << c.b;
    }
    const QLSString low("a"), high("b");
    EXPECT_TRUE(low < high && low <= high && high > low && high >= low && low != high && low == "a");
    EXPECT_FALSE(low > high || low == high);
}

TEST(StringText, StartsAndEndsWith)
{
    const QLSString s("Path.TXT");
    EXPECT_TRUE(s.StartsWith("Pa"));
    EXPECT_FALSE(s.StartsWith("pa"));
    EXPECT_TRUE(s.StartsWithIC("pA"));
    EXPECT_TRUE(s.EndsWith(".TXT"));
    EXPECT_FALSE(s.EndsWith(".txt"));
    EXPECT_TRUE(s.EndsWithIC(".txt"));
    // An empty affix matches any string, even an empty one.
    EXPECT_TRUE(s.StartsWith("") && s.EndsWithIC("") && QLSString().EndsWith(""));
    EXPECT_FALSE(s.StartsWith("Path.TXT.") || s.EndsWithIC("xPath.TXT"));
}

TEST(StringText, CaseChangesAndTrimsTouchOnlyAsciiAndSpaces)
{
    const QLSString s("hELLO wORLD  x\xE9y1");
    // Only ASCII letters change case; the \xE9 byte passes through unchanged.
    EXPECT_STREQ(s.UpperCase().getCString(), "HELLO WORLD  X\xE9Y1");
    EXPECT_STREQ(s.LowerCase().getCString(), "hello world  x\xE9y1");
    // After a space the next letter is raised and the rest are lowered. The 'y' after \xE9 stays
    // lowercase, so that byte does not start a word.
    EXPECT_STREQ(s.CapitalCase().getCString(), "Hello World  X\xE9y1");
    // '{' follows 'z' and '@' precedes 'A', so the letter ranges end exactly there.
    EXPECT_EQ(QLSString::chUpper('{'), '{');
    EXPECT_EQ(QLSString::chLower('@'), '@');

    EXPECT_STREQ(QLSString("  a b  ").Trim().getCString(), "a b");
    EXPECT_STREQ(QLSString("  a ").TrimLeft().getCString(), "a ");
    EXPECT_STREQ(QLSString(" a  ").TrimRight().getCString(), " a");
    // Only spaces are trimmed; the tabs stay.
    EXPECT_STREQ(QLSString("\ta\t ").Trim().getCString(), "\ta\t");
    EXPECT_TRUE(QLSString("   ").Trim().IsEmpty());
}

TEST(StringText, Replace)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // Matches are replaced left to right without overlap: "aaa" becomes "ba". An empty search text
    // appends the replacement once to "abc" but leaves "" empty. A replacement of "" removes every
    // match.
    const Case cases[] = {
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "aa", "b", "ba"}, {"abc", "", "X", "abcX"},
        {"abc", "z", "y", "abc"},        {"", "", "X", ""},        {"abab", "ab", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(QLSString(c.text).Replace(c.from, c.to).getCString(), c.expected) << c.text << " " << c.from;
}

TEST(StringText, GetPropertyNeedsQuoteSpaceAndMoreText)
{
    const QLSString s("<item name=\"v1\" size=\"22\" last=\"end\"");
    EXPECT_STREQ(s.GetProperty("name").getCString(), "v1");
    EXPECT_STREQ(s.GetProperty("size").getCString(), "22");
    EXPECT_STREQ(s.GetProperty("last").getCString(), "") << "no space and text after the closing quote";
    // name= begins at index 6, before start 10.
    EXPECT_STREQ(s.GetProperty("name", 10).getCString(), "") << "searched only from start on";
    EXPECT_STREQ(s.GetProperty("none").getCString(), "");
    // An empty quoted value returns "".
    EXPECT_STREQ(QLSString("a=\"\" b").GetProperty("a").getCString(), "");
}

TEST(StringText, Delimiters)
{
    // In "dir/sub/file.txt", '/' is at 3 and 7 and '.' is at 12.
    const QLSString path("dir/sub/file.txt");
    EXPECT_TRUE(path.IsPathDelimiter(3));
    EXPECT_FALSE(path.IsPathDelimiter(2));
    EXPECT_FALSE(path.IsPathDelimiter(99));
    EXPECT_EQ(path.FindPathDelimiter(), 3);
    EXPECT_EQ(path.FindPathDelimiter(4), 7);
    EXPECT_EQ(path.FindPathDelimiter(8), -1);
    // LastDelimiter gives the last character from the set, FindDelimiter the first one from start;
    // both land on 12 here.
    EXPECT_EQ(path.LastDelimiter("/."), 12);
    EXPECT_EQ(path.FindDelimiter("._", 0), 12);
    EXPECT_EQ(path.LastDelimiter("#"), -1);
    EXPECT_TRUE(path.IsDelimiter("./", 7));
    EXPECT_FALSE(path.HasTrailingPathDelimiter());
    EXPECT_FALSE(QLSString().HasTrailingPathDelimiter());

    struct ForceCase {
        const char* text;
        const char* expected;
    };
    // A trailing backslash is not taken as a path delimiter here, so '/' is still appended.
    const ForceCase forced[] = {{"", "/"}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\/"}};
    for (const auto& c : forced) {
        QLSString s(c.text);
        EXPECT_STREQ(s.ForceTrailingPathDelimiter().getCString(), c.expected);
    }
    QLSString list("a");
    // If the last character is none of the listed delimiters, the first listed one is appended, or
    // the given character when it is not '\0' ("b|"). "a," already ends in ',', which is in ";,",
    // so the second call leaves it as it is.
    EXPECT_STREQ(list.ForceTrailingDelimiter(",;", '\0').getCString(), "a,");
    EXPECT_STREQ(list.ForceTrailingDelimiter(";,", '|').getCString(), "a,");
    QLSString other("b");
    EXPECT_STREQ(other.ForceTrailingDelimiter(",", '|').getCString(), "b|");
}

TEST(StringText, SplitAppendsPieces)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Either ',' or ';' splits. n delimiters give n + 1 pieces, empty ones included, but "" gives
    // no piece at all.
    const Case cases[] = {
        {"a,b", {"a", "b"}}, {"a,", {"a", ""}},      {",a", {"", "a"}}, {",a,", {"", "a", ""}},
        {"", {}},            {"abc", {"abc"}},       {",", {"", ""}},   {"a;b,,c", {"a", "b", "", "c"}},
    };
    for (const auto& c : cases) {
        QLSStringArray array;
        EXPECT_EQ(QLSString(c.text).Split(array, ",;"), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(elements(array), c.pieces) << c.text;
    }
    QLSStringArray array;
    array.Add("kept");
    // Split appends and returns the array's whole count: 1 kept + 2 = 3, then 3 + 2 = 5.
    EXPECT_EQ(QLSString("x y").Split(array, ' '), 3) << "returns the array's count";
    EXPECT_EQ(QLSString("1|2").Split(array, QLSString("|")), 5);
    EXPECT_EQ(elements(array), (std::vector<std::string>{"kept", "x", "y", "1", "2"}));
}

TEST(StringText, ExtractNextToken)
{
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    };
    // The token is the text before the first delimiter, and the delimiter itself is dropped. With
    // no delimiter, the whole text is the token and the string is left empty.
    const Case cases[] = {{"a,b,c", "a", "b,c"}, {",b", "", "b"}, {"abc", "abc", ""}, {"", "", ""}, {"a;", "a", ""}};
    for (const auto& c : cases) {
        QLSString s(c.text);
        EXPECT_STREQ(s.ExtractNextToken(",;").getCString(), c.token) << c.text;
        EXPECT_STREQ(s.getCString(), c.rest) << c.text;
    }
    QLSString s("k=v");
    EXPECT_STREQ(s.ExtractNextToken('=').getCString(), "k");
    EXPECT_STREQ(s.ExtractNextToken(QLSString("=")).getCString(), "v");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringText, ConstructionAndConcatenation)
{
    EXPECT_STREQ(QLSString::OfChar('-', 3).getCString(), "---");
    EXPECT_TRUE(QLSString::OfChar('-', 0).IsEmpty());
    EXPECT_TRUE(QLSString(static_cast<const char*>(nullptr)).IsEmpty());
    QLSString buffer;
    // Although 5 bytes are given, the text ends at the embedded zero.
    buffer.SetBuffer("ab\0cd", 5);
    EXPECT_EQ(buffer.GetLength(), 2) << "an embedded zero ends the text";
    buffer.SetBuffer("\0x", 2);
    EXPECT_TRUE(buffer.IsEmpty());
    // The + overloads take const char* and char on either side of a QLSString.
    EXPECT_STREQ(("x" + QLSString("y") + 'z' + QLSString("!") + "?").getCString(), "xyz!?");
    EXPECT_STREQ(('<' + QLSString("a")).getCString(), "<a");
    QLSString shrinking("abcdef");
    // Cutting the length to 0 leaves an empty string.
    shrinking.SetLength(0);
    EXPECT_TRUE(shrinking.IsEmpty());
}

} // namespace
