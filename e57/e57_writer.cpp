// The E57 file writer: section placement and the file header.
#include "e57/e57_writer.h"

#include "platform/little_endian.h"
#include "e57/e57_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

using qlsCore::loadLE;
using qlsCore::storeLE;

namespace e57 {
namespace {

e57Format::FileHeaderRecord fileHeader(uint64_t physicalLength, uint64_t xmlOffset, uint64_t xmlLength)
{
    e57Format::FileHeaderRecord header{};
    std::memcpy(header.signature, "ASTM-E57", sizeof(header.signature));
    storeLE(header.versionMajor, e57Format::kVersionMajor);
    storeLE(header.versionMinor, e57Format::kVersionMinor);
    storeLE(header.filePhysicalLength, physicalLength);
    storeLE(header.xmlPhysicalOffset, xmlOffset);
    storeLE(header.xmlLogicalLength, xmlLength);
    storeLE(header.pageSize, uint64_t{e57Format::kPageSize});
    return header;
}

} // namespace

FileWriter::FileWriter(platform::BufferedWriter& out) : pages_(out)
{
    // Lengths and the XML offset are known at the end; until then the header states none.
    const e57Format::FileHeaderRecord header = fileHeader(0, 0, 0);
    pages_.pin(0, sizeof(header));
    pages_.write(&header, sizeof(header));
}

BlobRef FileWriter::writeBlob(const void* bytes, size_t count)
{
    pages_.align();
    BlobRef ref{pages_.physicalPosition(), count};
    e57Format::BlobSectionHeaderRecord header{};
    header.sectionId = e57Format::kBlobSectionId;
    // Sections keep to multiples of 4 bytes; the padding belongs to the section.
    const uint64_t padded = (count + e57Format::kAlignment - 1) / e57Format::kAlignment * e57Format::kAlignment;
    storeLE(header.sectionLogicalLength, sizeof(header) + padded);
    pages_.write(&header, sizeof(header));
    pages_.write(bytes, count);
    pages_.align();
    return ref;
}

std::unique_ptr<CompressedVectorWriter> FileWriter::startCompressedVector(std::vector<FieldSpec> fields)
{
    return std::make_unique<CompressedVectorWriter>(pages_, std::move(fields));
}

std::optional<uint64_t> FileWriter::copySection(PagedReader& from, uint64_t physicalOffset, std::string& error)
{
    uint64_t start = 0;
    uint8_t header[sizeof(e57Format::CompressedVectorSectionHeaderRecord)] = {};
    if (!logicalOffset(physicalOffset, start) || !from.read(start, header, sizeof(e57Format::BlobSectionHeaderRecord))) {
        error = from.error().empty() ? "a section's offset lies inside a checksum" : from.error();
        return std::nullopt;
    }
    const uint64_t length = loadLE<uint64_t>(header + offsetof(e57Format::BlobSectionHeaderRecord, sectionLogicalLength));
    size_t headerLength = sizeof(e57Format::BlobSectionHeaderRecord);
    pages_.align();
    const uint64_t copyStart = pages_.logicalPosition();
    if (header[0] == e57Format::kCompressedVectorSectionId) {
        using Record = e57Format::CompressedVectorSectionHeaderRecord;
        headerLength = sizeof(Record);
        uint64_t data = 0;
        if (length < headerLength || !from.read(start, header, headerLength) ||
            loadLE<uint64_t>(header + offsetof(Record, indexPhysicalOffset)) != 0 ||
            !logicalOffset(loadLE<uint64_t>(header + offsetof(Record, dataPhysicalOffset)), data) || data < start ||
            data - start >= length) {
            error = from.error().empty() ? "a compressed vector's section header cannot be copied" : from.error();
            return std::nullopt;
        }
        // The packets keep their place within the section; only the section moves.
        storeLE(header + offsetof(Record, dataPhysicalOffset), e57Format::physicalOffset(copyStart + (data - start)));
    } else if (header[0] != e57Format::kBlobSectionId || length < headerLength) {
        error = "a binary section of unknown kind";
        return std::nullopt;
    }
    if (length > from.logicalLength() - start) {
        error = "a section lies beyond the file's end";
        return std::nullopt;
    }
    pages_.write(header, headerLength);
    std::vector<uint8_t> block(size_t{1} << 16);
    for (uint64_t done = headerLength; done < length;) {
        const size_t count = size_t(std::min<uint64_t>(block.size(), length - done));
        if (!from.read(start + done, block.data(), count)) {
            error = from.error();
            return std::nullopt;
        }
        pages_.write(block.data(), count);
        done += count;
    }
    return e57Format::physicalOffset(copyStart);
}

bool FileWriter::finish(const std::string& xml)
{
    pages_.align();
    const uint64_t xmlOffset = pages_.physicalPosition();
    pages_.write(xml.data(), xml.size());
    // Whole pages: the last one is filled with zeros.
    const uint64_t length = (pages_.logicalPosition() + e57Format::kPagePayload - 1) / e57Format::kPagePayload *
                            e57Format::kPageSize;
    const e57Format::FileHeaderRecord header = fileHeader(length, xmlOffset, xml.size());
    pages_.patch(0, &header, sizeof(header));
    return pages_.finish();
}

} // namespace e57
