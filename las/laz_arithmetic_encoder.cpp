// The range coder: models adapt on a schedule that lengthens as they learn, exactly as the
// decoders adapt theirs, so both sides keep the same probabilities.
#include "las/laz_arithmetic_encoder.h"

#include <algorithm>

namespace laz {

namespace {

constexpr uint32_t kMinLength = 0x01000000;  // below this the top byte is settled and shifted out
constexpr uint32_t kBitLengthShift = 13;
constexpr uint32_t kBitMaxCount = 1u << kBitLengthShift;
constexpr uint32_t kSymbolLengthShift = 15;
constexpr uint32_t kSymbolMaxCount = 1u << kSymbolLengthShift;

} // namespace

void BitModel::update()
{
    bitCount_ += updateCycle_;
    if (bitCount_ > kBitMaxCount) {
        bitCount_ = (bitCount_ + 1) >> 1;
        bit0Count_ = (bit0Count_ + 1) >> 1;
        if (bit0Count_ == bitCount_)
            ++bitCount_;
    }
    const uint32_t scale = 0x80000000u / bitCount_;
    bit0Probability_ = (bit0Count_ * scale) >> (31 - kBitLengthShift);
    updateCycle_ = std::min<uint32_t>((5 * updateCycle_) >> 2, 64);
    bitsUntilUpdate_ = updateCycle_;
}

SymbolModel::SymbolModel(uint32_t symbols)
    : symbols_(symbols), lastSymbol_(symbols - 1), updateCycle_(symbols), distribution_(symbols),
      symbolCount_(symbols, 1)
{
    update();
    symbolsUntilUpdate_ = updateCycle_ = (symbols + 6) >> 1;
}

void SymbolModel::update()
{
    totalCount_ += updateCycle_;
    if (totalCount_ > kSymbolMaxCount) {
        totalCount_ = 0;
        for (uint32_t& count : symbolCount_) {
            count = (count + 1) >> 1;
            totalCount_ += count;
        }
    }
    const uint32_t scale = 0x80000000u / totalCount_;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < symbols_; ++k) {
        distribution_[k] = (scale * sum) >> (31 - kSymbolLengthShift);
        sum += symbolCount_[k];
    }
    updateCycle_ = std::min((5 * updateCycle_) >> 2, (symbols_ + 6) << 3);
    symbolsUntilUpdate_ = updateCycle_;
}

void ArithmeticEncoder::encodeBit(BitModel& model, uint32_t bit)
{
    const uint32_t bound = model.bit0Probability_ * (length_ >> kBitLengthShift);
    if (bit == 0) {
        length_ = bound;
        ++model.bit0Count_;
    } else {
        add(bound);
        length_ -= bound;
    }
    if (length_ < kMinLength)
        renormalise();
    if (--model.bitsUntilUpdate_ == 0)
        model.update();
}

void ArithmeticEncoder::encodeSymbol(SymbolModel& model, uint32_t symbol)
{
    const uint32_t low = model.distribution_[symbol];
    if (symbol == model.lastSymbol_) {
        const uint32_t bound = low * (length_ >> kSymbolLengthShift);
        add(bound);
        length_ -= bound;
    } else {
        length_ >>= kSymbolLengthShift;
        const uint32_t bound = low * length_;
        add(bound);
        length_ = model.distribution_[symbol + 1] * length_ - bound;
    }
    if (length_ < kMinLength)
        renormalise();
    ++model.symbolCount_[symbol];
    if (--model.symbolsUntilUpdate_ == 0)
        model.update();
}

void ArithmeticEncoder::writeBits(uint32_t bits, uint32_t value)
{
    // More than 19 bits at once would leave too little of the interval: the low 16 go first.
    if (bits > 19) {
        shiftOut(16, value & 0xFFFF);
        value >>= 16;
        bits -= 16;
    }
    shiftOut(bits, value);
}

void ArithmeticEncoder::shiftOut(uint32_t bits, uint32_t value)
{
    length_ >>= bits;
    add(value * length_);
    if (length_ < kMinLength)
        renormalise();
}

void ArithmeticEncoder::done()
{
    // The shortest value inside the interval; a long interval needs one byte fewer to settle it.
    const bool anotherByte = length_ > 2 * kMinLength;
    if (anotherByte) {
        add(kMinLength);
        length_ = kMinLength >> 1;
    } else {
        add(kMinLength >> 1);
        length_ = kMinLength >> 9;
    }
    renormalise();
    // The decoders read four bytes ahead of the last one that matters.
    out_.insert(out_.end(), anotherByte ? 3 : 2, 0);
}

void ArithmeticEncoder::add(uint32_t amount)
{
    const uint32_t before = base_;
    base_ += amount;
    if (base_ < before)
        propagateCarry();
}

void ArithmeticEncoder::propagateCarry()
{
    // A carry always finds a byte of this code: the base cannot overflow before the first byte
    // is shifted out.
    size_t at = out_.size();
    while (at > start_ && out_[at - 1] == 0xFF)
        out_[--at] = 0;
    if (at > start_)
        ++out_[at - 1];
}

void ArithmeticEncoder::renormalise()
{
    do {
        out_.push_back(static_cast<uint8_t>(base_ >> 24));
        base_ <<= 8;
    } while ((length_ <<= 8) < kMinLength);
}

} // namespace laz
