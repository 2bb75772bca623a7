// Integers coded as their difference from a prediction: the size class of the difference with
// an adaptive model per context, then its place within the class.
#pragma once

#include "las/laz_arithmetic_encoder.h"

#include <cstdint>
#include <vector>

namespace laz {

class IntegerCompressor {
public:
    // Differences of bits-bit integers (wrapped into that range; 32 wraps as 32-bit integers),
    // in contexts separately adapted classes.
    IntegerCompressor(ArithmeticEncoder& encoder, uint32_t bits, uint32_t contexts = 1);

    void compress(int32_t predicted, int32_t real, uint32_t context = 0);
    // The size class of the last difference coded; the point model picks contexts with it.
    uint32_t lastClass() const { return k_; }

private:
    void writeCorrector(int32_t corrector, SymbolModel& classModel);

    static constexpr uint32_t kBitsHigh = 8;  // class bits coded with a model; the rest raw

    ArithmeticEncoder& encoder_;
    uint32_t correctorBits_;
    int64_t correctorRange_;
    int64_t correctorMin_, correctorMax_;
    uint32_t k_ = 0;
    std::vector<SymbolModel> classModels_;  // one per context
    BitModel zeroOrOne_;                    // class 0: the difference is 0 or 1
    std::vector<SymbolModel> correctors_;   // classes 1 to correctorBits_, at index class - 1
};

} // namespace laz
