// Byte layout of grid point cloud files (.q4s): header, data block descriptor, point records
// and trailer, their constants, and their little-endian coding between file bytes and records.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants

// Tags are 8 ASCII bytes in file order, without terminator.
constexpr size_t kQrlTagSize = 8;
constexpr char kQrlStartTag[] = "qrllspts";
constexpr char kQrlEndTag[] = "qrldatqb";                // last 8 bytes of the header
constexpr char kQrlDescriptorTag[] = "qrlfdesc";
constexpr char kQrlReversedDescriptorTag[] = "csedflrq"; // follows each descriptor
constexpr char kQrlTrailerTag[] = "qrldatqe";
constexpr char kQrlTrailerEndTag[] = "stpsllrq";         // the start tag reversed

constexpr uint32_t kQrlFormatVersion = 0x00010000;  // readers accept exactly this value
constexpr uint32_t kQrlHeaderSize = 1024;
constexpr uint32_t kQrlDescriptorSize = 32;
constexpr uint32_t kQrlDescriptorVersion = 4096;
constexpr uint32_t kQrlDescriptorLength = 40;  // the descriptor and the reversed tag
constexpr uint32_t kQrlTrailerSize = 20;
constexpr int kQrlSlotCount = 32;  // descriptor table: slot k holds the block of data type k

// Data types of the blocks; the writer writes 0 to 4, type 30 is read as unparsed bytes.
constexpr int kQrlTypeCoords = 0;  // __QRLPointCoords, the normal point grid
constexpr int kQrlTypePoint1 = 1;
constexpr int kQrlTypePoint2 = 2;  // coordinates with the raw measure
constexpr int kQrlTypePoint3 = 3;
constexpr int kQrlTypeColors = 4;
constexpr int kQrlTypeLastPoint = kQrlTypeColors;
constexpr int kQrlTypeRawBlock = 30;
constexpr int kQrlTypeNone = -1;  // a fresh descriptor

// Absent and invalid values.
constexpr int64_t kQrlAbsent64 = INT64_MIN;       // GPS and angles
constexpr int64_t kQrlTimeAbsent = -1;
constexpr int32_t kQrlNoPoint = INT32_MIN;        // coordinates, statistics
constexpr int32_t kQrlTiltNone = INT32_MIN;       // in any tilt component
constexpr uint16_t kQrlIntensityNone = 65535;     // 0 is invalid too, as a measure
constexpr uint32_t kQrlRawDistanceNone = 0x8000000;  // sic: 2^27, where the raw scan has no measure
constexpr uint16_t kQrlPulseWidthNone = 65535;

// Units of the header.
constexpr double kQrlArcNanosecondsPerDegree = 3600e9;  // angles and GPS
constexpr double kGpsMicrometresPerMetre = 1e6;          // GPS altitude
constexpr int kQrlTiltFractionBits = 29;
constexpr double kQrlCoordinateUnitsPerMetre = 10000.0;  // 0.1 mm

// ---------------------------------------------------------------------------------------------
// Records. Packed, with their file offsets in memory; each is aligned as its widest number, which
// every such field's offset respects, so members can be used through ordinary pointers. In
// memory the numbers are in host order; the coding functions below convert.

#pragma pack(push, 1)

// The 1024 bytes at the start of every grid file.
struct alignas(8) __QRLHeader {
    char startTag[8];
    uint32_t formatVersion;
    uint32_t headerSize;
    char description[256];   // zero-terminated
    char scannerModel[64];   // zero-terminated, zero-filled
    char scannerName[64];
    char serialNumber[64];
    uint8_t reserved464[32];
    int64_t gpsFirst;     // 1e-9 arc-second
    int64_t gpsSecond;    // 1e-9 arc-second
    int64_t gpsAltitude;  // micrometres
    uint64_t descriptorOffsets[kQrlSlotCount];  // absolute; 0 = no block of that type
    int64_t horizontalStartAngle;   // 1e-9 arc-second
    int64_t horizontalSecondAngle;
    int64_t verticalStartAngle;
    int64_t verticalSpan;
    uint32_t columns;  // C, column blocks
    uint32_t rows;     // R, records in each column block
    uint16_t gridParameter;
    uint8_t reserved818[6];
    int32_t mean[3];     // X, Y, Z of the valid points, 0.1 mm
    int32_t minimum[3];
    int32_t maximum[3];
    float pointDensity;  // points per cubic metre of the bounding box
    int64_t startTime;
    int64_t endTime;
    uint8_t reserved880[96];
    uint32_t modelNumber;  // instrument type code
    char scanFirmware[8];  // zero-padded, not terminated when 8 characters long
    char edmFirmware[8];
    int32_t tilt[3];  // QRLLSFILE_Q4S_GINT32: x, y, z with 29 fractional bits
    uint8_t reserved1008[8];
    char endTag[8];
};

