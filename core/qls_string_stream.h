// An unbuffered stream over a library string, for text that is built up or read in memory.
#pragma once

#include "core/qls_stream.h"
#include "core/qls_string.h"

class QLSStringStream : public QLSStream {
public:
    // The content starts as n spaces.
    explicit QLSStringStream(uint64_t n = 0);

    const qlsCore::QLSString& GetContent() const { return content_; }

    int64_t _read(void* buffer, int64_t count) override;
    // Writing past the end first pads the content with spaces. A zero byte ends the content
    // there, as it ends any library string.
    int64_t _write(const void* buffer, int64_t count) override;
    // Clamped to [0, content length]; an unknown origin keeps the position.
    int64_t _seek(QLSStreamPosition from, int64_t offset) override;
    int64_t _getPosition() override;
    int64_t _getSize() override;
    int64_t _sync() override;

private:
    qlsCore::QLSString content_;
    int64_t position_ = 0;
};
