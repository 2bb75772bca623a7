// The integer compressor: a difference c falls in the class k of the interval
// [-(2^k - 1), 2^k]; k is coded with the context's model, c's place within it with the class's
// model (the high bits of a wide class; its low bits raw).
#include "las/laz_integer_compressor.h"

#include <algorithm>
#include <bit>

namespace laz {

IntegerCompressor::IntegerCompressor(ArithmeticEncoder& encoder, uint32_t bits, uint32_t contexts)
    : encoder_(encoder), correctorBits_(bits > 0 && bits < 32 ? bits : 32)
{
    correctorRange_ = correctorBits_ < 32 ? int64_t{1} << correctorBits_ : 0;
    correctorMin_ = correctorBits_ < 32 ? -(correctorRange_ / 2) : INT32_MIN;
    correctorMax_ = correctorBits_ < 32 ? correctorMin_ + correctorRange_ - 1 : INT32_MAX;
    classModels_.assign(contexts, SymbolModel(correctorBits_ + 1));
    correctors_.reserve(correctorBits_);
    for (uint32_t k = 1; k <= correctorBits_; ++k)
        correctors_.emplace_back(1u << std::min(k, kBitsHigh));
}

void IntegerCompressor::compress(int32_t predicted, int32_t real, uint32_t context)
{
    // The difference wraps as the decoders' addition does, then into the coded range.
    int64_t corrector = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(predicted));
    if (corrector < correctorMin_)
        corrector += correctorRange_;
    else if (corrector > correctorMax_)
        corrector -= correctorRange_;
    writeCorrector(static_cast<int32_t>(corrector), classModels_[context]);
}

void IntegerCompressor::writeCorrector(int32_t corrector, SymbolModel& classModel)
{
    const int64_t c = corrector;
    k_ = uint32_t(std::bit_width(c <= 0 ? uint64_t(-c) : uint64_t(c - 1)));
    encoder_.encodeSymbol(classModel, k_);
    if (k_ == 0) {
        encoder_.encodeBit(zeroOrOne_, uint32_t(c));
        return;
    }
    // Class 32 holds only the most negative difference: the class says it all.
    if (k_ >= 32)
        return;
    // Onto 0 .. 2^k - 1: negatives up by 2^k - 1, positives down by one.
    const uint32_t place = uint32_t(c < 0 ? c + ((int64_t{1} << k_) - 1) : c - 1);
    if (k_ <= kBitsHigh) {
        encoder_.encodeSymbol(correctors_[k_ - 1], place);
        return;
    }
    const uint32_t lowBits = k_ - kBitsHigh;
    encoder_.encodeSymbol(correctors_[k_ - 1], place >> lowBits);
    encoder_.writeBits(lowBits, place & ((1u << lowBits) - 1));
}

} // namespace laz
