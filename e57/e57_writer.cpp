// The E57 file writer: section placement and the file header.
#include "e57/e57_writer.h"

#include "platform/little_endian.h"
#include "e57/e57_layout.h"

#include <cstring>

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
