// The bytes of a station archive (.q4a): header, entry table, entry records and trailer.
// Integers in these records are little-endian on disk; access them with qlsCore::loadLE/storeLE.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlsArchive {

constexpr uint32_t archiveMagic = 0x51415243; // "CRAQ" in file order
constexpr uint32_t archiveVersion1 = 1;
constexpr uint32_t archiveVersion2 = 2;
constexpr int maxEntries = 256;

constexpr int headerTextSize = 32;
constexpr int entryNameSize = 240;
constexpr int entryDestinationSize = 256;

} // namespace qlsArchive

#pragma pack(push, 1)

// Version 2 header: magic, version, the archive's identifier and two short texts.
struct QLSArchiveHeaderV2 {
    uint32_t magic;
    uint32_t version;
    uint64_t uniqueId;
    char source[qlsArchive::headerTextSize];
    char target[qlsArchive::headerTextSize];
};

// Version 1 header: magic and version only.
struct QLSArchiveHeaderV1 {
    uint32_t magic;
    uint32_t version;
};

// Start of the entry table: the number of records that follow and an unused word.
struct QLSArchiveTableHead {
    int32_t entryCount;
    uint32_t reserved;
};

// Version 1 entry record: where the entry's bytes are and its name.
struct QLSArchiveEntryRecordV1 {
    int64_t offset;
    int64_t size;
    char name[qlsArchive::entryNameSize];
};

// Version 2 entry record: the version 1 record followed by the path to extract the entry to.
struct QLSArchiveEntryRecord {
    int64_t offset;
    int64_t size;
    char name[qlsArchive::entryNameSize];
    char destination[qlsArchive::entryDestinationSize];
};

// After the last entry: a zero word and the magic again.
struct QLSArchiveTrailer {
    uint32_t zero;
    uint32_t magic;
};

// The entry table as it lies in the file, with room for the most entries an archive can hold;
// only the head and the first entryCount records are written.
struct __QLSArchiveFileDescriptor {
    int32_t entryCount;
    uint32_t reserved;
    QLSArchiveEntryRecord entries[qlsArchive::maxEntries];
};

#pragma pack(pop)

static_assert(sizeof(QLSArchiveHeaderV2) == 80);
static_assert(offsetof(QLSArchiveHeaderV2, version) == 4);
static_assert(offsetof(QLSArchiveHeaderV2, uniqueId) == 8);
static_assert(offsetof(QLSArchiveHeaderV2, source) == 16);
static_assert(offsetof(QLSArchiveHeaderV2, target) == 48);

static_assert(sizeof(QLSArchiveHeaderV1) == 8);
static_assert(offsetof(QLSArchiveHeaderV1, version) == 4);

static_assert(sizeof(QLSArchiveTableHead) == 8);
static_assert(offsetof(QLSArchiveTableHead, reserved) == 4);

static_assert(sizeof(QLSArchiveEntryRecordV1) == 256);
static_assert(offsetof(QLSArchiveEntryRecordV1, size) == 8);
static_assert(offsetof(QLSArchiveEntryRecordV1, name) == 16);

static_assert(sizeof(QLSArchiveEntryRecord) == 512);
static_assert(offsetof(QLSArchiveEntryRecord, size) == 8);
static_assert(offsetof(QLSArchiveEntryRecord, name) == 16);
static_assert(offsetof(QLSArchiveEntryRecord, destination) == 256);

static_assert(sizeof(QLSArchiveTrailer) == 8);
static_assert(offsetof(QLSArchiveTrailer, magic) == 4);

static_assert(offsetof(__QLSArchiveFileDescriptor, reserved) == 4);
static_assert(offsetof(__QLSArchiveFileDescriptor, entries) == sizeof(QLSArchiveTableHead));
static_assert(sizeof(__QLSArchiveFileDescriptor) == 8 + 512 * qlsArchive::maxEntries);
