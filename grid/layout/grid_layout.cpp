// Grid file records: initial values and little-endian coding. A record is copied whole, then
// its numeric fields are rewritten element by element in the other byte order where needed.
#include "grid/layout/grid_layout.h"

#include "platform/little_endian.h"

#include <cmath>
#include <cstring>
#include <span>

namespace {

// count numbers of one width (2, 4 or 8 bytes) at a record offset.
struct NumberRun {
    // Byte offset of the run's first number from the start of the record; the run then covers
    // count × width contiguous bytes.
    uint16_t offset;
    // Only 2 and 4 choose their own integer type in code(); any other width is handled as 8 bytes.
    uint16_t width;
    uint16_t count;
};

// Bytes outside every run (tags, texts, reserved bytes, firmware) keep the copied bytes unchanged.
// The run at 824 covers mean, minimum and maximum (nine int32) plus pointDensity, so the float is
// coded through its uint32 bits. It ends at 824 + 10 × 4 = 864, where the times begin.
constexpr NumberRun kHeaderNumbers[] = {
    {8, 4, 2},      // format version, header size
    {496, 8, 3},    // GPS
    {520, 8, 32},   // descriptor table
    {776, 8, 4},    // angles
    {808, 4, 2},    // columns, rows
    {816, 2, 1},    // grid parameter
    {824, 4, 10},   // mean, minimum, maximum, density (its bits)
    {864, 8, 2},    // times
    {976, 4, 1},    // model number
    {996, 4, 3},    // tilt
};
// Version and length at 8, dataSize at 16, then extraBytes and dataType at 24; the tag at 0 stays
// as copied.
constexpr NumberRun kDescriptorNumbers[] = {{8, 4, 2}, {16, 8, 1}, {24, 4, 2}};
constexpr NumberRun kTrailerNumbers[] = {{8, 4, 1}};
// x, y and z as three 4-byte numbers, then intensity and reserved as two 2-byte numbers at 12. The
// uninterpreted extra bytes of types 1 and 3 from offset 16 stay as copied.
constexpr NumberRun kCoordsNumbers[] = {{0, 4, 3}, {12, 2, 2}};
// The raw part of type 2: horizontalAngle and distance at 16, pulseWidth and row at 24.
constexpr NumberRun kPoint2Numbers[] = {{0, 4, 3}, {12, 2, 2}, {16, 4, 2}, {24, 2, 2}};

// Both pointers advance by sizeof(T) per value. memcpy on the host side means neither buffer has
// to be aligned for T.
template <typename T>
void swapRun(uint8_t* to, const uint8_t* from, uint16_t count, bool encode)
{
    for (uint16_t i = 0; i < count; ++i, to += sizeof(T), from += sizeof(T)) {
        T value;
        if (encode) {
            std::memcpy(&value, from, sizeof(T));
            qlsCore::storeLE<T>(to, value);
        } else {
            value = qlsCore::loadLE<T>(from);
            std::memcpy(to, &value, sizeof(T));
        }
    }
}

// Copies size bytes from `from` to `to`, then codes the numbers of the runs from `from`.
void code(void* to, const void* from, size_t size, std::span<const NumberRun> runs, bool encode)
{
    // The whole record is copied first so that every byte outside the runs arrives unchanged. Each
    // run then reads from `from`, so every number is converted from the original bytes, not from
    // bytes already rewritten in `to`.
    std::memcpy(to, from, size);
    for (const NumberRun& run : runs) {
        auto* target = static_cast<uint8_t*>(to) + run.offset;
        const auto* source = static_cast<const uint8_t*>(from) + run.offset;
        if (run.width == 2)
            swapRun<uint16_t>(target, source, run.count, encode);
        else if (run.width == 4)
            swapRun<uint32_t>(target, source, run.count, encode);
        else
            swapRun<uint64_t>(target, source, run.count, encode);
    }
}

// Exactly eight bytes are copied: the tag constants carry a terminator that never reaches the
// field.
void setTag(char* field, const char* tag) { std::memcpy(field, tag, kQrlTagSize); }

} // namespace

uint32_t qrlRecordSize(int dataType)
{
    switch (dataType) {
    case kQrlTypeCoords:
        return sizeof(__QRLPointCoords);
    case kQrlTypePoint1:
        return sizeof(__QRLPoint1);
    case kQrlTypePoint2:
        return sizeof(__QRLPoint2);
    case kQrlTypePoint3:
        return sizeof(__QRLPoint3);
    case kQrlTypeColors:
        return sizeof(__QRLPointColors);
    default:
        // Type 30 (raw block), kQrlTypeNone and any other value have no fixed record size.
        return 0;
    }
}