// QRLLSFILE_Q4S_DATADESCRIPTOR_HEADER: opens a data block, followed by its extra bytes, the
// reversed tag and the records.
struct alignas(8) __QRLFormatDescriptor {
    char tag[8];
    uint32_t version;
    uint32_t length;
    uint64_t dataSize;  // C x R x record size
    uint32_t extraBytes;
    int32_t dataType;
};

// Type 0 record, and the start of types 1 to 3.
struct alignas(4) __QRLPointCoords {
    int32_t x;  // 0.1 mm; kQrlNoPoint = no point
    int32_t y;
    int32_t z;
    uint16_t intensity;  // 1 to 65534; 0 and 65535 mark a point without a valid measure
    uint16_t reserved;
};

// The raw measure behind a type 2 record.
struct alignas(4) __QRLPointRAW {
    uint32_t horizontalAngle;  // as in the raw column header
    uint32_t distance;         // 0.1 mm; kQrlRawDistanceNone without a measure
    uint16_t pulseWidth;       // low 16 bits; 0 invalid, kQrlPulseWidthNone without a measure
    uint16_t row;
};

struct alignas(4) __QRLPoint1 {
    __QRLPointCoords coords;
    uint8_t extra[4];  // not interpreted
};

struct alignas(4) __QRLPoint2 {
    __QRLPointCoords coords;
    __QRLPointRAW raw;
};

struct alignas(4) __QRLPoint3 {
    __QRLPointCoords coords;
    uint8_t extra[16];  // not interpreted
};

struct __QRLPointColors {
    uint8_t colour[4];  // not interpreted
};

// The last 20 bytes of a file closed with no block open.
struct alignas(4) __QRLTrailer {
    char tag[8];
    uint32_t size;
    char endTag[8];
};

#pragma pack(pop)

static_assert(alignof(__QRLHeader) == 8);
static_assert(sizeof(__QRLHeader) == kQrlHeaderSize);
static_assert(offsetof(__QRLHeader, formatVersion) == 8);
static_assert(offsetof(__QRLHeader, headerSize) == 12);
static_assert(offsetof(__QRLHeader, description) == 16);
static_assert(offsetof(__QRLHeader, scannerModel) == 272);
static_assert(offsetof(__QRLHeader, scannerName) == 336);
static_assert(offsetof(__QRLHeader, serialNumber) == 400);
static_assert(offsetof(__QRLHeader, reserved464) == 464);
static_assert(offsetof(__QRLHeader, gpsFirst) == 496);
static_assert(offsetof(__QRLHeader, gpsSecond) == 504);
static_assert(offsetof(__QRLHeader, gpsAltitude) == 512);
static_assert(offsetof(__QRLHeader, descriptorOffsets) == 520);
static_assert(offsetof(__QRLHeader, horizontalStartAngle) == 776);
static_assert(offsetof(__QRLHeader, horizontalSecondAngle) == 784);
static_assert(offsetof(__QRLHeader, verticalStartAngle) == 792);
static_assert(offsetof(__QRLHeader, verticalSpan) == 800);
static_assert(offsetof(__QRLHeader, columns) == 808);
static_assert(offsetof(__QRLHeader, rows) == 812);
static_assert(offsetof(__QRLHeader, gridParameter) == 816);
static_assert(offsetof(__QRLHeader, reserved818) == 818);
static_assert(offsetof(__QRLHeader, mean) == 824);
static_assert(offsetof(__QRLHeader, minimum) == 836);
static_assert(offsetof(__QRLHeader, maximum) == 848);
static_assert(offsetof(__QRLHeader, pointDensity) == 860);
static_assert(offsetof(__QRLHeader, startTime) == 864);
static_assert(offsetof(__QRLHeader, endTime) == 872);
static_assert(offsetof(__QRLHeader, reserved880) == 880);
static_assert(offsetof(__QRLHeader, modelNumber) == 976);
static_assert(offsetof(__QRLHeader, scanFirmware) == 980);
static_assert(offsetof(__QRLHeader, edmFirmware) == 988);
static_assert(offsetof(__QRLHeader, tilt) == 996);
static_assert(offsetof(__QRLHeader, reserved1008) == 1008);
static_assert(offsetof(__QRLHeader, endTag) == 1016);

