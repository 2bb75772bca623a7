// String streams: padding, overwriting, clamped seeks and copying a stream into text.
#include "core/qls_memory_stream.h"
#include "core/qls_string_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the stream's content into a std::string so that EXPECT_EQ can compare and print it.
std::string content(const QLSStringStream& stream) { return stream.GetContent().getCString(); }

TEST(StringStream, StartsAsSpacesAndWritesOverOrPastTheEnd)
{
    EXPECT_EQ(content(QLSStringStream(3)), "   ");
    EXPECT_TRUE(QLSStringStream().GetContent().IsEmpty());

    // A stream built with 4 starts as four spaces. Writing at position 2 overwrites "cd" and runs
    // past the end, so the content becomes "abxyz" and the position 5.
    QLSStringStream stream(4);
    EXPECT_EQ(stream.Write("abcd"), 4);
    EXPECT_EQ(stream.SetPosition(2), 2);
    EXPECT_EQ(stream.Write("xyz"), 3);
    EXPECT_EQ(content(stream), "abxyz");
    EXPECT_EQ(stream.GetPosition(), 5);

    stream.SetPosition(1);
    EXPECT_EQ(stream.Write("Q"), 1);
    EXPECT_EQ(content(stream), "aQxyz");
    // A write of zero bytes reports 0 and leaves the size at 5.
    EXPECT_EQ(stream.Write("", 0), 0);
    EXPECT_EQ(stream.GetSize(), 5);
}

TEST(StringStream, AZeroByteEndsTheContent)
{
    QLSStringStream stream;
    // Write reports all 5 bytes, yet the content stops at the zero.
    EXPECT_EQ(stream.Write("ab\0cd", 5), 5);
    EXPECT_EQ(content(stream), "ab");
    // The position stayed past the shortened content; the next write pads up to it.
    EXPECT_EQ(stream.Write("x"), 1);
    // The position is 5 while the content has 2 characters, so 3 spaces come before the 'x'.
    EXPECT_EQ(content(stream), "ab   x");
}

TEST(StringStream, ReadsAndSeeksStayInsideTheContent)
{
    QLSStringStream stream;
    stream.Write("hello");
    char buffer[10] = {};
    EXPECT_EQ(stream.SetPosition(3), 3);
    // From position 3, only 2 of the 10 requested bytes remain; the next read at the end returns
    // 0.
    EXPECT_EQ(stream.Read(buffer, 10), 2);
    EXPECT_STREQ(buffer, "lo");
    EXPECT_EQ(stream.Read(buffer, 10), 0);

    // spEnd counts back from the end: 5 - 1 = 4. Every result is clamped to 0..5, including the
    // INT64_MIN offsets, and the unknown origin 7 gives 0.
    EXPECT_EQ(stream.Seek(QLSStream::spEnd, 1), 4);
    EXPECT_EQ(stream.Seek(QLSStream::spCurrent, -10), 0);
    EXPECT_EQ(stream.Seek(QLSStream::spBegin, 99), 5);
    EXPECT_EQ(stream.Seek(QLSStream::spEnd, INT64_MIN), 5);
    EXPECT_EQ(stream.Seek(QLSStream::spCurrent, INT64_MIN), 0);
    EXPECT_EQ(stream.Seek(static_cast<QLSStream::QLSStreamPosition>(7), 2), 0);
}

TEST(StringStream, TakesACopyOfAnotherStream)
{
    QLSMemoryStream source;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    source.Write(text.c_str());
    // Rewinds after the write, so that the whole text is there for CopyTo to copy.
    source.SetPosition(0);
    QLSStringStream target;
    EXPECT_EQ(source.CopyTo(&target), 0);
    EXPECT_EQ(content(target), text);
}

} // namespace
