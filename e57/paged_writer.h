// The E57 physical layout: a stream of logical bytes cut into 1024-byte pages of 1020 payload
// bytes and their CRC-32C. Pages go to the output's writer in large blocks; pages holding values
// known only later (lengths, offsets) are pinned, kept in memory, patched and rewritten at the end.
#pragma once

#include "platform/buffered_writer.h"
#include "e57/e57_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace e57 {

class PagedWriter {
public:
    // The writer keeps the first failure; it should hand large blocks on (a small buffer or none).
    explicit PagedWriter(platform::BufferedWriter& out);
    PagedWriter(const PagedWriter&) = delete;
    PagedWriter& operator=(const PagedWriter&) = delete;

    // Appends logical bytes. False once any write has failed (the first error is kept).
    bool write(const void* bytes, size_t count);
    // Zero bytes up to the next logical multiple of 4.
    bool align();
    uint64_t logicalPosition() const { return logical_; }
    uint64_t physicalPosition() const { return e57Format::physicalOffset(logical_); }

    // Keeps the pages of logical bytes [offset, offset + count) for patch(); call before
    // writing past them.
    void pin(uint64_t offset, size_t count);
    // Overwrites logical bytes already written within pinned pages.
    bool patch(uint64_t offset, const void* bytes, size_t count);

    // Fills the last page with zeros, writes it and rewrites the pinned pages.
    bool finish();
    // The file's length in bytes once finished: whole pages.
    uint64_t physicalLength() const { return pagesWritten_ * e57Format::kPageSize; }

    bool failed() const { return out_.failed(); }
    // errno of the first failure, 0 while every write succeeded.
    int error() const { return out_.error(); }

private:
    using Payload = std::array<uint8_t, e57Format::kPagePayload>;

    uint8_t* currentPage() { return buffer_.data() + bufferedPages_ * e57Format::kPageSize; }
    void sealPage();
    bool flushPages();

    platform::BufferedWriter& out_;
    std::vector<uint8_t> buffer_;  // whole pages waiting for the sink, then the page being filled
    size_t bufferedPages_ = 0;
    uint32_t pageFill_ = 0;        // payload bytes in the page being filled
    uint64_t logical_ = 0;
    uint64_t pagesWritten_ = 0;    // pages handed to the sink or sealed in the buffer
    std::map<uint64_t, Payload> pinned_;
};

} // namespace e57
