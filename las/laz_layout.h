// The on-disk records of LAZ, the compressed form of LAS, as our writer lays them out: the
// variable-length record that describes the compression and the chunk table's opening fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lazFormat {

constexpr char kVlrUserId[] = "laszip encoded";
constexpr uint16_t kVlrRecordId = 22204;
constexpr uint8_t kCompressedFormatBit = 0x80;  // set in the public header's point data format
constexpr uint16_t kCompressorPointwiseChunked = 2;
constexpr uint16_t kCoderArithmetic = 0;
constexpr uint32_t kChunkSize = 50000;  // points per independently coded chunk
constexpr uint16_t kItemPoint10 = 6;    // the twenty bytes of point format 0
constexpr uint16_t kItemRgb12 = 8;      // red, green and blue of point format 2
constexpr uint16_t kItemVersion = 2;
constexpr uint32_t kChunkTableVersion = 0;

#pragma pack(push, 1)

// The compression record's data before its item list.
struct CompressionRecord {
    uint8_t compressor[2];
    uint8_t coder[2];
    uint8_t versionMajor;  // of the coding library's scheme; informative
    uint8_t versionMinor;
    uint8_t versionRevision[2];
    uint8_t options[4];
    uint8_t chunkSize[4];
    uint8_t numberOfSpecialEvlrs[8];  // -1: none
    uint8_t offsetToSpecialEvlrs[8];  // -1: none
    uint8_t numberOfItems[2];
};

// One item of the point record, in record order.
struct ItemRecord {
    uint8_t type[2];
    uint8_t size[2];
    uint8_t version[2];
};

// Opens the chunk table after the last chunk; the coded chunk sizes follow.
struct ChunkTableHeader {
    uint8_t version[4];
    uint8_t numberOfChunks[4];
};

#pragma pack(pop)

static_assert(sizeof(CompressionRecord) == 34);
static_assert(offsetof(CompressionRecord, versionMajor) == 4);
static_assert(offsetof(CompressionRecord, options) == 8);
static_assert(offsetof(CompressionRecord, chunkSize) == 12);
static_assert(offsetof(CompressionRecord, numberOfSpecialEvlrs) == 16);
static_assert(offsetof(CompressionRecord, offsetToSpecialEvlrs) == 24);
static_assert(offsetof(CompressionRecord, numberOfItems) == 32);
static_assert(sizeof(ItemRecord) == 6);
static_assert(sizeof(ChunkTableHeader) == 8);

// The point data opens with the offset of the chunk table from the start of the file.
constexpr size_t kChunkTableOffsetSize = 8;

} // namespace lazFormat
