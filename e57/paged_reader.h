// Logical bytes of an E57 file read back through its pages, every page's checksum checked: what
// joining the files our writer made needs of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace e57 {

class PagedReader {
public:
    // Opens the file; ok() says whether it could be opened and is whole pages long.
    explicit PagedReader(const std::string& path);
    ~PagedReader();
    PagedReader(const PagedReader&) = delete;
    PagedReader& operator=(const PagedReader&) = delete;

    bool ok() const { return file_ >= 0 && error_.empty(); }
    // Why the file could not be read, empty while it could.
    const std::string& error() const { return error_; }

    // Copies count logical bytes from logical offset on into out; false (with error() set) when
    // they lie beyond the file or a page cannot be read or fails its checksum.
    bool read(uint64_t offset, void* out, size_t count);
    uint64_t logicalLength() const { return pages_ * kPagePayloadBytes; }

private:
    static constexpr uint64_t kPagePayloadBytes = 1020;

    bool loadPage(uint64_t page);

    int file_ = -1;
    uint64_t pages_ = 0;
    uint64_t loaded_ = UINT64_MAX;  // the page in page_
    std::vector<uint8_t> page_;
    std::string error_;
};

// The logical offset of a physical one; false for an offset inside a page's checksum.
bool logicalOffset(uint64_t physical, uint64_t& logical);

} // namespace e57