static_assert(alignof(__QRLFormatDescriptor) == 8);
static_assert(sizeof(__QRLFormatDescriptor) == kQrlDescriptorSize);
static_assert(offsetof(__QRLFormatDescriptor, version) == 8);
static_assert(offsetof(__QRLFormatDescriptor, length) == 12);
static_assert(offsetof(__QRLFormatDescriptor, dataSize) == 16);
static_assert(offsetof(__QRLFormatDescriptor, extraBytes) == 24);
static_assert(offsetof(__QRLFormatDescriptor, dataType) == 28);

static_assert(alignof(__QRLPointCoords) == 4);
static_assert(sizeof(__QRLPointCoords) == 16);
static_assert(offsetof(__QRLPointCoords, y) == 4);
static_assert(offsetof(__QRLPointCoords, z) == 8);
static_assert(offsetof(__QRLPointCoords, intensity) == 12);
static_assert(offsetof(__QRLPointCoords, reserved) == 14);

static_assert(alignof(__QRLPointRAW) == 4);
static_assert(sizeof(__QRLPointRAW) == 12);
static_assert(offsetof(__QRLPointRAW, distance) == 4);
static_assert(offsetof(__QRLPointRAW, pulseWidth) == 8);
static_assert(offsetof(__QRLPointRAW, row) == 10);

static_assert(sizeof(__QRLPoint1) == 20);
static_assert(offsetof(__QRLPoint1, extra) == 16);
static_assert(sizeof(__QRLPoint2) == 28);
static_assert(offsetof(__QRLPoint2, raw) == 16);
static_assert(sizeof(__QRLPoint3) == 32);
static_assert(offsetof(__QRLPoint3, extra) == 16);
static_assert(sizeof(__QRLPointColors) == 4);

static_assert(alignof(__QRLTrailer) == 4);
static_assert(sizeof(__QRLTrailer) == kQrlTrailerSize);
static_assert(offsetof(__QRLTrailer, size) == 8);
static_assert(offsetof(__QRLTrailer, endTag) == 12);

// Record size of a data type 0 to 4; 0 for any other type.
uint32_t qrlRecordSize(int dataType);

// A header as a writer starts it: tags, version, size, the maker's texts, every number absent
// (GPS, angles, statistics, density NaN, times -1), grid parameter 1, all else zero.
void qrlHeaderZero(__QRLHeader& header);
// A descriptor before its block is known: tag, version 4096, length 32, data type -1, all else 0.
void qrlDescriptorZero(__QRLFormatDescriptor& descriptor);
// The trailer: its tag, size 20 and end tag.
__QRLTrailer qrlMakeTrailer();

// Whether an 8-byte tag field holds the given tag.
bool qrlTagEquals(const char* field, const char* tag);

// ---------------------------------------------------------------------------------------------
// Little-endian coding between file bytes and records (exact on any host). Each function takes
// or fills exactly the record's size in bytes.

void qrlEncodeHeader(const __QRLHeader& header, uint8_t* bytes);
void qrlDecodeHeader(const uint8_t* bytes, __QRLHeader& header);
void qrlEncodeDescriptor(const __QRLFormatDescriptor& descriptor, uint8_t* bytes);
void qrlDecodeDescriptor(const uint8_t* bytes, __QRLFormatDescriptor& descriptor);
void qrlEncodeTrailer(const __QRLTrailer& trailer, uint8_t* bytes);

void qrlEncodeRecord(const __QRLPointCoords& record, uint8_t* bytes);
void qrlEncodeRecord(const __QRLPoint1& record, uint8_t* bytes);
void qrlEncodeRecord(const __QRLPoint2& record, uint8_t* bytes);
void qrlEncodeRecord(const __QRLPoint3& record, uint8_t* bytes);
void qrlEncodeRecord(const __QRLPointColors& record, uint8_t* bytes);
void qrlDecodeRecord(const uint8_t* bytes, __QRLPointCoords& record);
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint1& record);
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint2& record);
void qrlDecodeRecord(const uint8_t* bytes, __QRLPoint3& record);
void qrlDecodeRecord(const uint8_t* bytes, __QRLPointColors& record);
