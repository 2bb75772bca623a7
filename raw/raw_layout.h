// Byte layout of raw scan files (.q4r, versions 1 to 14): the in-memory records, the constants,
// which fields each version stores, and the pure rules applied to the records after reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// ---------------------------------------------------------------------------------------------
// Constants

constexpr uint32_t kRawFileMagic = 0x51343130;        // "014Q" in file order
constexpr uint32_t kRawDescriptorMagic = 0x43534544;  // "DESC"
constexpr uint32_t kRawInstrumentMagic = 0x54534E49;  // "INST"
constexpr uint32_t kRawColumnMagic = 0x4C4F4351;      // "QCOL"

constexpr uint32_t kRawVersionMin = 1;
constexpr uint32_t kRawVersionMax = 14;
// First versions with a given feature of the layout.
constexpr uint32_t kRawVersionWithDescriptorMagic = 2;
constexpr uint32_t kRawVersionWithInstrument = 4;
constexpr uint32_t kRawVersionWithTimesAndGps = 5;
constexpr uint32_t kRawVersionWithResolutions = 7;
constexpr uint32_t kRawVersionWithMicrodegrees = 9;  // horizontal angles; encoder counts before
constexpr uint32_t kRawVersionWithSerial = 10;
constexpr uint32_t kRawVersionWithFirmware = 11;
constexpr uint32_t kRawVersionWithFreeSpan = 14;  // vertical span not fixed, second geometry

constexpr uint32_t kRawFileHeaderSize = 8;
constexpr uint32_t kRawDescriptorSize = 256;  // in memory
constexpr uint32_t kRawInstrumentHeaderSize = 16;
constexpr uint32_t kRawInstrumentDataSize = 16128;  // most data bytes a file may store
constexpr uint32_t kRawInstrumentDefaultFormat = 4098;
constexpr uint32_t kRawInstrumentDefaultType = 1;
constexpr uint32_t kRawColumnHeaderSize = 48;    // in memory and from version 2
constexpr uint32_t kRawColumnHeaderSizeV1 = 44;  // version 1: no magic
constexpr uint32_t kRawPointSize = 8;

constexpr int32_t kRawMaxPointsPerColumn = 1000;
constexpr int kRawCorrectionTableSize = 4000;
constexpr int kRawPassOffsetCount = 4;
constexpr int kRawPulseWidthCoefficientCount = 5;

constexpr uint32_t kRawDistanceInvalid = 0x7FFFFFFF;
constexpr uint32_t kRawDistanceNone = 0x80000000;  // no echo, or a weak one with a pulse width
constexpr uint32_t kRawPulseWidthWrong = 0x7FFFFFFF;  // this value and above
constexpr int32_t kRawTiltNone = INT32_MIN;          // 0x80000000
constexpr uint32_t kRawFullVerticalSpan = 90000;     // millidegrees; required before version 14
constexpr uint32_t kRawEncoderCountsPerTurn = 32000;  // horizontal angles before version 9

// The instrument's vertical zero offset as some scanners wrote it, and what it stands for.
constexpr int32_t kRawVerticalZeroOffsetMark = 0x7FFFB1E0;
constexpr int32_t kRawVerticalZeroOffsetMarkValue = -20000;

// Range limits (0.1 mm) that files up to version 12 are read with, whatever they store.
constexpr uint32_t kRawVersionLastFixedRange = 12;
constexpr int32_t kRawFixedMinimumRange = 25000;
constexpr int32_t kRawFixedMaximumRange = 3000000;
constexpr uint32_t kRawVersionLastLegacyPulseWidth = 11;

// ---------------------------------------------------------------------------------------------
// Records. On-disk records are packed and keep their file offsets in memory; each is aligned
// as its widest number, which every such field's offset respects, so that members can be
// used through ordinary pointers (a double* to the coefficients, for instance).

#pragma pack(push, 1)

