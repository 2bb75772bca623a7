// Field tables, sizes, little-endian coding and the after-read rules of raw scan records.
#include "raw/raw_layout.h"

#include "platform/little_endian.h"
#include "raw/scan_tables.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Every descriptor field in file order; versions store a prefix of it.
constexpr RawFieldSpan kDescriptorFields[] = {
    {0, 4, 1},                          // magic
    {4, 4, 1},   {8, 4, 1},  {12, 4, 1}, {16, 4, 1}, {20, 4, 1},
    {24, 4, 1},  {28, 4, 1}, {32, 4, 1}, {36, 4, 1},  // scan mode to points per column
    {40, 8, 1},  {48, 8, 1},              // times
    {56, 8, 1},  {64, 8, 1}, {72, 8, 1},  // GPS
    {80, 4, 1},  {84, 4, 1}, {88, 4, 1},  // resolutions and columns of a turn
    {92, 1, 16},                          // serial number
    {108, 1, 8}, {116, 1, 8},             // firmware texts
    {124, 1, 132},                        // reserved, stored only by version 1
};
// Prefix lengths of kDescriptorFields: 10 spans run from the magic through points per column, 15
// add the times and GPS, 18 add the resolutions and columns of a turn, 19 add the serial number
// and 21 add both firmware texts.
constexpr size_t kFieldsToTimes = 10;
constexpr size_t kFieldsToGps = 15;
constexpr size_t kFieldsToResolutions = 18;
constexpr size_t kFieldsToSerial = 19;
constexpr size_t kFieldsToFirmware = 21;

// The spans total 4 + 8 + 28 + 8 = 48 bytes; dropping the magic span leaves the 44 bytes of
// version 1. The reserved spans have width 1, so their bytes are copied unchanged.
constexpr RawFieldSpan kColumnHeaderFields[] = {
    {0, 4, 1},  // magic
    {4, 1, 8},
    {12, 4, 7},  // vertical start to EDM temperature
    {40, 1, 8},
};

// Instrument data as four-byte words, doubles and the padding between order and coefficients.
constexpr uint16_t kDataStart = kRawInstrumentHeaderSize;
// The spans must lie back to back, since decodeSpans advances through the file bytes by each
// span's size. The first covers 8 + 4000 + 4 words, which is 16048 bytes, and ends where the
// doubles start. Then come 24 bytes of doubles, the order, 4 padding bytes, 40 bytes of
// coefficients and the two ranges, ending at 16128 = kRawInstrumentDataSize.
constexpr RawFieldSpan kInstrumentDataFields[] = {
    {kDataStart + 0, 4, 8 + kRawCorrectionTableSize + kRawPassOffsetCount},
    {kDataStart + 16048, 8, 3},
    {kDataStart + 16072, 4, 1},
    {kDataStart + 16076, 1, 4},
    {kDataStart + 16080, 8, kRawPulseWidthCoefficientCount},
    {kDataStart + 16120, 4, 2},
};

constexpr RawFieldSpan kInstrumentHeaderSpan = {0, 4, 4};
constexpr RawFieldSpan kFileHeaderSpan = {0, 4, 2};
constexpr RawFieldSpan kPointSpan = {0, 4, 2};

// Each span writes at its own record offset, but reads the file bytes one after another. So the
// span order is the file order, and bytes must hold the sum of their fileSize() values.
void decodeSpans(void* record, std::span<const RawFieldSpan> spans, const uint8_t* bytes)
{
    for (const RawFieldSpan& span : spans) {
        rawDecodeSpan(record, span, bytes);
        bytes += span.fileSize();
    }
}

void encodeSpans(const void* record, std::span<const RawFieldSpan> spans, uint8_t* bytes)
{
    for (const RawFieldSpan& span : spans) {
        rawEncodeSpan(record, span, bytes);
        bytes += span.fileSize();
    }
}

} // namespace

