// Ring buffer: wrapping, all-or-nothing reads, fixed-size values and refused arguments.
#include "core/circular_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Each byte equals its index, so kBytes + n starts with the value n.
const unsigned char kBytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Ring of 8 holding 4..11 with the data wrapped past the end of the storage.
struct WrappedRing : ::testing::Test {
    void SetUp() override
    {
        // Adds 0..5, reads 0..3, then adds 6..11. The front sits at storage 4; values 6 and 7 go
        // to storage 6 and 7, and 8..11 wrap to storage 0..3. The ring is then full with 4..11.
        ASSERT_EQ(ring.Add(kBytes, 6), 6);
        unsigned char out[4];
        ASSERT_EQ(ring.Read(out, 4), 4);
        ASSERT_EQ(std::memcmp(out, kBytes, 4), 0);
        ASSERT_EQ(ring.Add(kBytes + 6, 6), 6);
    }
    QLSCircularBuffer ring{8};
};

TEST_F(WrappedRing, PeekReadsAcrossTheEndInOrder)
{
    unsigned char out[16] = {};
    EXPECT_EQ(ring.Peek(out, 16), 8);
    EXPECT_EQ(std::memcmp(out, kBytes + 4, 8), 0);
    // Offset 5 from the front is value 9; only 9, 10 and 11 remain of the 16 asked for.
    EXPECT_EQ(ring.Peek(5, out, 16), 3);
    EXPECT_EQ(std::memcmp(out, kBytes + 9, 3), 0);
    // GetAt counts from the front: index 7 is the last held byte, 11.
    EXPECT_EQ(ring.GetAt(7), 11);
    EXPECT_EQ(ring.GetBuffer()[0], 8) << "byte 4 of the data lives at storage (4 + 4) mod 8";
    EXPECT_EQ(ring.Add(kBytes, 1), 0) << "full";
}

TEST_F(WrappedRing, EmptyingByReadStartsAgainAtTheBeginning)
{
    unsigned char out[8];
    // A read larger than the count returns the 8 held bytes. Once the ring is empty, the next Add
    // writes at storage 0.
    EXPECT_EQ(ring.Read(out, 100), 8);
    EXPECT_EQ(std::memcmp(out, kBytes + 4, 8), 0);
    EXPECT_EQ(ring.Count(), 0);
    ring.Add("z", 1);
    EXPECT_EQ(ring.GetBuffer()[0], 'z');
}

TEST_F(WrappedRing, ShrinkingKeepsTheFrontBytesAtTheBlockStart)
{
    // Shrinking to 5 keeps the first five values, 4..8, and moves them to the start of storage,
    // which drops 9..11. A negative size gives back 1024 and keeps the 5 bytes.
    EXPECT_EQ(ring.SetBufferSize(5), 5);
    EXPECT_EQ(ring.Count(), 5);
    EXPECT_EQ(std::memcmp(ring.GetBuffer(), kBytes + 4, 5), 0);
    EXPECT_EQ(ring.SetBufferSize(-3), 1024);
    EXPECT_EQ(ring.Count(), 5);
    EXPECT_EQ(ring.Clear(), 1024);
    EXPECT_EQ(ring.Count(), 0);
}

TEST(CircularBuffer, ReadAllIsAllOrNothing)
{
    QLSCircularBuffer ring(8);
    ring.Add("abc", 3);
    char out[4] = {};
    // With 3 of the 4 bytes available, ReadAll reports 0 and consumes nothing, so the next ReadAll
    // of 3 still gets all of "abc".
    EXPECT_EQ(ring.ReadAll(out, 4), 0);
    EXPECT_STREQ(out, "abc") << "the available bytes are copied all the same";
    EXPECT_EQ(ring.Count(), 3);
    unsigned int value = 0;
    EXPECT_EQ(ring.ReadUInt32(value), 0);
    EXPECT_EQ(ring.SkipUInt32(), -1);
    EXPECT_EQ(ring.ReadAll(out, 3), 3);
    EXPECT_EQ(ring.Count(), 0);
}

