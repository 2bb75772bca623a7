// The LAS writer: header and record encoding into the layout records, buffered point output and
// the header rewritten from the inventory.
#include "las/las_writer.h"

#include "las/laz_chunks.h"
#include "las/laz_layout.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

using qlsCore::storeLE;

namespace {

// Size of the buffer the writer_ member is built with; point records are gathered there before
// reaching the sink.
constexpr size_t kBufferSize = size_t{1} << 20;

// The double's IEEE-754 bit pattern goes out as a little-endian 64-bit integer.
void storeDouble(uint8_t (&field)[8], double value)
{
    storeLE(field, std::bit_cast<uint64_t>(value));
}

// Copies up to the field's width; the rest stays NUL.
template <size_t N>
void storeText(char (&field)[N], const std::string& text)
{
    // When the text fills the field, no terminator is written. Shorter text relies on the record
    // having been zero-initialised by its caller.
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// The record is value-initialised, so the NUL padding of the text fields is already in place. Each
// header field is then stored little-endian in its layout slot.
lasFormat::PublicHeaderRecord encodeHeader(const LASheader& header)
{
    lasFormat::PublicHeaderRecord record{};
    std::memcpy(record.fileSignature, header.file_signature, sizeof(record.fileSignature));
    storeLE(record.fileSourceId, header.file_source_ID);
    storeLE(record.globalEncoding, header.global_encoding);
    storeLE(record.projectGuidData1, header.project_ID_GUID_data_1);
    storeLE(record.projectGuidData2, header.project_ID_GUID_data_2);
    storeLE(record.projectGuidData3, header.project_ID_GUID_data_3);
    std::memcpy(record.projectGuidData4, header.project_ID_GUID_data_4, sizeof(record.projectGuidData4));
    record.versionMajor = header.version_major;
    record.versionMinor = header.version_minor;
    std::memcpy(record.systemIdentifier, header.system_identifier, sizeof(record.systemIdentifier));
    std::memcpy(record.generatingSoftware, header.generating_software, sizeof(record.generatingSoftware));
    storeLE(record.fileCreationDay, header.file_creation_day);
    storeLE(record.fileCreationYear, header.file_creation_year);
    storeLE(record.headerSize, header.header_size);
    storeLE(record.offsetToPointData, header.offset_to_point_data);
    storeLE(record.numberOfVariableLengthRecords, header.number_of_variable_length_records);
    record.pointDataFormat = header.point_data_format;
    storeLE(record.pointDataRecordLength, header.point_data_record_length);
    storeLE(record.numberOfPointRecords, header.number_of_point_records);
    for (int i = 0; i < lasFormat::kReturnSlots; ++i)
        storeLE(record.numberOfPointsByReturn[i], header.number_of_points_by_return[i]);
    storeDouble(record.scaleFactor[0], header.x_scale_factor);
    storeDouble(record.scaleFactor[1], header.y_scale_factor);
    storeDouble(record.scaleFactor[2], header.z_scale_factor);
    storeDouble(record.offset[0], header.x_offset);
    storeDouble(record.offset[1], header.y_offset);
    storeDouble(record.offset[2], header.z_offset);
    storeDouble(record.maxX, header.max_x);
    storeDouble(record.minX, header.min_x);
    storeDouble(record.maxY, header.max_y);
    storeDouble(record.minY, header.min_y);
    storeDouble(record.maxZ, header.max_z);
    storeDouble(record.minZ, header.min_z);
    return record;
}

// The record length is stored as 16 bits. add_vlr and isConsistent are what keep each record's
// data at or below 65535 bytes.
lasFormat::VlrHeaderRecord encodeVlrHeader(const LASvlr& vlr)
{
    lasFormat::VlrHeaderRecord record{};
    storeLE(record.reserved, vlr.reserved);
    storeText(record.userId, vlr.user_id);
    storeLE(record.recordId, vlr.record_id);
    storeLE(record.recordLengthAfterHeader, static_cast<uint16_t>(vlr.data.size()));
    storeText(record.description, vlr.description);
    return record;
}

// The header and its records describe the bytes the opener will write before the points.
bool isConsistent(const LASheader& header)
{
    // The header must describe the 227-byte block, name a supported format with its matching
    // length, and count exactly the records it holds.
    if (header.header_size != lasFormat::kHeaderSize ||
        !lasIsSupportedPointFormat(header.point_data_format, header.point_data_record_length) ||
        header.number_of_variable_length_records != header.vlrs.size())
        return false;
    // The offset is summed in 64 bits so that large records cannot wrap it. For example, one
    // record with 100 bytes gives 227 + 54 + 100 = 381, which offset_to_point_data must equal.
    uint64_t pointDataOffset = header.header_size;
    for (const LASvlr& vlr : header.vlrs) {
        if (vlr.data.size() > UINT16_MAX)
            return false;
        pointDataOffset += lasFormat::kVlrHeaderSize + vlr.data.size();
    }
    return pointDataOffset == header.offset_to_point_data;
}

// The header of the LAZ file of header's points: the compression record added, the compression
// bit set in the point format.
LASheader compressedHeader(const LASheader& header)
{
    // add_vlr raises the record count and the point-data offset together, so a header that passed
    // isConsistent keeps its offset matching its records.
    LASheader compressed = header;
    compressed.add_vlr(lazFormat::kVlrUserId, lazFormat::kVlrRecordId,
                       laz::compressionRecordData(header.point_data_format == lasFormat::kPointFormatRgb),
                       "chunked point compression");
    compressed.point_data_format |= lazFormat::kCompressedFormatBit;
    return compressed;
}

} // namespace

// An empty share is skipped so that its unset bounds cannot widen the box. The counts saturate
// rather than wrap: UINT32_MAX - 1 plus 5 stays at UINT32_MAX.
void LASinventory::add(const LASinventory& share)
{
    if (share.number_of_point_records == 0)
        return;
    widenBox(share.min_X, share.max_X, share.min_Y, share.max_Y, share.min_Z, share.max_Z);
    const auto heldSum = [](uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; };
    number_of_point_records = heldSum(number_of_point_records, share.number_of_point_records);
    for (int slot = 0; slot < lasFormat::kReturnSlots; ++slot)
        number_of_points_by_return[slot] = heldSum(number_of_points_by_return[slot], share.number_of_points_by_return[slot]);
}

// fileSink_ is always built on the file handle, but writer_ writes to it only when no sink is
// given. With a sink, file_ is invalidFile and close has no file to close.
LASwriter::LASwriter(int file, platform::ByteSink* sink, uint8_t pointType)
    : file_(file), fileSink_(file), writer_(sink != nullptr ? *sink : fileSink_, kBufferSize), pointType_(pointType)
{
}

// The result of close is dropped here; callers who need to know about a failed write must call
// close themselves.
LASwriter::~LASwriter()
{
    static_cast<void>(close());
}

bool LASwriter::write_point(const LASpoint* point)
{
    if (writer_.failed())
        return false;
    // The buffer is sized for the longer format 2 record. encode_point fills it and returns the
    // length used.
    unsigned char record[lasFormat::kPointRecordLengthRgb];
    return write_records(record, encode_point(*point, record));
}

// Uncompressed records go straight to the buffer. Compressed ones are gathered whole, up to
// kChunkSize points at a time: with kChunkSize - 10 points already held, 25 new ones finish the
// chunk with 10 and start the next with 15.
bool LASwriter::write_records(const void* records, size_t size)
{
    if (!compressed_)
        return writer_.handOver(records, size);
    const size_t recordLength = pointType_ == lasFormat::kPointFormatRgb ? lasFormat::kPointRecordLengthRgb
                                                                          : lasFormat::kPointRecordLengthPlain;
    const auto* bytes = static_cast<const unsigned char*>(records);
    size_t points = size / recordLength;
    while (points > 0 && !writer_.failed()) {
        const size_t taken = std::min<size_t>(points, lazFormat::kChunkSize - gatheredPoints_);
        gathered_.insert(gathered_.end(), bytes, bytes + taken * recordLength);
        gatheredPoints_ += taken;
        bytes += taken * recordLength;
        points -= taken;
        if (gatheredPoints_ == lazFormat::kChunkSize)
            writeGatheredChunk();
    }
    return !writer_.failed();
}

bool LASwriter::write_chunk(const void* bytes, size_t size, size_t points)
{
    if (writer_.failed())
        return false;
    // Chunks are taken only on a compressed writer with nothing gathered and a full previous
    // chunk, so only the last chunk can be short. Each size must also fit a 32-bit table entry. A
    // refusal marks the writer failed, so every later call fails too.
    if (!compressed_ || gatheredPoints_ > 0 || lastChunkShort_ || points == 0 || points > lazFormat::kChunkSize ||
        size > UINT32_MAX) {
        writer_.fail(EINVAL);
        return false;
    }
    lastChunkShort_ = points < lazFormat::kChunkSize;
    // Each chunk's byte size is kept for the chunk table that finishCompressed writes.
    chunkBytes_.push_back(static_cast<uint32_t>(size));
    return writer_.handOver(bytes, size);
}

bool LASwriter::writeGatheredChunk()
{
    coded_.clear();
    laz::compressChunk(gathered_.data(), gatheredPoints_, pointType_ == lasFormat::kPointFormatRgb, coded_);
    const size_t points = gatheredPoints_;
    // The gathered points are cleared before write_chunk, which refuses to run while
    // gatheredPoints_ is non-zero.
    gathered_.clear();
    gatheredPoints_ = 0;
    return write_chunk(coded_.data(), coded_.size(), points);
}

bool LASwriter::finishCompressed()
{
    // Any partial chunk is written first and becomes the one short last chunk.
    if (gatheredPoints_ > 0)
        writeGatheredChunk();
    // The table follows the offset field and every chunk, so its position is the point-data start
    // plus the field plus the sum of the chunk sizes.
    uint64_t tableOffset = pointDataOffset_ + lazFormat::kChunkTableOffsetSize;
    for (const uint32_t bytes : chunkBytes_)
        tableOffset += bytes;
    const std::vector<uint8_t> table = laz::chunkTable(chunkBytes_);
    uint8_t offsetField[lazFormat::kChunkTableOffsetSize];
    storeLE(offsetField, tableOffset);
    // The table is appended, then the placeholder written by start is overwritten in place with
    // the real table position.
    return write(table.data(), table.size()) && writer_.writeAt(pointDataOffset_, offsetField, sizeof(offsetField));
}

void LASwriter::update_inventory(const LASpoint* point)
{
    inventory_.add(*point);
}

bool LASwriter::update_header(const LASheader* header, bool useInventory)
{
    if (header == nullptr)
        return false;
    // The compression record is added again so that the rewritten header matches the one start
    // wrote; the records after the header are not rewritten.
    LASheader updated = compressed_ ? compressedHeader(*header) : *header;
    if (useInventory) {
        updated.number_of_point_records = inventory_.number_of_point_records;
        std::copy(std::begin(inventory_.number_of_points_by_return), std::end(inventory_.number_of_points_by_return),
                  updated.number_of_points_by_return);
        // The box comes from the stored integers turned back through the header's own scale and
        // offset. With no points the header's given box is kept.
        if (inventory_.number_of_point_records > 0)
            updated.set_bounding_box(updated.get_x(inventory_.min_X), updated.get_y(inventory_.min_Y),
                                     updated.get_z(inventory_.min_Z), updated.get_x(inventory_.max_X),
                                     updated.get_y(inventory_.max_Y), updated.get_z(inventory_.max_Z));
    }
    const lasFormat::PublicHeaderRecord record = encodeHeader(updated);
    return writer_.writeAt(0, &record, sizeof(record));
}

bool LASwriter::close()
{
    // finished_ keeps the chunk tail from being written twice when close runs again, for example
    // from the destructor. After a failure the tail is skipped.
    if (compressed_ && !finished_) {
        finished_ = true;
        if (!writer_.failed())
            finishCompressed();
    }
    writer_.flush();
    if (file_ != platform::invalidFile) {
        if (platform::closeFile(file_) != 0)
            writer_.fail(platform::lastError());
        // Resetting the handle makes a second close skip the file. The return value reports any
        // failure since the writer was opened.
        file_ = platform::invalidFile;
    }
    return !writer_.failed();
}

std::unique_ptr<LASwriter> LASwriteOpener::start(std::unique_ptr<LASwriter> writer, const LASheader& given) const
{
    const LASheader header = compressed_ ? compressedHeader(given) : given;
    const lasFormat::PublicHeaderRecord record = encodeHeader(header);
    // The && chain skips every write after the first failure.
    bool written = writer->write(&record, sizeof(record));
    for (const LASvlr& vlr : header.vlrs) {
        const lasFormat::VlrHeaderRecord vlrHeader = encodeVlrHeader(vlr);
        written = written && writer->write(&vlrHeader, sizeof(vlrHeader)) &&
                  writer->write(vlr.data.data(), vlr.data.size());
    }
    if (compressed_) {
        writer->compressed_ = true;
        // This offset includes the added compression record, so it marks where the chunk-table
        // placeholder is written.
        writer->pointDataOffset_ = header.offset_to_point_data;
        // Until the chunk table is written its offset is unknown, which readers take from -1.
        uint8_t unknownOffset[lazFormat::kChunkTableOffsetSize];
        storeLE(unknownOffset, int64_t{-1});
        written = written && writer->write(unknownOffset, sizeof(unknownOffset));
    }
    // The flush makes a failed header write show up here, while start can still return null.
    written = written && writer->writer_.flush();
    return written ? std::move(writer) : nullptr;
}

std::unique_ptr<LASwriter> LASwriteOpener::open(const LASheader* header) const
{
    if (header == nullptr || fileName_.empty() || !isConsistent(*header))
        return nullptr;
    const int file = platform::openFile(fileName_.c_str(), platform::Access::Write, platform::Creation::CreateAlways);
    if (file == platform::invalidFile)
        return nullptr;
    // When start returns null, the writer it was given is destroyed inside start, which closes the
    // file before it is deleted below.
    std::unique_ptr<LASwriter> writer =
        start(std::unique_ptr<LASwriter>(new LASwriter(file, nullptr, header->point_data_format)), *header);
    if (!writer)
        platform::deleteFile(fileName_.c_str());
    return writer;
}

std::unique_ptr<LASwriter> LASwriteOpener::open(const LASheader* header, platform::ByteSink& sink) const
{
    if (header == nullptr || !isConsistent(*header))
        return nullptr;
    // With a caller's sink there is no file, so a failed start leaves nothing to delete.
    return start(std::unique_ptr<LASwriter>(new LASwriter(platform::invalidFile, &sink, header->point_data_format)),
                 *header);
}
