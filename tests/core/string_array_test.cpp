// QLSStringArray growth and lookups, the string builder, character tags and URL text.
#include "core/multichar.h"
#include "core/qls_string_array.h"
#include "core/qls_string_builder.h"
#include "core/url_text.h"

#include <gtest/gtest.h>

namespace {

using qlsCore::QLSString;
using qlsCore::QLSStringArray;

TEST(StringArray, GrowsAndShrinksByWholeSteps)
{
    QLSStringArray array(2);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(array.Add(QLSString::Format("%d", i)), i);
    EXPECT_EQ(array.GetCount(), 7);
    EXPECT_EQ(array.GetCapacity(), 8);

    EXPECT_EQ(array.Delete(7), -1);
    EXPECT_EQ(array.Delete(-1), -1);
    EXPECT_EQ(array.Delete(3), 6);
    EXPECT_EQ(array.GetCapacity(), 8) << "two free entries are one step, kept";
    EXPECT_STREQ(array[3].getCString(), "4") << "later elements move down";
    while (array.GetCount() > 1)
        array.Delete(0);
    EXPECT_STREQ(array[0].getCString(), "6");
    EXPECT_EQ(array.GetCapacity(), 4) << "shrinks while more than one step would stay free";
    array.Delete(0);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(array.GetCount(), 0);

    array.Add("x");
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.Add("y"), 0);
}

TEST(StringArray, CopiesShareElementBlocks)
{
    QLSStringArray array;
    array.Add("first");
    array.Add(QLSString("second"));
    QLSStringArray copy(array);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy[1].getCString(), array[1].getCString());
    copy[1].Append("!");
    EXPECT_STREQ(array.Get(1).getCString(), "second");

    QLSStringArray assigned(8);
    assigned.Add("gone");
    assigned = copy;
    ASSERT_EQ(assigned.GetCount(), 2);
    EXPECT_STREQ(assigned[1].getCString(), "second!");
}

TEST(StringArray, NameValueLookups)
{
    QLSStringArray array;
    array.Add("Width", "640");
    array.Add("=hidden");
    array.Add("plain");
    array.Add("Path=a=b");
    array.Add("empty=");
    EXPECT_STREQ(array[0].getCString(), "Width=640");

    EXPECT_EQ(array.IndexOfName("WIDTH"), 0);
    EXPECT_EQ(array.IndexOfName("path"), 3);
    EXPECT_EQ(array.IndexOfName(""), -1) << "an empty name never matches";
    EXPECT_EQ(array.IndexOfName("plain"), -1);
    EXPECT_STREQ(array.GetValueByName("path").getCString(), "a=b");
    EXPECT_STREQ(array.GetValueByName("missing").getCString(), "");
    EXPECT_STREQ(array.GetNameByIndex(1).getCString(), "");
    EXPECT_STREQ(array.GetValueByIndex(1).getCString(), "") << "a leading '=' starts no value";
    EXPECT_STREQ(array.GetNameByIndex(2).getCString(), "");
    EXPECT_STREQ(array.GetValueByIndex(2).getCString(), "");
    EXPECT_STREQ(array.GetNameByIndex(4).getCString(), "empty");
    EXPECT_STREQ(array.GetValueByIndex(4).getCString(), "");
}

TEST(StringBuilder, JoinsPartsInOrder)
{
    const QLSString a("a"), d("d");
    EXPECT_STREQ((a % "b" % 'c' % d).combine().getCString(), "abcd");
    EXPECT_STREQ(('<' % a + "|" + d + '>').combine().getCString(), "<a|d>");
    qlsCore::QLSStringBuilder builder = "x" % a;
    builder.add(QLSString()).add(d);
    EXPECT_STREQ(builder.combine().getCString(), "xad");
    EXPECT_STREQ(builder.combine().getCString(), "xad") << "combining keeps the parts";
    EXPECT_TRUE(qlsCore::QLSStringBuilder().combine().IsEmpty());
}

TEST(MultiChar, TagsPackFirstCharacterLowest)
{
    const qlsCore::qrlMChar4 tag("ab");
    EXPECT_EQ(static_cast<uint32_t>(tag), 0x6261u);
    EXPECT_TRUE(tag == "ab");
    EXPECT_TRUE(tag == 0x6261u);
    EXPECT_FALSE(tag == "abc");
    EXPECT_TRUE(qlsCore::qrlMChar4("abcdef") == qlsCore::qrlMChar4(QLSString("abcd")));
    EXPECT_STREQ(QLSString(qlsCore::qrlMChar4("abcdef")).getCString(), "abcd");
    EXPECT_STREQ(QLSString::FromMultiChar4(qlsCore::qrlMChar4(0x00430041u)).getCString(), "A")
        << "the text ends at the first zero byte";
    EXPECT_EQ(static_cast<uint32_t>(qlsCore::qrlMChar4()), 0u);

    const qlsCore::qrlMChar8 wide(QLSString("LONGNAME+"));
    EXPECT_TRUE(wide == "LONGNAME");
    EXPECT_STREQ(QLSString::FromMultiChar8(wide).getCString(), "LONGNAME");
    EXPECT_EQ(static_cast<uint64_t>(qlsCore::qrlMChar8("\xFF")), 0xFFu);
}

TEST(UrlText, EncodeAndDecode)
{
    EXPECT_STREQ(qlsCore::urlEncode("a b%:?$=+~\x7F\xE9!").getCString(), "a%20b%25%3A%3F%24%3D%2B~%7F%E9!");
    EXPECT_STREQ(qlsCore::urlEncodeCharacter('/').getCString(), "/");
    EXPECT_STREQ(qlsCore::urlEncodeCharacter('\n').getCString(), "%0A");
    EXPECT_TRUE(qlsCore::urlMustEncodeCharacter(' '));
    EXPECT_FALSE(qlsCore::urlMustEncodeCharacter('&'));

    EXPECT_STREQ(qlsCore::urlDecode("a+b%%c%3a%3F%4").getCString(), "a b%c:?%4");
    EXPECT_STREQ(qlsCore::urlDecode("%zz%").getCString(), "%zz%");
    const QLSString original("x=1&y=a b:c?\xE9");
    EXPECT_EQ(qlsCore::urlDecode(qlsCore::urlEncode(original)), original);

    const char digits[] = "09AFafg/";
    const int values[] = {0, 9, 10, 15, 10, 15, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(qlsCore::hexValueOf(digits[i]), values[i]) << digits[i];
}

} // namespace
