// The two point item models of LAZ: format 0's twenty bytes (POINT10, version 2) and the colour
// of format 2 (RGB12, version 2). Each codes a record against the one before it in its chunk.
#pragma once

#include "las/laz_arithmetic_encoder.h"
#include "las/laz_integer_compressor.h"
#include "las/las_layout.h"

#include <array>
#include <cstdint>
#include <memory>

namespace laz {

// The median of the last five values added, kept without sorting them again.
class StreamingMedian5 {
public:
    void add(int32_t value);
    int32_t get() const { return values_[2]; }

private:
    std::array<int32_t, 5> values_{};
    bool high_ = true;
};

class Point10Compressor {
public:
    // first: the chunk's first record, stored raw; the records after it are coded against it.
    Point10Compressor(ArithmeticEncoder& encoder, const unsigned char* first);
    void compress(const unsigned char* record);

private:
    SymbolModel& lazyModel(std::unique_ptr<SymbolModel>& model);

    ArithmeticEncoder& encoder_;
    SymbolModel changedValues_{64};
    SymbolModel scanAngleRank_[2] = {SymbolModel(256), SymbolModel(256)};  // by scan direction
    // By the previous record's byte: made when a context is first met, as the decoders make them.
    std::array<std::unique_ptr<SymbolModel>, 256> bitByte_, classification_, userData_;
    IntegerCompressor intensity_;
    IntegerCompressor pointSourceId_;
    IntegerCompressor dx_, dy_, z_;
    std::array<StreamingMedian5, 16> xDiffMedian_, yDiffMedian_;  // by return map
    std::array<uint16_t, 16> lastIntensity_{};
    std::array<int32_t, 8> lastHeight_{};  // by return level
    lasFormat::PointRecord0 last_;
};

class Rgb12Compressor {
public:
    Rgb12Compressor(ArithmeticEncoder& encoder, const unsigned char* first);
    void compress(const unsigned char* colour);

private:
    ArithmeticEncoder& encoder_;
    SymbolModel byteUsed_{128};
    std::array<SymbolModel, 6> diff_ = {SymbolModel(256), SymbolModel(256), SymbolModel(256),
                                        SymbolModel(256), SymbolModel(256), SymbolModel(256)};
    std::array<uint16_t, 3> last_{};
};

} // namespace laz