// The 8 bytes that open every raw scan file.
struct alignas(4) __QLSRawFileHeader {
    uint32_t magic;
    uint32_t version;
};

// Scan descriptor: scan mode, angles, counts, times, position and instrument identity.
struct alignas(8) __QLSRawFileDescriptor {
    uint32_t magic;
    int32_t scanMode;
    int32_t horizontalStartAngle;   // millidegrees
    int32_t horizontalSecondAngle;  // millidegrees, carried to the grid unchanged
    int32_t verticalStartAngle;     // millidegrees
    int32_t verticalEndAngle;       // millidegrees
    int32_t columnCount;
    int32_t gridParameter;
    int32_t reserved32;
    int32_t pointsPerColumn;
    int64_t startTime;
    int64_t endTime;
    double gpsFirst;     // 1e-9 arc-second; all three 0 without a position
    double gpsSecond;    // 1e-9 arc-second
    double gpsAltitude;  // micrometres
    int32_t verticalResolution;
    int32_t horizontalResolution;
    int32_t horizontalColumns;  // columns of a full turn
    char serialNumber[16];      // zero-terminated
    char scanFirmware[8];       // zero-padded, not necessarily terminated
    char edmFirmware[8];        // zero-padded, not necessarily terminated
    uint8_t reserved[132];
};

// Instrument calibration: a 16-byte block header, then 16128 data bytes (lengths in micrometres).
struct alignas(8) __QLSRawFileInstrument {
    uint32_t magic;
    uint32_t blockFormat;  // 4098 or 4099, carried unchanged
    uint32_t blockType;    // 1 or 2
    uint32_t dataSize;     // data bytes stored in the file
    int32_t verticalZeroOffset;  // millidegrees
    int32_t distanceOffset;
    int32_t offsetX;  // optical centre
    int32_t offsetY;
    int32_t offsetZ;
    int32_t reserved20;
    int32_t secondOffsetX;  // version 14 geometry
    int32_t secondOffsetY;
    int32_t distanceCorrection[kRawCorrectionTableSize];  // indexed along the column
    int32_t passVerticalStartOffset[kRawPassOffsetCount];  // millidegrees, passes 0 to 3
    double legacyPulseWidthSlope;
    double legacyPulseWidthIntercept;
    double gamma;
    int32_t pulseWidthOrder;  // number of coefficients, 0 to 5
    uint8_t padding[4];
    double pulseWidthCoefficients[kRawPulseWidthCoefficientCount];  // highest power first
    int32_t minimumRange;  // 0.1 mm
    int32_t maximumRange;  // 0.1 mm
};

// Header of one column record: encoder angles, tilt and temperature of one mirror sweep.
struct alignas(4) __QLSRawFileColumnHeader {
    uint32_t magic;
    uint8_t reserved4[8];
    uint32_t verticalStart;    // millidegrees, angle of the first point
    uint32_t verticalSpan;     // millidegrees covered by the points
    uint32_t horizontalAngle;  // microdegrees from version 9, encoder counts before
    int32_t tiltX;             // kRawTiltNone when absent
    int32_t tiltY;
    int32_t tiltZ;
    uint32_t edmTemperature;  // 0.1 degree Celsius
    uint8_t reserved40[8];
};

// One measure: distance in 0.1 mm and the echo's raw pulse width.
struct alignas(4) __QLSRawFilePoint {
    uint32_t distance;
    uint32_t pulseWidth;
};

// File information handed to the reader's observer before the columns.
struct alignas(8) __QLSRawFileInfo {
    int64_t fileSize;
    int32_t columnCount;
    int32_t pointsPerColumn;
    char serialNumber[32];
    char scanFirmware[16];
    char edmFirmware[16];
};

#pragma pack(pop)

// Passes of a scan, derived from the descriptor.
struct __QLSRawAdvInfo {
    uint32_t passes;
    uint32_t pointsPerGridColumn;  // passes x points per column
};

