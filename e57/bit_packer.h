// One field's bytestream of a compressed vector: integers of a fixed bit width packed least
// significant bit first, handed out in whole 64-bit words (so every reader's register size,
// 8 to 64 bits, divides each packet's share) and padded to the field's register at the end.
#pragma once

#include "platform/little_endian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace e57 {

// Bits that hold every value of [minimum, maximum]; 0 when they are equal.
unsigned bitsForRange(int64_t minimum, int64_t maximum);

class BitPacker {
public:
    explicit BitPacker(unsigned bits);

    // Appends value, which already lies in 0 .. 2^bits - 1 (the field's minimum subtracted).
    void add(uint64_t value)
    {
        accumulator_ |= value << filled_;
        filled_ += bits_;
        if (filled_ >= 64) {
            storeWord(accumulator_);
            filled_ -= 64;
            // The bits of value that did not fit; a shift by 64 is avoided when none are left.
            accumulator_ = filled_ > 0 ? value >> (bits_ - filled_) : 0;
        }
    }

    // Completed bytes not yet handed out (always whole words).
    size_t pending() const { return size_; }
    const uint8_t* data() const { return bytes_.data(); }
    void clear() { size_ = 0; }
    // Moves the partial word into the bytes, padded with zeros to the field's register size.
    void flushTail();
    unsigned bits() const { return bits_; }
    // The register of readers that unpack this field: 1, 2, 4 or 8 bytes.
    unsigned registerBytes() const;

private:
    // Inline, once per word of every field; the bytes keep their room from packet to packet.
    void storeWord(uint64_t word)
    {
        if (bytes_.size() - size_ < 8)
            bytes_.resize(std::max(bytes_.size() * 2, size_ + 8));
        qlsCore::storeLE(bytes_.data() + size_, word);
        size_ += 8;
    }

    unsigned bits_;
    uint64_t accumulator_ = 0;
    unsigned filled_ = 0;
    std::vector<uint8_t> bytes_;  // room; the first size_ bytes are the completed ones
    size_t size_ = 0;
};

} // namespace e57
