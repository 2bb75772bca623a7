// Byte layout of camera raw images (.q4i): the two header forms, told apart by their magic, and
// the 64-byte header record the system keeps in memory. Integers are little-endian on disk.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCameraRawMagicV1 = 0x56AB84F0;  // 16-byte header
constexpr uint32_t kCameraRawMagicV2 = 0x56AB84F1;  // 64-byte header with version and flags

constexpr uint32_t kCameraRawVersion1 = 0x00010000;  // what a form 1 file is read as
constexpr uint32_t kCameraRawVersion2 = 0x00020000;  // highest version; keeps its stored flags
// Files from version 1.0 up to (not including) 2.0 get these flags, whatever they store.
constexpr uint32_t kCameraRawVersion1Flags = 0x00000604;

constexpr size_t kCameraRawHeaderV1Size = 16;
constexpr size_t kCameraRawHeaderV2Size = 64;
constexpr size_t kCameraRawReservedSize = 32;

#pragma pack(push, 1)

// Form 1 on disk: magic, image size and the count of mosaic bytes that follow.
struct alignas(4) __QLSRawImageHeaderV1 {
    uint32_t magic;
    int32_t width;
    int32_t height;
    uint32_t dataSize;
};

// Form 2 on disk, and the header of either form in memory (form 1 fills magic, size and
// dataSize, and reads as version 1.0 without flags).
struct alignas(4) __QLSRawImageHeader {
    uint32_t magic;
    uint32_t version;
    int32_t width;
    int32_t height;
    uint32_t dataSize;      // mosaic bytes after the header; the first width × height are samples
    uint32_t processFlags;  // development flags stored with the image; 0 for none
    int32_t param1;         // handed to the development options unchanged
    int32_t param2;
    uint8_t reserved[kCameraRawReservedSize];
};

#pragma pack(pop)

static_assert(sizeof(__QLSRawImageHeaderV1) == kCameraRawHeaderV1Size);
static_assert(offsetof(__QLSRawImageHeaderV1, magic) == 0);
static_assert(offsetof(__QLSRawImageHeaderV1, width) == 4);
static_assert(offsetof(__QLSRawImageHeaderV1, height) == 8);
static_assert(offsetof(__QLSRawImageHeaderV1, dataSize) == 12);

static_assert(sizeof(__QLSRawImageHeader) == kCameraRawHeaderV2Size);
static_assert(offsetof(__QLSRawImageHeader, magic) == 0);
static_assert(offsetof(__QLSRawImageHeader, version) == 4);
static_assert(offsetof(__QLSRawImageHeader, width) == 8);
static_assert(offsetof(__QLSRawImageHeader, height) == 12);
static_assert(offsetof(__QLSRawImageHeader, dataSize) == 16);
static_assert(offsetof(__QLSRawImageHeader, processFlags) == 20);
static_assert(offsetof(__QLSRawImageHeader, param1) == 24);
static_assert(offsetof(__QLSRawImageHeader, param2) == 28);
static_assert(offsetof(__QLSRawImageHeader, reserved) == 32);