// Grey-scale reflectance preview; the reader allocates pixels with new[], the caller deletes them.
struct __QLSRawFilePreview {
    uint32_t width;
    uint32_t height;
    uint8_t* pixels;  // row-major, width x height
};

static_assert(alignof(__QLSRawFileHeader) == 4);
static_assert(sizeof(__QLSRawFileHeader) == 8);
static_assert(offsetof(__QLSRawFileHeader, version) == 4);

static_assert(alignof(__QLSRawFileDescriptor) == 8);
static_assert(sizeof(__QLSRawFileDescriptor) == kRawDescriptorSize);
static_assert(offsetof(__QLSRawFileDescriptor, magic) == 0);
static_assert(offsetof(__QLSRawFileDescriptor, scanMode) == 4);
static_assert(offsetof(__QLSRawFileDescriptor, horizontalStartAngle) == 8);
static_assert(offsetof(__QLSRawFileDescriptor, horizontalSecondAngle) == 12);
static_assert(offsetof(__QLSRawFileDescriptor, verticalStartAngle) == 16);
static_assert(offsetof(__QLSRawFileDescriptor, verticalEndAngle) == 20);
static_assert(offsetof(__QLSRawFileDescriptor, columnCount) == 24);
static_assert(offsetof(__QLSRawFileDescriptor, gridParameter) == 28);
static_assert(offsetof(__QLSRawFileDescriptor, reserved32) == 32);
static_assert(offsetof(__QLSRawFileDescriptor, pointsPerColumn) == 36);
static_assert(offsetof(__QLSRawFileDescriptor, startTime) == 40);
static_assert(offsetof(__QLSRawFileDescriptor, endTime) == 48);
static_assert(offsetof(__QLSRawFileDescriptor, gpsFirst) == 56);
static_assert(offsetof(__QLSRawFileDescriptor, gpsSecond) == 64);
static_assert(offsetof(__QLSRawFileDescriptor, gpsAltitude) == 72);
static_assert(offsetof(__QLSRawFileDescriptor, verticalResolution) == 80);
static_assert(offsetof(__QLSRawFileDescriptor, horizontalResolution) == 84);
static_assert(offsetof(__QLSRawFileDescriptor, horizontalColumns) == 88);
static_assert(offsetof(__QLSRawFileDescriptor, serialNumber) == 92);
static_assert(offsetof(__QLSRawFileDescriptor, scanFirmware) == 108);
static_assert(offsetof(__QLSRawFileDescriptor, edmFirmware) == 116);
static_assert(offsetof(__QLSRawFileDescriptor, reserved) == 124);

// Instrument data offsets are those of the file's data bytes plus the 16-byte block header.
static_assert(alignof(__QLSRawFileInstrument) == 8);
static_assert(sizeof(__QLSRawFileInstrument) == kRawInstrumentHeaderSize + kRawInstrumentDataSize);
static_assert(offsetof(__QLSRawFileInstrument, blockFormat) == 4);
static_assert(offsetof(__QLSRawFileInstrument, blockType) == 8);
static_assert(offsetof(__QLSRawFileInstrument, dataSize) == 12);
static_assert(offsetof(__QLSRawFileInstrument, verticalZeroOffset) == 16 + 0);
static_assert(offsetof(__QLSRawFileInstrument, distanceOffset) == 16 + 4);
static_assert(offsetof(__QLSRawFileInstrument, offsetX) == 16 + 8);
static_assert(offsetof(__QLSRawFileInstrument, offsetY) == 16 + 12);
static_assert(offsetof(__QLSRawFileInstrument, offsetZ) == 16 + 16);
static_assert(offsetof(__QLSRawFileInstrument, reserved20) == 16 + 20);
static_assert(offsetof(__QLSRawFileInstrument, secondOffsetX) == 16 + 24);
static_assert(offsetof(__QLSRawFileInstrument, secondOffsetY) == 16 + 28);
static_assert(offsetof(__QLSRawFileInstrument, distanceCorrection) == 16 + 32);
static_assert(offsetof(__QLSRawFileInstrument, passVerticalStartOffset) == 16 + 16032);
static_assert(offsetof(__QLSRawFileInstrument, legacyPulseWidthSlope) == 16 + 16048);
static_assert(offsetof(__QLSRawFileInstrument, legacyPulseWidthIntercept) == 16 + 16056);
static_assert(offsetof(__QLSRawFileInstrument, gamma) == 16 + 16064);
static_assert(offsetof(__QLSRawFileInstrument, pulseWidthOrder) == 16 + 16072);
static_assert(offsetof(__QLSRawFileInstrument, padding) == 16 + 16076);
static_assert(offsetof(__QLSRawFileInstrument, pulseWidthCoefficients) == 16 + 16080);
static_assert(offsetof(__QLSRawFileInstrument, minimumRange) == 16 + 16120);
static_assert(offsetof(__QLSRawFileInstrument, maximumRange) == 16 + 16124);

