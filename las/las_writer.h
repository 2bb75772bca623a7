// Writing a LAS 1.2 file, uncompressed or as LAZ: the opener creates the file and writes the
// header and its variable-length records, the writer streams point records through the
// project's buffered writer (first error kept), keeps an inventory of what it wrote and rewrites
// the header from it. A LAZ writer gathers the records into chunks, codes each full chunk and
// closes the file with the chunk table.
#pragma once

#include "las/las_header.h"
#include "las/las_point.h"
#include "platform/buffered_writer.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// What the points written so far add up to: their count, counts by return number and the box of
// their stored integer coordinates.
struct LASinventory {
    uint32_t number_of_point_records = 0;  // held at UINT32_MAX, the most the header can state
    uint32_t number_of_points_by_return[lasFormat::kReturnSlots] = {};
    int32_t min_X = 0, max_X = 0;
    int32_t min_Y = 0, max_Y = 0;
    int32_t min_Z = 0, max_Z = 0;

    // Inline and without a one-point inventory: the export counts every point it encodes.
    void add(const LASpoint& point)
    {
        widenBox(point.X, point.X, point.Y, point.Y, point.Z, point.Z);
        number_of_point_records += number_of_point_records < UINT32_MAX;
        const int returnNumber = point.return_number & 7;
        if (returnNumber >= 1 && returnNumber <= lasFormat::kReturnSlots)
            number_of_points_by_return[returnNumber - 1] += number_of_points_by_return[returnNumber - 1] < UINT32_MAX;
    }
    // Adds what another share of the points added up to, as if its points had been added here.
    void add(const LASinventory& share);

private:
    // The box around the counted records and another box; that box alone while none is counted.
    void widenBox(int32_t lowX, int32_t highX, int32_t lowY, int32_t highY, int32_t lowZ, int32_t highZ)
    {
        const bool first = number_of_point_records == 0;
        min_X = first ? lowX : std::min(min_X, lowX);
        max_X = first ? highX : std::max(max_X, highX);
        min_Y = first ? lowY : std::min(min_Y, lowY);
        max_Y = first ? highY : std::max(max_Y, highY);
        min_Z = first ? lowZ : std::min(min_Z, lowZ);
        max_Z = first ? highZ : std::max(max_Z, highZ);
    }
};

// The record of point in point format 0 (20 bytes) or 2 (26 bytes, with the colour) into out;
// its length. Inline, as the export encodes every point through it.
inline size_t lasEncodePoint(const LASpoint& point, bool rgb, unsigned char* out)
{
    using qlsCore::storeLE;
    lasFormat::PointRecord2 record;
    lasFormat::PointRecord0& base = record.base;
    storeLE(base.x, point.X);
    storeLE(base.y, point.Y);
    storeLE(base.z, point.Z);
    storeLE(base.intensity, point.intensity);
    base.returnBits = static_cast<uint8_t>((point.return_number & 7) | (point.number_of_returns & 7) << 3 |
                                           (point.scan_direction_flag & 1) << 6 | (point.edge_of_flight_line & 1) << 7);
    base.classification = point.classification;
    base.scanAngleRank = point.scan_angle_rank;
    base.userData = point.user_data;
    storeLE(base.pointSourceId, point.point_source_ID);
    if (!rgb) {
        std::memcpy(out, &base, sizeof(base));
        return sizeof(base);
    }
    storeLE(record.red, point.rgb[0]);
    storeLE(record.green, point.rgb[1]);
    storeLE(record.blue, point.rgb[2]);
    std::memcpy(out, &record, sizeof(record));
    return sizeof(record);
}

class LASwriter {
public:
    ~LASwriter();
    LASwriter(const LASwriter&) = delete;
    LASwriter& operator=(const LASwriter&) = delete;