// Thresholds are tested from the oldest version upward, and the first one the version falls below
// decides the layout. Every layout from version 5 through 12 comes to 128 file bytes; version 5,
// for example, has 15 spans of 80 bytes plus 48 reserved bytes.
RawDescriptorLayout rawDescriptorLayout(uint32_t version)
{
    const std::span<const RawFieldSpan> all(kDescriptorFields);
    if (version < kRawVersionWithDescriptorMagic)
        return {all.subspan(1), 0, true};
    if (version < kRawVersionWithTimesAndGps)
        return {all.first(kFieldsToTimes), 0, false};
    if (version < kRawVersionWithResolutions)
        return {all.first(kFieldsToGps), 48, false};
    if (version < kRawVersionWithSerial)
        return {all.first(kFieldsToResolutions), 36, false};
    if (version < kRawVersionWithFirmware)
        return {all.first(kFieldsToSerial), 20, false};
    // Versions 11 and 12 keep 4 reserved bytes after the firmware texts (124 + 4 = 128), while 13
    // and above keep all 132 (124 + 132 = 256).
    if (version < 13)
        return {all.first(kFieldsToFirmware), 4, false};
    return {all.first(kFieldsToFirmware), 132, false};
}

// The sum gives 252 bytes for version 1, which has no magic and no reserved bytes, and 40 for
// versions 2 to 4.
uint32_t rawDescriptorFileSize(uint32_t version)
{
    const RawDescriptorLayout layout = rawDescriptorLayout(version);
    uint32_t size = layout.reservedBytes;
    for (const RawFieldSpan& span : layout.fields)
        size += span.fileSize();
    return size;
}

uint32_t rawColumnHeaderFileSize(uint32_t version)
{
    return version < kRawVersionWithDescriptorMagic ? kRawColumnHeaderSizeV1 : kRawColumnHeaderSize;
}

// The arithmetic is done in 64 bits so a large count cannot overflow. For example, version 9 with
// 1000 points gives 48 + 8 × 1000 = 8048.
int64_t rawColumnRecordSize(uint32_t version, int32_t pointsPerColumn)
{
    if (pointsPerColumn < 0)
        return -1;
    return int64_t(rawColumnHeaderFileSize(version)) + int64_t(kRawPointSize) * pointsPerColumn;
}

bool rawHasInstrumentBlock(uint32_t version)
{
    return version >= kRawVersionWithInstrument;
}

// Numbers are loaded little-endian into a local and copied with memcpy, so target needs no
// alignment. Any width other than 4 or 8 is copied byte for byte, with no swapping.
void rawDecodeSpan(void* record, const RawFieldSpan& span, const uint8_t* bytes)
{
    auto* target = static_cast<uint8_t*>(record) + span.offset;
    for (uint32_t i = 0; i < span.count; ++i, target += span.width, bytes += span.width) {
        if (span.width == 4) {
            const uint32_t value = qlsCore::loadLE<uint32_t>(bytes);
            std::memcpy(target, &value, 4);
        } else if (span.width == 8) {
            const uint64_t value = qlsCore::loadLE<uint64_t>(bytes);
            std::memcpy(target, &value, 8);
        } else {
            std::memmove(target, bytes, span.width);
        }
    }
}

// This mirrors rawDecodeSpan: it reads each element with memcpy, then stores it little-endian or
// copies it unchanged.
void rawEncodeSpan(const void* record, const RawFieldSpan& span, uint8_t* bytes)
{
    const auto* source = static_cast<const uint8_t*>(record) + span.offset;
    for (uint32_t i = 0; i < span.count; ++i, source += span.width, bytes += span.width) {
        if (span.width == 4) {
            uint32_t value;
            std::memcpy(&value, source, 4);
            qlsCore::storeLE<uint32_t>(bytes, value);
        } else if (span.width == 8) {
            uint64_t value;
            std::memcpy(&value, source, 8);
            qlsCore::storeLE<uint64_t>(bytes, value);
        } else {
            std::memmove(bytes, source, span.width);
        }
    }
}

