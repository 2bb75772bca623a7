// The item models: which fields changed, then each changed field against its prediction, with
// contexts drawn from the return numbers and from how large the last differences were.
#include "las/laz_item_models.h"

#include "platform/little_endian.h"

#include <cstring>

using qlsCore::loadLE;

namespace laz {

namespace {

// A record's return map (contexts of intensity and x, y) by number of returns and return number.
constexpr uint8_t kReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},      {13, 1, 2, 4, 7, 11, 11, 10},
    {12, 3, 4, 5, 8, 12, 12, 11},    {11, 6, 7, 8, 9, 13, 13, 12},     {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};
// The return level (context of z): how far the return is from the middle one.
constexpr uint8_t kReturnLevel[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5},
                                        {3, 2, 1, 0, 1, 2, 3, 4}, {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2},
                                        {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// A byte difference (-255 .. 255) onto 0 .. 255.
uint32_t foldByte(int difference)
{
    return uint32_t(difference < 0 ? difference + 256 : difference > 255 ? difference - 256 : difference);
}

int clampByte(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

uint32_t evenPart(uint32_t value)
{
    return value & ~1u;
}

} // namespace

void StreamingMedian5::add(int32_t v)
{
    auto& s = values_;
    if (high_) {
        if (v < s[2]) {
            s[4] = s[3];
            s[3] = s[2];
            if (v < s[0]) {
                s[2] = s[1];
                s[1] = s[0];
                s[0] = v;
            } else if (v < s[1]) {
                s[2] = s[1];
                s[1] = v;
            } else {
                s[2] = v;
            }
        } else {
            if (v < s[3]) {
                s[4] = s[3];
                s[3] = v;
            } else {
                s[4] = v;
            }
            high_ = false;
        }
    } else {
        if (s[2] < v) {
            s[0] = s[1];
            s[1] = s[2];
            if (s[4] < v) {
                s[2] = s[3];
                s[3] = s[4];
                s[4] = v;
            } else if (s[3] < v) {
                s[2] = s[3];
                s[3] = v;
            } else {
                s[2] = v;
            }
        } else {
            if (s[1] < v) {
                s[0] = s[1];
                s[1] = v;
            } else {
                s[0] = v;
            }
            high_ = true;
        }
    }
}

Point10Compressor::Point10Compressor(ArithmeticEncoder& encoder, const unsigned char* first)
    : encoder_(encoder), intensity_(encoder, 16, 4), pointSourceId_(encoder, 16), dx_(encoder, 32, 2),
      dy_(encoder, 32, 22), z_(encoder, 32, 20)
{
    std::memcpy(&last_, first, sizeof(last_));
}

SymbolModel& Point10Compressor::lazyModel(std::unique_ptr<SymbolModel>& model)
{
    if (!model)
        model = std::make_unique<SymbolModel>(256);
    return *model;
}

void Point10Compressor::compress(const unsigned char* bytes)
{
    lasFormat::PointRecord0 point;
    std::memcpy(&point, bytes, sizeof(point));
    const uint32_t returnNumber = point.returnBits & 7, returnCount = (point.returnBits >> 3) & 7;
    const uint32_t map = kReturnMap[returnCount][returnNumber];
    const uint32_t level = kReturnLevel[returnCount][returnNumber];
    const uint16_t intensity = loadLE<uint16_t>(point.intensity);
    const uint16_t sourceId = loadLE<uint16_t>(point.pointSourceId), lastSourceId = loadLE<uint16_t>(last_.pointSourceId);

    const uint32_t changed = uint32_t(last_.returnBits != point.returnBits) << 5 |
                             uint32_t(lastIntensity_[map] != intensity) << 4 |
                             uint32_t(last_.classification != point.classification) << 3 |
                             uint32_t(last_.scanAngleRank != point.scanAngleRank) << 2 |
                             uint32_t(last_.userData != point.userData) << 1 | uint32_t(lastSourceId != sourceId);
    encoder_.encodeSymbol(changedValues_, changed);
    if (changed & 32)
        encoder_.encodeSymbol(lazyModel(bitByte_[last_.returnBits]), point.returnBits);
    if (changed & 16) {
        intensity_.compress(lastIntensity_[map], intensity, map < 3 ? map : 3);
        lastIntensity_[map] = intensity;
    }
    if (changed & 8)
        encoder_.encodeSymbol(lazyModel(classification_[last_.classification]), point.classification);
    if (changed & 4) {
        const int difference = int(uint8_t(point.scanAngleRank)) - int(uint8_t(last_.scanAngleRank));
        encoder_.encodeSymbol(scanAngleRank_[(point.returnBits >> 6) & 1], foldByte(difference));
    }
    if (changed & 2)
        encoder_.encodeSymbol(lazyModel(userData_[last_.userData]), point.userData);
    if (changed & 1)
        pointSourceId_.compress(lastSourceId, sourceId);

    // Coordinates as wrapping 32-bit differences, as the decoders add them back.
    const auto difference = [](const uint8_t(&now)[4], const uint8_t(&before)[4]) {
        return static_cast<int32_t>(loadLE<uint32_t>(now) - loadLE<uint32_t>(before));
    };
    const int32_t dx = difference(point.x, last_.x);
    dx_.compress(xDiffMedian_[map].get(), dx, returnCount == 1);
    xDiffMedian_[map].add(dx);

    const int32_t dy = difference(point.y, last_.y);
    const uint32_t xClass = dx_.lastClass();
    dy_.compress(yDiffMedian_[map].get(), dy, (returnCount == 1) + (xClass < 20 ? evenPart(xClass) : 20));
    yDiffMedian_[map].add(dy);

    const uint32_t xyClass = (dx_.lastClass() + dy_.lastClass()) / 2;
    const int32_t z = loadLE<int32_t>(point.z);
    z_.compress(lastHeight_[level], z, (returnCount == 1) + (xyClass < 18 ? evenPart(xyClass) : 18));
    lastHeight_[level] = z;

    last_ = point;
}

Rgb12Compressor::Rgb12Compressor(ArithmeticEncoder& encoder, const unsigned char* first) : encoder_(encoder)
{
    for (size_t i = 0; i < last_.size(); ++i)
        last_[i] = loadLE<uint16_t>(first + 2 * i);
}

void Rgb12Compressor::compress(const unsigned char* bytes)
{
    std::array<uint16_t, 3> c;
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = loadLE<uint16_t>(bytes + 2 * i);
    const auto low = [](uint16_t v) { return int(v & 0xFF); };
    const auto high = [](uint16_t v) { return int(v >> 8); };
    uint32_t used = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        used |= uint32_t(low(last_[i]) != low(c[i])) << (2 * i);
        used |= uint32_t(high(last_[i]) != high(c[i])) << (2 * i + 1);
    }
    // Bit 6: the colour is not a grey; a grey is coded by its red alone.
    const bool colour = low(c[0]) != low(c[1]) || low(c[0]) != low(c[2]) || high(c[0]) != high(c[1]) ||
                        high(c[0]) != high(c[2]);
    used |= uint32_t(colour) << 6;
    encoder_.encodeSymbol(byteUsed_, used);

    int lowDiff = 0, highDiff = 0;
    if (used & 1) {
        lowDiff = low(c[0]) - low(last_[0]);
        encoder_.encodeSymbol(diff_[0], foldByte(lowDiff));
    }
    if (used & 2) {
        highDiff = high(c[0]) - high(last_[0]);
        encoder_.encodeSymbol(diff_[1], foldByte(highDiff));
    }
    if (colour) {
        // Green and blue predicted from red's change (blue from red's and green's, averaged).
        if (used & 4)
            encoder_.encodeSymbol(diff_[2], foldByte(low(c[1]) - clampByte(lowDiff + low(last_[1]))));
        if (used & 16) {
            lowDiff = (lowDiff + low(c[1]) - low(last_[1])) / 2;
            encoder_.encodeSymbol(diff_[4], foldByte(low(c[2]) - clampByte(lowDiff + low(last_[2]))));
        }
        if (used & 8)
            encoder_.encodeSymbol(diff_[3], foldByte(high(c[1]) - clampByte(highDiff + high(last_[1]))));
        if (used & 32) {
            highDiff = (highDiff + high(c[1]) - high(last_[1])) / 2;
            encoder_.encodeSymbol(diff_[5], foldByte(high(c[2]) - clampByte(highDiff + high(last_[2]))));
        }
    }
    last_ = c;
}

} // namespace laz