void qrlHeaderZero(__QRLHeader& header)
{
    // Zeroing first leaves descriptorOffsets, modelNumber, firmware, tilt and every reserved byte
    // at 0. The strcpy texts are therefore followed by zero fill.
    std::memset(&header, 0, sizeof header);
    setTag(header.startTag, kQrlStartTag);
    header.formatVersion = kQrlFormatVersion;
    header.headerSize = kQrlHeaderSize;
    std::strcpy(header.description, "Quarlo Laser Scanner cloud file");
    std::strcpy(header.scannerModel, "Quarlo Q410/2B");
    std::strcpy(header.scannerName, "Quarlo Q410");
    std::strcpy(header.serialNumber, "QPS1A");
    // Absent markers rather than 0, because 0 is a valid GPS value and a valid angle.
    header.gpsFirst = header.gpsSecond = header.gpsAltitude = kQrlAbsent64;
    header.horizontalStartAngle = header.horizontalSecondAngle = kQrlAbsent64;
    header.verticalStartAngle = header.verticalSpan = kQrlAbsent64;
    header.gridParameter = 1;
    for (int axis = 0; axis < 3; ++axis)
        header.mean[axis] = header.minimum[axis] = header.maximum[axis] = kQrlNoPoint;
    // In the file this NaN is written as its float bit pattern through the 4-byte header run.
    header.pointDensity = NAN;
    header.startTime = header.endTime = kQrlTimeAbsent;
    setTag(header.endTag, kQrlEndTag);
}

void qrlDescriptorZero(__QRLFormatDescriptor& descriptor)
{
    std::memset(&descriptor, 0, sizeof descriptor);
    setTag(descriptor.tag, kQrlDescriptorTag);
    descriptor.version = kQrlDescriptorVersion;
    descriptor.length = kQrlDescriptorSize;
    descriptor.dataType = kQrlTypeNone;
}

__QRLTrailer qrlMakeTrailer()
{
    // The trailer is not zero-initialised, but all three packed fields (8 + 4 + 8 = 20 bytes) are
    // assigned, so no byte is left unset.
    __QRLTrailer trailer;
    setTag(trailer.tag, kQrlTrailerTag);
    trailer.size = kQrlTrailerSize;
    setTag(trailer.endTag, kQrlTrailerEndTag);
    return trailer;
}

// Compares a fixed eight bytes, so the field need not be terminated.
bool qrlTagEquals(const char* field, const char* tag) { return std::memcmp(field, tag, kQrlTagSize) == 0; }

void qrlEncodeHeader(const __QRLHeader& header, uint8_t* bytes)
{
    // The output buffer must hold sizeof(__QRLHeader) = 1024 bytes.
    code(bytes, &header, sizeof header, kHeaderNumbers, true);
}

void qrlDecodeHeader(const uint8_t* bytes, __QRLHeader& header)
{
    code(&header, bytes, sizeof header, kHeaderNumbers, false);
}

void qrlEncodeDescriptor(const __QRLFormatDescriptor& descriptor, uint8_t* bytes)
{
    code(bytes, &descriptor, sizeof descriptor, kDescriptorNumbers, true);
}

void qrlDecodeDescriptor(const uint8_t* bytes, __QRLFormatDescriptor& descriptor)
{
    code(&descriptor, bytes, sizeof descriptor, kDescriptorNumbers, false);
}

void qrlEncodeTrailer(const __QRLTrailer& trailer, uint8_t* bytes)
{
    code(bytes, &trailer, sizeof trailer, kTrailerNumbers, true);
}

// Types 1 and 3 carry uninterpreted bytes after the coordinates; colours are bytes only.
// The records written once per grid cell are stored field by field rather than through the runs.
void qrlEncodeRecord(const __QRLPointCoords& record, uint8_t* bytes)
{
    // The same bytes as the kCoordsNumbers runs would produce: x, y and z at 0, 4 and 8, then the
    // two 16-bit fields at 12 and 14.
    qlsCore::storeLE(bytes, record.x);
    qlsCore::storeLE(bytes + 4, record.y);
    qlsCore::storeLE(bytes + 8, record.z);
    qlsCore::storeLE(bytes + 12, record.intensity);
    qlsCore::storeLE(bytes + 14, record.reserved);
}
void qrlEncodeRecord(const __QRLPoint1& record, uint8_t* bytes)
{
    code(bytes, &record, sizeof record, kCoordsNumbers, true);
}
void qrlEncodeRecord(const __QRLPoint2& record, uint8_t* bytes)
{
    // The 16 coordinate bytes come first, then the raw measure fills bytes 16 to 27 of the 28-byte
    // record.
    qrlEncodeRecord(record.coords, bytes);
    qlsCore::storeLE(bytes + 16, record.raw.horizontalAngle);
    qlsCore::storeLE(bytes + 20, record.raw.distance);
    qlsCore::storeLE(bytes + 24, record.raw.pulseWidth);
    qlsCore::storeLE(bytes + 26, record.raw.row);
}
void qrlEncodeRecord(const __QRLPoint3& record, uint8_t* bytes)
{
    code(bytes, &record, sizeof record, kCoordsNumbers, true);
}
void qrlEncodeRecord(const __QRLPointColors& record, uint8_t* bytes)
{
    // Colour bytes have no byte order, so they are copied as they are.
    std::memcpy(bytes, &record, sizeof record);
}

void qrlDecodeRecord(const uint8_t* bytes, __QRLPointCoords& record)
{
    code(&record, bytes, sizeof record, kCoordsNumbers, false);
}
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint1& record)
{
    code(&record, bytes, sizeof record, kCoordsNumbers, false);
}
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint2& record)
{
    // Only type 2 decodes its raw part as numbers; types 1 and 3 keep their extra bytes as read.
    code(&record, bytes, sizeof record, kPoint2Numbers, false);
}
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint3& record)
{
    code(&record, bytes, sizeof record, kCoordsNumbers, false);
}
void qrlDecodeRecord(const uint8_t* bytes, __QRLPointColors& record)
{
    std::memcpy(&record, bytes, sizeof record);
}