    // Appends the point's record in the file's point format. False once a write has failed.
    bool write_point(const LASpoint* point);
    // Whether the file is LAZ.
    bool compressed() const { return compressed_; }
    void update_inventory(const LASpoint* point);
    // The record of the point in the file's point format into out (room for
    // lasFormat::kPointRecordLengthRgb bytes); its length. Reads nothing the writer changes, so
    // threads may encode shares of the points at once.
    size_t encode_point(const LASpoint& point, unsigned char* out) const
    {
        return lasEncodePoint(point, pointType_ == lasFormat::kPointFormatRgb, out);
    }
    // Appends whole records encoded by encode_point; a block of records as large as the
    // writer's buffer goes to the file without being copied into it. False once a write has
    // failed.
    bool write_records(const void* records, size_t size);
    // LAZ only: appends a chunk the caller coded with laz::compressChunk, for callers that code
    // chunks on their own threads. Every chunk but the last holds lazFormat::kChunkSize points,
    // and none may follow records still gathered by write_point or write_records. False (with
    // EINVAL kept) when that is not so, or once a write has failed.
    bool write_chunk(const void* bytes, size_t size, size_t points);
    void update_inventory(const LASinventory& share) { inventory_.add(share); }
    // Rewrites the public header at the start of the file from header; with useInventory, the
    // point counts and the bounding box come from the inventory (the box only when a point was
    // counted, through the header's quantizer). False when the file could not be rewritten.
    bool update_header(const LASheader* header, bool useInventory);
    // Writes what is buffered (a LAZ file's last chunk and its chunk table) and closes the file;
    // false when any write (or the close) failed.
    [[nodiscard]] bool close();
    // The errno of the first write that failed; 0 while none did.
    [[nodiscard]] int error() const { return writer_.error(); }

    const LASinventory& inventory() const { return inventory_; }

private:
    friend class LASwriteOpener;
    // Onto the file, closed by close(); or, with no file, onto the caller's sink.
    LASwriter(int file, platform::ByteSink* sink, uint8_t pointType);

    bool write(const void* bytes, size_t count) { return writer_.write(bytes, count); }
    // Codes the records gathered for the next chunk and appends them.
    bool writeGatheredChunk();
    // The last chunk and the chunk table, whose offset goes into the point data's first bytes.
    bool finishCompressed();

    int file_;
    platform::FileSink fileSink_;
    platform::BufferedWriter writer_;
    uint8_t pointType_;
    LASinventory inventory_;
    bool compressed_ = false;
    bool finished_ = false;                // the chunk table is written
    uint64_t pointDataOffset_ = 0;
    std::vector<unsigned char> gathered_;  // records of the chunk being gathered
    size_t gatheredPoints_ = 0;
    bool lastChunkShort_ = false;          // a chunk of fewer points was written: no more may follow
    std::vector<uint32_t> chunkBytes_;
    std::vector<uint8_t> coded_;           // a chunk's bytes, kept from one chunk to the next
};

class LASwriteOpener {
public:
    void set_file_name(const char* fileName) { fileName_ = fileName ? fileName : ""; }
    const std::string& get_file_name() const { return fileName_; }
    // LAZ instead of LAS: the header given to open stays that of the uncompressed file; the
    // writer adds the compression record and the compression bit of the point format.
    void set_compressed(bool compressed) { compressed_ = compressed; }
    // Creates (or replaces) the file and writes the header and its records. Null when there is
    // no file name, the header is inconsistent (a size other than 227, a point format other
    // than 0 with 20 bytes or 2 with 26, record count or offset to the points that do not match
    // its records) or the file cannot be created and written; a file that could not be
    // completed is removed.
    std::unique_ptr<LASwriter> open(const LASheader* header) const;
    // The same onto a sink of the caller's, which outlives the writer.
    std::unique_ptr<LASwriter> open(const LASheader* header, platform::ByteSink& sink) const;

private:
    std::unique_ptr<LASwriter> start(std::unique_ptr<LASwriter> writer, const LASheader& header) const;

    std::string fileName_;
    bool compressed_ = false;
};
