// The on-disk records of an uncompressed LAS 1.2 file as our writer lays them out: the public
// header, the variable-length record header and the point records of formats 0 and 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lasFormat {

constexpr uint16_t kHeaderSize = 227;
constexpr uint16_t kVlrHeaderSize = 54;
constexpr uint8_t kPointFormatPlain = 0;  // coordinates, intensity, returns, classification
constexpr uint8_t kPointFormatRgb = 2;    // format 0 followed by red, green, blue
constexpr uint16_t kPointRecordLengthPlain = 20;
constexpr uint16_t kPointRecordLengthRgb = 26;
constexpr int kReturnSlots = 5;  // points by return 1 to 5

// Every multi-byte number is a little-endian byte array, so the records have no alignment needs
// and are filled through qlsCore::storeLE (doubles as their IEEE-754 bits).
#pragma pack(push, 1)

// The public header block at the start of the file.
struct PublicHeaderRecord {
    char fileSignature[4];  // "LASF"
    uint8_t fileSourceId[2];
    uint8_t globalEncoding[2];
    uint8_t projectGuidData1[4];
    uint8_t projectGuidData2[2];
    uint8_t projectGuidData3[2];
    uint8_t projectGuidData4[8];
    uint8_t versionMajor;
    uint8_t versionMinor;
    char systemIdentifier[32];  // NUL-padded
    char generatingSoftware[32];
    uint8_t fileCreationDay[2];
    uint8_t fileCreationYear[2];
    uint8_t headerSize[2];
    uint8_t offsetToPointData[4];
    uint8_t numberOfVariableLengthRecords[4];
    uint8_t pointDataFormat;
    uint8_t pointDataRecordLength[2];
    uint8_t numberOfPointRecords[4];
    uint8_t numberOfPointsByReturn[kReturnSlots][4];
    uint8_t scaleFactor[3][8];  // x, y, z
    uint8_t offset[3][8];
    uint8_t maxX[8];
    uint8_t minX[8];
    uint8_t maxY[8];
    uint8_t minY[8];
    uint8_t maxZ[8];
    uint8_t minZ[8];
};

// Opens each variable-length record; its data follows.
struct VlrHeaderRecord {
    uint8_t reserved[2];
    char userId[16];  // NUL-padded
    uint8_t recordId[2];
    uint8_t recordLengthAfterHeader[2];
    char description[32];  // NUL-padded
};

// Point data record format 0.
struct PointRecord0 {
    uint8_t x[4];  // quantised: coordinate = x * scale + offset
    uint8_t y[4];
    uint8_t z[4];
    uint8_t intensity[2];
    uint8_t returnBits;  // return number (bits 0-2), number of returns (3-5), scan direction, edge
    uint8_t classification;
    int8_t scanAngleRank;
    uint8_t userData;
    uint8_t pointSourceId[2];
};

// Point data record format 2: format 0 and the colour.
struct PointRecord2 {
    PointRecord0 base;
    uint8_t red[2];
    uint8_t green[2];
    uint8_t blue[2];
};

#pragma pack(pop)

static_assert(sizeof(PublicHeaderRecord) == kHeaderSize);
static_assert(offsetof(PublicHeaderRecord, globalEncoding) == 6);
static_assert(offsetof(PublicHeaderRecord, versionMajor) == 24);
static_assert(offsetof(PublicHeaderRecord, systemIdentifier) == 26);
static_assert(offsetof(PublicHeaderRecord, generatingSoftware) == 58);
static_assert(offsetof(PublicHeaderRecord, fileCreationDay) == 90);
static_assert(offsetof(PublicHeaderRecord, headerSize) == 94);
static_assert(offsetof(PublicHeaderRecord, offsetToPointData) == 96);
static_assert(offsetof(PublicHeaderRecord, numberOfVariableLengthRecords) == 100);
static_assert(offsetof(PublicHeaderRecord, pointDataFormat) == 104);
static_assert(offsetof(PublicHeaderRecord, pointDataRecordLength) == 105);
static_assert(offsetof(PublicHeaderRecord, numberOfPointRecords) == 107);
static_assert(offsetof(PublicHeaderRecord, numberOfPointsByReturn) == 111);
static_assert(offsetof(PublicHeaderRecord, scaleFactor) == 131);
static_assert(offsetof(PublicHeaderRecord, offset) == 155);
static_assert(offsetof(PublicHeaderRecord, maxX) == 179);
static_assert(offsetof(PublicHeaderRecord, minZ) == 219);

static_assert(sizeof(VlrHeaderRecord) == kVlrHeaderSize);
static_assert(offsetof(VlrHeaderRecord, userId) == 2);
static_assert(offsetof(VlrHeaderRecord, recordId) == 18);
static_assert(offsetof(VlrHeaderRecord, recordLengthAfterHeader) == 20);
static_assert(offsetof(VlrHeaderRecord, description) == 22);

static_assert(sizeof(PointRecord0) == kPointRecordLengthPlain);
static_assert(offsetof(PointRecord0, intensity) == 12);
static_assert(offsetof(PointRecord0, returnBits) == 14);
static_assert(offsetof(PointRecord0, classification) == 15);
static_assert(offsetof(PointRecord0, pointSourceId) == 18);
static_assert(sizeof(PointRecord2) == kPointRecordLengthRgb);
static_assert(offsetof(PointRecord2, red) == 20);
static_assert(offsetof(PointRecord2, blue) == 24);

} // namespace lasFormat