static_assert(alignof(__QLSRawFileColumnHeader) == 4);
static_assert(sizeof(__QLSRawFileColumnHeader) == kRawColumnHeaderSize);
static_assert(offsetof(__QLSRawFileColumnHeader, reserved4) == 4);
static_assert(offsetof(__QLSRawFileColumnHeader, verticalStart) == 12);
static_assert(offsetof(__QLSRawFileColumnHeader, verticalSpan) == 16);
static_assert(offsetof(__QLSRawFileColumnHeader, horizontalAngle) == 20);
static_assert(offsetof(__QLSRawFileColumnHeader, tiltX) == 24);
static_assert(offsetof(__QLSRawFileColumnHeader, tiltY) == 28);
static_assert(offsetof(__QLSRawFileColumnHeader, tiltZ) == 32);
static_assert(offsetof(__QLSRawFileColumnHeader, edmTemperature) == 36);
static_assert(offsetof(__QLSRawFileColumnHeader, reserved40) == 40);

static_assert(alignof(__QLSRawFilePoint) == 4);
static_assert(sizeof(__QLSRawFilePoint) == kRawPointSize);
static_assert(offsetof(__QLSRawFilePoint, pulseWidth) == 4);

static_assert(alignof(__QLSRawFileInfo) == 8);
static_assert(sizeof(__QLSRawFileInfo) == 80);
static_assert(offsetof(__QLSRawFileInfo, columnCount) == 8);
static_assert(offsetof(__QLSRawFileInfo, pointsPerColumn) == 12);
static_assert(offsetof(__QLSRawFileInfo, serialNumber) == 16);
static_assert(offsetof(__QLSRawFileInfo, scanFirmware) == 48);
static_assert(offsetof(__QLSRawFileInfo, edmFirmware) == 64);

static_assert(sizeof(__QLSRawAdvInfo) == 8);

// ---------------------------------------------------------------------------------------------
// Which bytes each version stores

// A run of count elements of one width at a record offset. Elements of width 4 or 8 are
// little-endian numbers in the file; width 1 is text or opaque bytes, copied as they are.
struct RawFieldSpan {
    uint16_t offset;
    uint16_t width;
    uint16_t count;
    uint32_t fileSize() const { return uint32_t(width) * count; }
};

// The descriptor fields a version stores, in file order, and the reserved bytes after them.
// From version 2 fields[0] is the magic and fields[n] the n-th field after it, in the same
// order for every version (so a field keeps its ordinal whatever the version). Version 1
// stores no magic: its fields and its 132 trailing bytes (the last span) fill memory offsets
// 4 to 255 in one block, and reservedBytes is 0. Versions 0 and above 14 use the layouts of
// versions 1 and 13.
struct RawDescriptorLayout {
    std::span<const RawFieldSpan> fields;
    uint32_t reservedBytes;  // skipped after the last field; they stay zero in memory
    bool singleBlock;        // version 1: the fields are read and written as one block
};
RawDescriptorLayout rawDescriptorLayout(uint32_t version);

