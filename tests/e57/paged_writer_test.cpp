// The paged layout: checksummed pages, logical and physical offsets, patches of pinned pages
// across a page boundary, and the first failure of the sink kept.
#include "e57/e57_layout.h"
#include "e57/paged_writer.h"
#include "support/e57_read_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using testing_support::referenceCrc32c;

// Takes bytes until a limit, then refuses with ENOSPC: a full disk.
class FullDiskSink final : public platform::ByteSink {
public:
    // The limit counts bytes across all calls to put.
    explicit FullDiskSink(size_t limit) : limit_(limit) {}
    int64_t put(const void*, int64_t count) override
    {
        // A put that would pass the limit writes nothing, sets errno to ENOSPC and returns -1, as
        // a full disk's write call would.
        if (taken_ + static_cast<size_t>(count) > limit_) {
            errno = ENOSPC;
            return -1;
        }
        taken_ += static_cast<size_t>(count);
        return count;
    }
    // Writes at an offset are accepted uncounted, so only sequential output can reach the limit.
    int64_t putAt(uint64_t, const void*, int64_t count) override { return count; }

private:
    size_t limit_, taken_ = 0;
};

// Keeps the first 1020 payload bytes of each whole 1024-byte page and drops the 4-byte checksum; a
// trailing partial page is ignored.
std::string payloadOf(const std::string& file)
{
    std::string payload;
    for (size_t page = 0; page < file.size() / 1024; ++page)
        payload += file.substr(page * 1024, 1020);
    return payload;
}

TEST(PagedWriter, CutsBytesIntoChecksummedPages)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::PagedWriter writer(out);
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i * 7);
    ASSERT_TRUE(writer.write(bytes.data(), bytes.size()));
    EXPECT_EQ(writer.logicalPosition(), 3000u);
    // 3000 logical bytes fill two payloads of 1020 (2040 bytes), leaving 960 in the third page: 2
    // × 1024 + 960 = 3008.
    EXPECT_EQ(writer.physicalPosition(), 2u * 1024 + (3000 - 2040));
    ASSERT_TRUE(writer.finish());

    const std::string& file = sink.bytes();
    // finish completes the last page, so the file has three full pages.
    ASSERT_EQ(file.size(), 3u * 1024);
    EXPECT_EQ(writer.physicalLength(), file.size());
    for (size_t page = 0; page < 3; ++page) {
        const auto* start = reinterpret_cast<const uint8_t*>(file.data()) + page * 1024;
        const uint32_t crc = referenceCrc32c(start, 1020);
        // Big-endian, unlike every other number of the format.
        EXPECT_EQ(start[1020], crc >> 24) << page;
        EXPECT_EQ(start[1023], crc & 0xFF) << page;
    }
    const std::string payload = payloadOf(file);
    EXPECT_EQ(payload.substr(0, 3000), bytes);
    // The last page is padded with 3 × 1020 - 3000 = 60 zero bytes.
    EXPECT_EQ(payload.substr(3000), std::string(3 * 1020 - 3000, '\0'));
}

TEST(PagedWriter, AlignsToFourLogicalBytes)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::PagedWriter writer(out);
    writer.write("abcde", 5);
    writer.align();
    EXPECT_EQ(writer.logicalPosition(), 8u);
    // At a multiple of four, align adds nothing.
    writer.align();
    EXPECT_EQ(writer.logicalPosition(), 8u);
}

TEST(PagedWriter, PatchesPinnedBytesAcrossAPageBoundaryAfterTheyWereWritten)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::PagedWriter writer(out);
    // 1016 bytes of filler put the pinned range 1016..1023 across the 1020-byte payload boundary
    // of page 0.
    const std::string filler(1016, 'f');
    writer.write(filler.data(), filler.size());
    // The pin comes before the bytes are written, so both pages are kept for a later patch.
    writer.pin(1016, 8);  // the last four bytes of page 0 and the first four of page 1
    writer.write("XXXXXXXX", 8);
    const std::string many(600 * 1020, 'm');  // page 0 and 1 leave the writer's block
    writer.write(many.data(), many.size());
    // The patch succeeds after both pages have left the writer's block, and each page's checksum
    // must then cover the new bytes.
    ASSERT_TRUE(writer.patch(1016, "01234567", 8));
    ASSERT_TRUE(writer.finish());

    const testing_support::E57ReadBack pagesOnly(sink.bytes());
    // No file header was written, so the read-back is expected to stop at the signature, after the
    // pages were accepted.
    EXPECT_EQ(pagesOnly.error().rfind("bad signature", 0), 0u) << pagesOnly.error();  // every checksum held
    EXPECT_EQ(payloadOf(sink.bytes()).substr(1016, 8), "01234567");
}

TEST(PagedWriter, RefusesToPatchAPageThatWasNotPinned)
{
    platform::MemorySink sink;
    platform::BufferedWriter out(sink, 0);
    e57::PagedWriter writer(out);
    const std::string many(3 * 1020, 'm');
    writer.write(many.data(), many.size());
    // Page 0 was never pinned, so the patch is refused with EINVAL.
    EXPECT_FALSE(writer.patch(100, "z", 1));
    EXPECT_EQ(writer.error(), EINVAL);
    // Offset 3060 is the logical end of what was written.
    EXPECT_FALSE(writer.patch(3 * 1020, "z", 1));  // past the end
    // After a refused patch, finish also fails.
    EXPECT_FALSE(writer.finish());
}

TEST(PagedWriter, KeepsTheFirstFailureOfTheSink)
{
    // The writer's block of 300 pages exceeds the 100-page limit, so the sink refuses during the
    // write.
    FullDiskSink sink(100 * 1024);  // less than the writer's first block of pages
    platform::BufferedWriter out(sink, 0);
    e57::PagedWriter writer(out);
    const std::string block(300 * 1020, 'b');
    EXPECT_FALSE(writer.write(block.data(), block.size()));
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.error(), ENOSPC);
    // Once failed, every later call fails and the error stays the first one, ENOSPC.
    EXPECT_FALSE(writer.write("x", 1));
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.error(), ENOSPC);
}

} // namespace