TEST(CircularBuffer, FixedSizeValuesInStorageOrder)
{
    QLSCircularBuffer ring(8);
    const unsigned char data[] = {0x34, 0x12, 0x78, 0x56, 0xFF, 0x01, 0x02};
    ring.Add(data, sizeof data);

    unsigned short u16 = 0;
    // The expected values assume bytes copied in order onto a little-endian host: 34 12 reads as
    // 0x1234.
    EXPECT_EQ(ring.PeekUInt16(0, u16), 2);
    EXPECT_EQ(u16, 0x1234);
    unsigned int u32 = 0xAAAAAAAA;
    // Only bytes 01 02 remain at offset 5, so they fill the first two bytes of u32 and the count 2
    // is returned.
    EXPECT_EQ(ring.PeekUInt32(5, u32), 2) << "only two bytes remain at offset 5";
    unsigned char expected[4] = {0x01, 0x02, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(&u32, expected, 4), 0) << "the other bytes keep their value";

    EXPECT_EQ(ring.ReadUInt32(u32), 4);
    EXPECT_EQ(u32, 0x56781234u);
    EXPECT_EQ(ring.PeekChar(0), 0xFF);
    EXPECT_EQ(ring.ReadChar(), 0xFF) << "a 0xFF byte is 255, not the failure value";
    unsigned char u8 = 0;
    EXPECT_EQ(ring.PeekUInt8(1, u8), 1);
    EXPECT_EQ(u8, 0x02);
    // After the 4-byte read and ReadChar, only 01 02 remain; skipping them empties the ring, so
    // the calls below fail.
    EXPECT_EQ(ring.SkipUInt16(), 2);
    EXPECT_EQ(ring.ReadChar(), -1);
    EXPECT_EQ(ring.PeekChar(0), -1);
    EXPECT_EQ(ring.SkipUInt8(), -1);
}

TEST(CircularBuffer, OutOfRangeArgumentsTouchNothing)
{
    QLSCircularBuffer ring(8);
    ring.Add("abcd", 4);
    char out[8];
    unsigned short u16 = 7;
    unsigned char u8 = 7;
    struct Case {
        const char* call;
        int result;
        int expected;
    };
    // Each call runs in order as the array is initialised, all against the four bytes "abcd".
    // Out-of-range Add, Read, ReadAll, Peek and PeekUInt16 return 0, while Skip, PeekChar and
    // PeekUInt8 return -1.
    const Case cases[] = {
        {"Add(null)", ring.Add(nullptr, 3), 0},
        {"Add(-1)", ring.Add("x", -1), 0},
        {"Read(-1)", ring.Read(out, -1), 0},
        {"ReadAll(-1)", ring.ReadAll(out, -1), 0},
        {"Peek(-1 offset)", ring.Peek(-1, out, 2), 0},
        {"Peek(offset past count)", ring.Peek(4, out, 2), 0},
        {"Peek(huge offset)", ring.Peek(1 << 30, out, 2), 0},
        {"Skip(-1)", ring.Skip(-1), -1},
        {"Skip(5)", ring.Skip(5), -1},
        {"PeekChar(-1)", ring.PeekChar(-1), -1},
        {"PeekChar(count)", ring.PeekChar(4), -1},
        {"PeekUInt8(count)", ring.PeekUInt8(4, u8), -1},
        {"PeekUInt16(past count)", ring.PeekUInt16(9, u16), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_EQ(ring.Count(), 4);
    EXPECT_EQ(u16, 7);
    EXPECT_EQ(u8, 7);
    // GetAt takes its index modulo the storage size of 8: 9 gives storage 1, 'b', and -1 gives
    // storage 7, never written.
    EXPECT_EQ(ring.GetAt(-1), 0) << "wrapped to the last, still zeroed, byte of the storage";
    EXPECT_EQ(ring.GetAt(9), 'b');
}

} // namespace
