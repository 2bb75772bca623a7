// The paged writer: payload gathered page by page in a block of pages, each sealed with its
// checksum and the block handed to the output's writer when full.
#include "e57/paged_writer.h"

#include "e57/crc32c.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace e57 {
namespace {

constexpr size_t kBlockPages = 256;

using e57Format::kPagePayload;
using e57Format::kPageSize;

// Seals a page: the checksum of its payload, most significant byte first as every reader expects.
void storeChecksum(uint8_t* page)
{
    const uint32_t crc = crc32c(page, kPagePayload);
    page[kPagePayload + 0] = static_cast<uint8_t>(crc >> 24);
    page[kPagePayload + 1] = static_cast<uint8_t>(crc >> 16);
    page[kPagePayload + 2] = static_cast<uint8_t>(crc >> 8);
    page[kPagePayload + 3] = static_cast<uint8_t>(crc);
}

} // namespace

PagedWriter::PagedWriter(platform::BufferedWriter& out) : out_(out), buffer_(kBlockPages * kPageSize) {}

void PagedWriter::sealPage()
{
    uint8_t* page = currentPage();
    storeChecksum(page);
    const auto pinned = pinned_.find(pagesWritten_);
    if (pinned != pinned_.end())
        std::memcpy(pinned->second.data(), page, kPagePayload);
    ++pagesWritten_;
    ++bufferedPages_;
    pageFill_ = 0;
}

bool PagedWriter::flushPages()
{
    if (bufferedPages_ == 0 || failed())
        return !failed();
    const size_t count = bufferedPages_ * kPageSize;
    bufferedPages_ = 0;
    return out_.handOver(buffer_.data(), count);
}

bool PagedWriter::write(const void* bytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(bytes);
    while (count > 0 && !failed()) {
        const size_t part = std::min<size_t>(count, kPagePayload - pageFill_);
        std::memcpy(currentPage() + pageFill_, source, part);
        pageFill_ += static_cast<uint32_t>(part);
        logical_ += part;
        source += part;
        count -= part;
        if (pageFill_ == kPagePayload) {
            sealPage();
            if (bufferedPages_ == kBlockPages)
                flushPages();
        }
    }
    return !failed();
}

bool PagedWriter::align()
{
    static constexpr uint8_t zeros[e57Format::kAlignment] = {};
    const size_t rest = logical_ % e57Format::kAlignment;
    return rest == 0 ? !failed() : write(zeros, e57Format::kAlignment - rest);
}

void PagedWriter::pin(uint64_t offset, size_t count)
{
    if (count == 0)
        return;
    for (uint64_t page = offset / kPagePayload; page <= (offset + count - 1) / kPagePayload; ++page)
        pinned_.try_emplace(page);
}

bool PagedWriter::patch(uint64_t offset, const void* bytes, size_t count)
{
    const auto* source = static_cast<const uint8_t*>(bytes);
    if (offset > logical_ || count > logical_ - offset) {
        out_.fail(EINVAL);
        return false;
    }
    while (count > 0) {
        const uint64_t page = offset / kPagePayload;
        const size_t within = offset % kPagePayload;
        const size_t part = std::min<size_t>(count, kPagePayload - within);
        if (page == pagesWritten_) {
            std::memcpy(currentPage() + within, source, part);
        } else {
            const auto pinned = pinned_.find(page);
            if (pinned == pinned_.end()) {
                out_.fail(EINVAL);
                return false;
            }
            // The page goes out again from this copy when the file is finished.
            std::memcpy(pinned->second.data() + within, source, part);
        }
        offset += part;
        source += part;
        count -= part;
    }
    return !failed();
}

bool PagedWriter::finish()
{
    if (pageFill_ > 0) {
        std::memset(currentPage() + pageFill_, 0, kPagePayload - pageFill_);
        logical_ += kPagePayload - pageFill_;
        sealPage();
    }
    flushPages();
    for (auto& [page, payload] : pinned_) {
        if (failed() || page >= pagesWritten_)
            break;
        uint8_t sealed[kPageSize];
        std::memcpy(sealed, payload.data(), kPagePayload);
        storeChecksum(sealed);
        out_.writeAt(page * kPageSize, sealed, kPageSize);
    }
    return out_.flush();
}

} // namespace e57
