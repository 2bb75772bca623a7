// Chunks, chunk table and compression record of LAZ point data.
#include "las/laz_chunks.h"

#include "las/las_layout.h"
#include "las/laz_item_models.h"
#include "las/laz_layout.h"
#include "platform/little_endian.h"

#include <cstring>
#include <optional>

using qlsCore::storeLE;

namespace laz {

// Empty input appends nothing; otherwise the first record is copied as is and seeds the
// compressors as the starting point the later records are coded against.
void compressChunk(const unsigned char* records, size_t count, bool rgb, std::vector<uint8_t>& out)
{
    if (count == 0)
        return;
    const size_t length = rgb ? lasFormat::kPointRecordLengthRgb : lasFormat::kPointRecordLengthPlain;
    out.insert(out.end(), records, records + length);
    // The coder keeps what out holds so far, so its bytes and any carry land after the raw first
    // record and never alter it.
    ArithmeticEncoder encoder(out);
    Point10Compressor point(encoder, records);
    // Point and colour compressors share one coder, so each record's colour bits follow its base
    // bits in a single stream; the colour is the 6 bytes after the 20-byte base.
    std::optional<Rgb12Compressor> colour;
    if (rgb)
        colour.emplace(encoder, records + lasFormat::kPointRecordLengthPlain);
    for (size_t i = 1; i < count; ++i) {
        const unsigned char* record = records + i * length;
        point.compress(record);
        if (colour)
            colour->compress(record + lasFormat::kPointRecordLengthPlain);
    }
    // Settles the interval and adds the zeros the decoders read ahead; the chunk is complete only
    // after this.
    encoder.done();
}

std::vector<uint8_t> chunkTable(const std::vector<uint32_t>& chunkBytes)
{
    lazFormat::ChunkTableHeader header;
    storeLE(header.version, lazFormat::kChunkTableVersion);
    storeLE(header.numberOfChunks, static_cast<uint32_t>(chunkBytes.size()));
    std::vector<uint8_t> table(sizeof(header));
    std::memcpy(table.data(), &header, sizeof(header));
    // With no chunks the table is the header alone, with no coder bytes after it.
    if (chunkBytes.empty())
        return table;
    ArithmeticEncoder encoder(table);
    IntegerCompressor sizes(encoder, 32, 2);
    // Every chunk holds the same count of points, so only the byte sizes are listed.
    uint32_t previous = 0;
    for (const uint32_t bytes : chunkBytes) {
        // Each size is coded against the one before, the first against 0, always in context 1:
        // sizes 5000, 5200 become differences 5000 and 200.
        sizes.compress(static_cast<int32_t>(previous), static_cast<int32_t>(bytes), 1);
        previous = bytes;
    }
    encoder.done();
    return table;
}

std::vector<uint8_t> compressionRecordData(bool rgb)
{
    lazFormat::CompressionRecord record;
    storeLE(record.compressor, lazFormat::kCompressorPointwiseChunked);
    storeLE(record.coder, lazFormat::kCoderArithmetic);
    record.versionMajor = 2;
    record.versionMinor = 2;
    storeLE(record.versionRevision, uint16_t{0});
    storeLE(record.options, uint32_t{0});
    storeLE(record.chunkSize, lazFormat::kChunkSize);
    storeLE(record.numberOfSpecialEvlrs, int64_t{-1});
    storeLE(record.offsetToSpecialEvlrs, int64_t{-1});
    const uint16_t items = rgb ? 2 : 1;
    storeLE(record.numberOfItems, items);
    // One 6-byte item record follows the compression record per item: one for format 0, two with
    // rgb.
    std::vector<uint8_t> data(sizeof(record) + items * sizeof(lazFormat::ItemRecord));
    std::memcpy(data.data(), &record, sizeof(record));
    const auto storeItem = [&](size_t index, uint16_t type, uint16_t size) {
        lazFormat::ItemRecord item;
        storeLE(item.type, type);
        storeLE(item.size, size);
        storeLE(item.version, lazFormat::kItemVersion);
        std::memcpy(data.data() + sizeof(record) + index * sizeof(item), &item, sizeof(item));
    };
    storeItem(0, lazFormat::kItemPoint10, lasFormat::kPointRecordLengthPlain);
    if (rgb)
        storeItem(1, lazFormat::kItemRgb12, lasFormat::kPointRecordLengthRgb - lasFormat::kPointRecordLengthPlain);
    return data;
}

} // namespace laz
