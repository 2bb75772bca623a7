// Bit packing of a compressed vector field.
#include "e57/bit_packer.h"

#include <bit>

namespace e57 {

unsigned bitsForRange(int64_t minimum, int64_t maximum)
{
    if (maximum <= minimum)
        return 0;
    // The range as an unsigned difference, exact even for the full 64-bit span.
    const uint64_t range = static_cast<uint64_t>(maximum) - static_cast<uint64_t>(minimum);
    return static_cast<unsigned>(std::bit_width(range));
}

BitPacker::BitPacker(unsigned bits) : bits_(bits) {}

unsigned BitPacker::registerBytes() const
{
    return bits_ <= 8 ? 1 : bits_ <= 16 ? 2 : bits_ <= 32 ? 4 : 8;
}

void BitPacker::flushTail()
{
    if (filled_ == 0)
        return;
    const unsigned unit = registerBytes() * 8;
    const unsigned padded = (filled_ + unit - 1) / unit * unit;
    uint64_t word = accumulator_;
    bytes_.resize(std::max(bytes_.size(), size_ + padded / 8));
    for (unsigned bit = 0; bit < padded; bit += 8, word >>= 8)
        bytes_[size_++] = static_cast<uint8_t>(word);
    accumulator_ = 0;
    filled_ = 0;
}

} // namespace e57
