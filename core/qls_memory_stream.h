// An unbuffered stream over a memory block that grows in 4096-byte steps; below 4 GiB.
#pragma once

#include "core/qls_stream.h"

class QLSMemoryStream : public QLSStream {
public:
    static constexpr int64_t growthStep = 4096;
    // Writes that would take the size beyond this fail, so positions fit in 32 bits.
    static constexpr int64_t sizeLimit = 0xFFFFFFFF;

    // A zero-filled block of the capacity rounded up to the growth step; none for 0.
    explicit QLSMemoryStream(uint64_t initialCapacity = 0);
    ~QLSMemoryStream() override;

    int64_t GetCapacity() const { return capacity_; }

    // Cut to what remains after the position; a count of 0 or below reads nothing.
    int64_t _read(void* buffer, int64_t count) override;
    int64_t _write(const void* buffer, int64_t count) override;
    // Clamped to [0, size].
    int64_t _seek(QLSStreamPosition from, int64_t offset) override;
    int64_t _getPosition() override;
    int64_t _getSize() override;
    int64_t _sync() override;

private:
    // Grows the block to hold needed bytes; false when that is too much.
    bool reserve(int64_t needed);

    uint8_t* data_ = nullptr;
    int64_t capacity_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
};
