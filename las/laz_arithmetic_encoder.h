// The adaptive arithmetic coder of LAZ point data: a 32-bit range coder with carry propagation,
// adaptive bit and symbol models, and raw bits, producing the bytes the format's decoders read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace laz {

// An adaptive model of one binary decision.
class BitModel {
public:
    BitModel() = default;

private:
    friend class ArithmeticEncoder;
    void update();

    uint32_t bit0Count_ = 1;
    uint32_t bitCount_ = 2;
    uint32_t bit0Probability_ = 1u << 12;  // half of the 13-bit scale
    uint32_t updateCycle_ = 4;
    uint32_t bitsUntilUpdate_ = 4;
};

// An adaptive model of symbols 0 to symbols - 1 (2 to 2048 of them).
class SymbolModel {
public:
    explicit SymbolModel(uint32_t symbols);
    uint32_t symbols() const { return symbols_; }

private:
    friend class ArithmeticEncoder;
    void update();

    uint32_t symbols_;
    uint32_t lastSymbol_;
    uint32_t totalCount_ = 0;
    uint32_t updateCycle_;
    uint32_t symbolsUntilUpdate_;
    std::vector<uint32_t> distribution_;  // cumulative, on a 15-bit scale
    std::vector<uint32_t> symbolCount_;
};

// Appends the coded bytes to out, after what out held when the coder was made.
class ArithmeticEncoder {
public:
    explicit ArithmeticEncoder(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}

    void encodeBit(BitModel& model, uint32_t bit);
    void encodeSymbol(SymbolModel& model, uint32_t symbol);
    // The low bits bits (1 to 32) of value, each equally likely.
    void writeBits(uint32_t bits, uint32_t value);
    // Ends the code: the bytes that settle the interval and the zeros the decoders read ahead.
    void done();

private:
    void shiftOut(uint32_t bits, uint32_t value);
    void add(uint32_t amount);
    void propagateCarry();
    void renormalise();

    std::vector<uint8_t>& out_;
    size_t start_;
    uint32_t base_ = 0;
    uint32_t length_ = UINT32_MAX;
};

} // namespace laz
