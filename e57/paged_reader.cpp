// The paged reader: one page at a time, its CRC-32C compared with the big-endian one it ends in.
#include "e57/paged_reader.h"

#include "e57/crc32c.h"
#include "e57/e57_layout.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstring>

namespace e57 {

using e57Format::kPagePayload;
using e57Format::kPageSize;

PagedReader::PagedReader(const std::string& path) : page_(kPageSize)
{
    static_assert(kPagePayloadBytes == kPagePayload);
    file_ = platform::openFile(path.c_str(), platform::Access::Read, platform::Creation::OpenExisting);
    if (file_ < 0) {
        error_ = "cannot be opened (" + std::string(std::strerror(platform::lastError())) + ")";
        return;
    }
    const int64_t size = platform::fileSize(file_);
    if (size <= 0 || size % kPageSize != 0)
        error_ = "is not whole pages long";
    else
        pages_ = uint64_t(size) / kPageSize;
}

PagedReader::~PagedReader()
{
    if (file_ >= 0)
        platform::closeFile(file_);
}

bool PagedReader::loadPage(uint64_t page)
{
    if (page == loaded_)
        return true;
    if (platform::seekFile(file_, int64_t(page * kPageSize), platform::SeekOrigin::Begin) < 0 ||
        platform::readFile(file_, page_.data(), kPageSize) != int64_t{kPageSize}) {
        error_ = "page " + std::to_string(page) + " cannot be read";
        return false;
    }
    const uint32_t stored = uint32_t(page_[kPagePayload]) << 24 | uint32_t(page_[kPagePayload + 1]) << 16 |
                            uint32_t(page_[kPagePayload + 2]) << 8 | uint32_t(page_[kPagePayload + 3]);
    if (crc32c(page_.data(), kPagePayload) != stored) {
        error_ = "page " + std::to_string(page) + " fails its checksum";
        return false;
    }
    loaded_ = page;
    return true;
}

bool PagedReader::read(uint64_t offset, void* out, size_t count)
{
    if (!ok())
        return false;
    if (offset > logicalLength() || count > logicalLength() - offset) {
        error_ = "a section lies beyond the file's end";
        return false;
    }
    auto* to = static_cast<uint8_t*>(out);
    while (count > 0) {
        if (!loadPage(offset / kPagePayload))
            return false;
        const size_t within = size_t(offset % kPagePayload);
        const size_t taken = std::min<size_t>(count, kPagePayload - within);
        std::memcpy(to, page_.data() + within, taken);
        to += taken;
        offset += taken;
        count -= taken;
    }
    return true;
}

bool logicalOffset(uint64_t physical, uint64_t& logical)
{
    if (physical % kPageSize >= kPagePayload)
        return false;
    logical = physical / kPageSize * kPagePayload + physical % kPageSize;
    return true;
}

} // namespace e57