void rawDecodeFileHeader(const uint8_t* bytes, __QLSRawFileHeader& header)
{
    rawDecodeSpan(&header, kFileHeaderSpan, bytes);
}

void rawEncodeFileHeader(const __QLSRawFileHeader& header, uint8_t* bytes)
{
    rawEncodeSpan(&header, kFileHeaderSpan, bytes);
}

void rawDecodeInstrumentHeader(const uint8_t* bytes, __QLSRawFileInstrument& instrument)
{
    rawDecodeSpan(&instrument, kInstrumentHeaderSpan, bytes);
}

void rawEncodeInstrumentHeader(const __QLSRawFileInstrument& instrument, uint8_t* bytes)
{
    rawEncodeSpan(&instrument, kInstrumentHeaderSpan, bytes);
}

bool rawDecodeInstrumentData(const uint8_t* bytes, uint32_t size, __QLSRawFileInstrument& instrument)
{
    // An oversized block is rejected before instrument is touched.
    if (size > kRawInstrumentDataSize)
        return false;
    // A short block may end inside a number; padding it with zeros reads it as its first bytes.
    uint8_t padded[kRawInstrumentDataSize] = {};
    std::memcpy(padded, bytes, size);
    // The whole padded buffer is decoded, not just size bytes, so every data field the file lacks
    // is overwritten with zero rather than keeping an earlier value. For example, a size of 16048
    // leaves the doubles, the order, the coefficients and the ranges at zero.
    decodeSpans(&instrument, kInstrumentDataFields, padded);
    return true;
}

void rawEncodeInstrumentData(const __QLSRawFileInstrument& instrument, uint8_t* bytes)
{
    encodeSpans(&instrument, kInstrumentDataFields, bytes);
}

void rawDecodeColumnHeader(uint32_t version, const uint8_t* bytes, __QLSRawFileColumnHeader& header)
{
    // The subspan skips the magic span, but the remaining spans keep their record offsets. File
    // byte 0 therefore lands at record offset 4, and the magic is filled in afterwards.
    if (version < kRawVersionWithDescriptorMagic) {
        decodeSpans(&header, std::span(kColumnHeaderFields).subspan(1), bytes);
        header.magic = kRawColumnMagic;
    } else {
        decodeSpans(&header, kColumnHeaderFields, bytes);
    }
}

void rawEncodeColumnHeader(uint32_t version, const __QLSRawFileColumnHeader& header, uint8_t* bytes)
{
    const std::span<const RawFieldSpan> fields(kColumnHeaderFields);
    // Version 1 writes 44 bytes and leaves out the magic.
    encodeSpans(&header, version < kRawVersionWithDescriptorMagic ? fields.subspan(1) : fields, bytes);
}

void rawDecodePoints(const uint8_t* bytes, int32_t count, __QLSRawFilePoint* points)
{
    // This runs for every measure: on a little-endian host the bytes are the points already.
    if constexpr (std::endian::native == std::endian::little) {
        // A count of zero or less copies nothing. Copying is also skipped when the bytes already
        // are the points; memmove allows a partial overlap.
        if (count > 0 && bytes != reinterpret_cast<const uint8_t*>(points))
            std::memmove(points, bytes, size_t(count) * kRawPointSize);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            // Both words are loaded before the point is stored, so bytes may alias points.
            const uint8_t* at = bytes + size_t(i) * kRawPointSize;
            const __QLSRawFilePoint point = {qlsCore::loadLE<uint32_t>(at), qlsCore::loadLE<uint32_t>(at + 4)};
            points[i] = point;
        }
    }
}

void rawEncodePoints(const __QLSRawFilePoint* points, int32_t count, uint8_t* bytes)
{
    // Each point is encoded as two little-endian words at its own 8-byte slot, and a count of zero
    // or less writes nothing.
    for (int32_t i = 0; i < count; ++i)
        rawEncodeSpan(&points[i], kPointSpan, bytes + size_t(i) * kRawPointSize);
}

