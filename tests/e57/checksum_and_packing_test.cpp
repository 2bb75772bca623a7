// The page checksum against published CRC-32C values, and the bit widths of field ranges.
#include "e57/bit_packer.h"
#include "e57/crc32c.h"
#include "support/e57_read_back.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Crc32c, GivesThePublishedValues)
{
    const std::string check = "123456789";
    EXPECT_EQ(e57::crc32c(check.data(), check.size()), 0xE3069283u);
    EXPECT_EQ(e57::crc32c(nullptr, 0), 0u);
    const std::vector<uint8_t> eights(8, 123);
    EXPECT_EQ(e57::crc32c(eights.data(), eights.size()), 3786498929u);
    // A whole page, through the eight-byte path and every table.
    std::vector<uint8_t> page(1024);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(e57::crc32c(page.data(), page.size()), 752840335u);
    // Unaligned starts and lengths off the eight-byte steps agree with the bitwise definition.
    for (size_t length : {1u, 7u, 9u, 1019u, 1020u})
        EXPECT_EQ(e57::crc32c(page.data() + 3, length), testing_support::referenceCrc32c(page.data() + 3, length))
            << length;
}

TEST(BitsForRange, CountsTheBitsOfTheSpan)
{
    struct Case {
        int64_t minimum, maximum;
        unsigned bits;
    };
    const Case cases[] = {
        {0, 0, 0},         {5, 5, 0},        {3, 2, 0},       {0, 1, 1},         {0, 2, 2},
        {0, 255, 8},       {0, 256, 9},      {-1, 0, 1},      {0, 65535, 16},    {-2147483648, 2147483647, 32},
        {-100000, 99999, 18}, {INT64_MIN, INT64_MAX, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e57::bitsForRange(c.minimum, c.maximum), c.bits) << c.minimum << " .. " << c.maximum;
}

TEST(BitPacker, PacksLeastSignificantBitFirstAcrossWords)
{
    e57::BitPacker packer(13);
    std::vector<uint64_t> values;
    for (uint64_t i = 0; i < 20; ++i)
        values.push_back((i * 2654435761u) & 0x1FFF);
    for (uint64_t value : values)
        packer.add(value);
    packer.flushTail();
    // 260 bits: four whole words and a tail padded to the 16-bit register.
    ASSERT_EQ(packer.pending(), 34u);
    EXPECT_EQ(packer.registerBytes(), 2u);
    for (size_t i = 0; i < values.size(); ++i) {
        uint64_t value = 0;
        for (unsigned b = 0; b < 13; ++b) {
            const size_t bit = i * 13 + b;
            value |= uint64_t{(packer.data()[bit / 8] >> (bit % 8)) & 1u} << b;
        }
        EXPECT_EQ(value, values[i]) << i;
    }
}

// Words handed out packet by packet (and the room they leave reused) join into the stream that
// one packet would have held.
TEST(BitPacker, WordsHandedOutBetweenPacketsJoinIntoTheWholeStream)
{
    e57::BitPacker whole(11), packets(11);
    std::string joined;
    for (uint64_t i = 0; i < 500; ++i) {
        const uint64_t value = (i * 40503u) & 0x7FF;
        whole.add(value);
        packets.add(value);
        if (i % 37 == 36) {
            joined.append(reinterpret_cast<const char*>(packets.data()), packets.pending());
            packets.clear();
            EXPECT_EQ(packets.pending(), 0u);
        }
    }
    whole.flushTail();
    packets.flushTail();
    joined.append(reinterpret_cast<const char*>(packets.data()), packets.pending());
    EXPECT_EQ(joined, std::string(reinterpret_cast<const char*>(whole.data()), whole.pending()));
}

TEST(BitPacker, KeepsWholeSixtyFourBitValues)
{
    e57::BitPacker packer(64);
    packer.add(0x0123456789ABCDEFull);
    packer.add(UINT64_MAX);
    packer.flushTail();
    ASSERT_EQ(packer.pending(), 16u);
    EXPECT_EQ(packer.data()[0], 0xEF);
    EXPECT_EQ(packer.data()[7], 0x01);
    EXPECT_EQ(packer.data()[8], 0xFF);
    EXPECT_EQ(packer.data()[15], 0xFF);
}

} // namespace
