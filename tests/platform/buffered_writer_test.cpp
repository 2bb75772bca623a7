// The buffered writer: blocks handed to the sink, the sticky first error with its errno, headers
// rewritten in place.
#include "platform/buffered_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

using platform::BufferedWriter;
using platform::MemorySink;

TEST(BufferedWriter, GathersBytesIntoBlocksAndFlushesTheRest)
{
    MemorySink sink;
    BufferedWriter writer(sink, 16);
    EXPECT_TRUE(writer.write("0123456789abcdefghijklmnopqrstuvwxyz0123", 40));
    EXPECT_EQ(sink.bytes().size(), 32u);  // two full blocks
    EXPECT_EQ(writer.pending(), 8u);
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(sink.bytes(), "0123456789abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(writer.written(), 40u);
    EXPECT_EQ(writer.error(), 0);
}

TEST(BufferedWriter, FirstFailureIsKeptAndLaterWritesAreSkipped)
{
    for (size_t capacity : {size_t{0}, size_t{4}, size_t{64}}) {
        SCOPED_TRACE(capacity);
        MemorySink sink(10);
        BufferedWriter writer(sink, capacity);
        bool accepted = writer.write("abcdefgh", 8);
        accepted = writer.write("ijklmnop", 8) && accepted;
        accepted = writer.flush() && accepted;
        EXPECT_FALSE(accepted);
        EXPECT_EQ(writer.error(), ENOSPC);
        EXPECT_EQ(sink.bytes(), "abcdefghij");
        // Skipped, not retried: nothing after the failure reaches the sink.
        EXPECT_FALSE(writer.write("q", 1));
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(sink.bytes(), "abcdefghij");
        EXPECT_EQ(writer.error(), ENOSPC);
        writer.fail(EBADF);  // a later failure does not replace the first
        EXPECT_EQ(writer.error(), ENOSPC);
    }
}

TEST(BufferedWriter, LinesFormattedInPlaceAndHeadersRewritten)
{
    MemorySink sink;
    BufferedWriter writer(sink, 8);
    ASSERT_TRUE(writer.write("HDR-", 4));
    for (char c : std::string("xyz")) {
        char* room = writer.reserve(3);
        ASSERT_NE(room, nullptr);
        room[0] = c, room[1] = '\r', room[2] = '\n';
        writer.advance(3);
    }
    EXPECT_TRUE(writer.writeAt(0, "head", 4));
    EXPECT_EQ(sink.bytes(), "headx\r\ny\r\nz\r\n");
    EXPECT_EQ(writer.reserve(9), nullptr);  // more than the buffer can ever hold
    EXPECT_FALSE(writer.writeAt(100, "x", 1));  // past the end of what was written
    EXPECT_EQ(writer.error(), EINVAL);
}

// Remembers the size of every block the writer hands over, in front of a memory sink.
class BlockSizesSink final : public platform::ByteSink {
public:
    explicit BlockSizesSink(uint64_t limit = UINT64_MAX) : bytes_(limit) {}
    int64_t put(const void* bytes, int64_t count) override
    {
        sizes.push_back(count);
        return bytes_.put(bytes, count);
    }
    int64_t putAt(uint64_t offset, const void* bytes, int64_t count) override { return bytes_.putAt(offset, bytes, count); }
    const std::string& bytes() const { return bytes_.bytes(); }

    std::vector<int64_t> sizes;

private:
    MemorySink bytes_;
};

TEST(BufferedWriter, HandedOverBlocksKeepTheirPlaceAndSkipTheBuffer)
{
    BlockSizesSink sink;
    BufferedWriter writer(sink, 8);
    const std::string large = "0123456789ABCDEFGHIJ";
    EXPECT_TRUE(writer.write("abc", 3));
    EXPECT_TRUE(writer.handOver(large.data(), large.size()));  // the gathered bytes go first
    EXPECT_TRUE(writer.handOver("de", 2));                     // small: gathered like a write
    EXPECT_TRUE(writer.write("fghijk", 6));
    EXPECT_TRUE(writer.handOver(large.data(), 8));  // as large as the buffer
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(sink.bytes(), "abc" + large + "defghijk" + large.substr(0, 8));
    EXPECT_EQ(sink.sizes, (std::vector<int64_t>{3, 20, 8, 8}));
    EXPECT_EQ(writer.written(), sink.bytes().size());
}

TEST(BufferedWriter, AHandedOverBlockKeepsTheFirstFailure)
{
    const std::string large(40, 'L');
    // Refused in the gathered bytes before the block, within the block, and before a block.
    for (uint64_t limit : {uint64_t{2}, uint64_t{20}, uint64_t{5}}) {
        SCOPED_TRACE(limit);
        BlockSizesSink sink(limit);
        BufferedWriter writer(sink, 16);
        const bool gathered = writer.write("abcde", 5);
        const bool first = writer.handOver(large.data(), large.size());
        EXPECT_TRUE(gathered);
        EXPECT_FALSE(first);
        EXPECT_EQ(writer.error(), ENOSPC);
        EXPECT_EQ(sink.bytes(), ("abcde" + large).substr(0, limit));
        EXPECT_EQ(writer.written(), limit);
        // Later blocks, large or small, are skipped, not retried.
        const size_t calls = sink.sizes.size();
        EXPECT_FALSE(writer.handOver(large.data(), large.size()));
        EXPECT_FALSE(writer.handOver("x", 1));
        EXPECT_FALSE(writer.flush());
        EXPECT_EQ(sink.sizes.size(), calls);
        EXPECT_EQ(writer.error(), ENOSPC);
    }
}

TEST(BufferedWriter, ErrorTextIsTheSystemsReason)
{
    EXPECT_EQ(platform::errorText(ENOSPC), "No space left on device");
    EXPECT_EQ(platform::errorText(EFBIG), "File too large");
}

} // namespace