// Sizes in the file. A column record is its header and the point records.
uint32_t rawDescriptorFileSize(uint32_t version);
uint32_t rawColumnHeaderFileSize(uint32_t version);
// -1 for a negative point count; the caller checks the count against kRawMaxPointsPerColumn.
int64_t rawColumnRecordSize(uint32_t version, int32_t pointsPerColumn);
bool rawHasInstrumentBlock(uint32_t version);

// ---------------------------------------------------------------------------------------------
// Little-endian conversion between file bytes and records (exact on any host)

// One span between file bytes (span.fileSize() of them) and the record it belongs to.
void rawDecodeSpan(void* record, const RawFieldSpan& span, const uint8_t* bytes);
void rawEncodeSpan(const void* record, const RawFieldSpan& span, uint8_t* bytes);

void rawDecodeFileHeader(const uint8_t* bytes, __QLSRawFileHeader& header);  // 8 bytes
void rawEncodeFileHeader(const __QLSRawFileHeader& header, uint8_t* bytes);
void rawDecodeInstrumentHeader(const uint8_t* bytes, __QLSRawFileInstrument& instrument);  // 16
void rawEncodeInstrumentHeader(const __QLSRawFileInstrument& instrument, uint8_t* bytes);
// The first size data bytes (at most kRawInstrumentDataSize, else false and nothing changes);
// the rest of the instrument data becomes zero. The block header is left alone.
bool rawDecodeInstrumentData(const uint8_t* bytes, uint32_t size, __QLSRawFileInstrument& instrument);
// All kRawInstrumentDataSize data bytes; a file stores the first dataSize of them.
void rawEncodeInstrumentData(const __QLSRawFileInstrument& instrument, uint8_t* bytes);
// rawColumnHeaderFileSize(version) bytes; version 1 has no magic and gets "QCOL" in memory.
void rawDecodeColumnHeader(uint32_t version, const uint8_t* bytes, __QLSRawFileColumnHeader& header);
void rawEncodeColumnHeader(uint32_t version, const __QLSRawFileColumnHeader& header, uint8_t* bytes);
// count x 8 bytes. Decoding may be done in place (bytes pointing at points).
void rawDecodePoints(const uint8_t* bytes, int32_t count, __QLSRawFilePoint* points);
void rawEncodePoints(const __QLSRawFilePoint* points, int32_t count, uint8_t* bytes);

// ---------------------------------------------------------------------------------------------
// Rules applied in memory after reading

// 2 for vertical resolution 2, 4 for 3, otherwise 1.
uint32_t rawPassesFromVerticalResolution(int32_t verticalResolution);
__QLSRawAdvInfo rawMakeAdvInfo(const __QLSRawFileDescriptor& descriptor);

// Version 1 gets its magic; versions before 7 get the resolutions and columns of a full turn
// from the scan mode (unknown modes give resolutions -1 and no columns).
void rawAdjustDescriptor(uint32_t version, __QLSRawFileDescriptor& descriptor);

// The instrument of a version without an instrument block: magic, format 4098, type 1,
// data size 16128 and all-zero data.
void rawDefaultInstrument(__QLSRawFileInstrument& instrument);

// In this order: legacy linear pulse-width function (versions up to 11), fixed range limits
// (versions up to 12), and the vertical zero offset mark.
void rawAdjustInstrument(uint32_t version, __QLSRawFileInstrument& instrument);

// The vertical start of a column as the reader uses it: version 2 adds the vertical zero
// offset, versions 3 to 5 add twice that offset to stored values of 65000 or more.
uint32_t rawCorrectVerticalStart(uint32_t version, uint32_t storedVerticalStart, int32_t verticalZeroOffset);