uint32_t rawPassesFromVerticalResolution(int32_t verticalResolution)
{
    if (verticalResolution == vr2000)
        return 2;
    if (verticalResolution == vr4000)
        return 4;
    return 1;
}

__QLSRawAdvInfo rawMakeAdvInfo(const __QLSRawFileDescriptor& descriptor)
{
    const uint32_t passes = rawPassesFromVerticalResolution(descriptor.verticalResolution);
    // For example, a resolution giving 4 passes with 500 points per column yields 2000 points per
    // grid column.
    return {passes, passes * uint32_t(descriptor.pointsPerColumn)};
}

void rawAdjustDescriptor(uint32_t version, __QLSRawFileDescriptor& descriptor)
{
    // Version 1 stores no descriptor magic, so the expected value is set here.
    if (version < kRawVersionWithDescriptorMagic)
        descriptor.magic = kRawDescriptorMagic;
    if (version < kRawVersionWithResolutions) {
        const auto mode = __QLSScanMode(descriptor.scanMode);
        descriptor.verticalResolution = scanVerticalResolution(mode);
        descriptor.horizontalResolution = scanHorizontalResolution(mode);
        // The column count of a full turn is derived from the horizontal resolution of the mode,
        // not from the mode directly.
        descriptor.horizontalColumns = scanHorizontalColumns(scanHorizontalResolution(mode));
    }
}

void rawDefaultInstrument(__QLSRawFileInstrument& instrument)
{
    std::memset(&instrument, 0, sizeof instrument);
    instrument.magic = kRawInstrumentMagic;
    instrument.blockFormat = kRawInstrumentDefaultFormat;
    instrument.blockType = kRawInstrumentDefaultType;
    instrument.dataSize = kRawInstrumentDataSize;
}

void rawAdjustInstrument(uint32_t version, __QLSRawFileInstrument& instrument)
{
    const double slope = instrument.legacyPulseWidthSlope;
    const double intercept = instrument.legacyPulseWidthIntercept;
    // The legacy pair is converted only when both values are finite, the slope is negative and the
    // intercept positive. Otherwise the stored order and coefficients stay as decoded.
    if (version <= kRawVersionLastLegacyPulseWidth && std::isfinite(slope) && std::isfinite(intercept) &&
        slope < 0 && intercept > 0) {
        // Coefficients are highest power first, so a linear function puts the slope first. The
        // three unused coefficients become NaN rather than zero.
        instrument.pulseWidthOrder = 2;
        instrument.pulseWidthCoefficients[0] = slope;
        instrument.pulseWidthCoefficients[1] = intercept;
        for (int k = 2; k < kRawPulseWidthCoefficientCount; ++k)
            instrument.pulseWidthCoefficients[k] = std::numeric_limits<double>::quiet_NaN();
    }
    // The fixed limits replace whatever range the file stored.
    if (version <= kRawVersionLastFixedRange) {
        instrument.minimumRange = kRawFixedMinimumRange;
        instrument.maximumRange = kRawFixedMaximumRange;
    }
    if (instrument.verticalZeroOffset == kRawVerticalZeroOffsetMark)
        instrument.verticalZeroOffset = kRawVerticalZeroOffsetMarkValue;
}

// Version 2 with stored 40000 and offset -20000 adds 4294947296, which wraps to 20000. Version 4
// with stored 70000 and offset -2000 gives 66000, while stored 60000 is returned unchanged.
// Versions 1 and 6 and above are never changed.
uint32_t rawCorrectVerticalStart(uint32_t version, uint32_t storedVerticalStart, int32_t verticalZeroOffset)
{
    // Column angles are unsigned: the sum wraps like the stored field instead of overflowing.
    const uint32_t offset = uint32_t(verticalZeroOffset);
    if (version == 2)
        return storedVerticalStart + offset;
    if (version >= 3 && version <= 5 && storedVerticalStart >= 65000)
        return storedVerticalStart + 2 * offset;
    return storedVerticalStart;
}
