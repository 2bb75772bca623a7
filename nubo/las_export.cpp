// LAS and LAZ export: the header values of the exported files, then the valid points row by row:
// blocks of rows (for LAZ, chunks of points) are encoded on the operation's threads, each with
// its share of the inventory, and written in order through the LAS writer, whose inventory
// settles the counts and the box.
#include "nubo/las_export.h"

#include "las/las_writer.h"
#include "las/laz_chunks.h"
#include "las/laz_layout.h"
#include "nubo/export_support.h"
#include "platform/ordered_blocks.h"
#include "platform/pending_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Points encoded per block: about two megabytes of records.
constexpr uint32_t kPointsPerBlock = 65536;

struct TBox {
    double minimum[3], maximum[3];
};

// The grid's bounds in metres.
TBox gridBox(const TLoadedGrid& grid)
{
    TBox box;
    for (int axis = 0; axis < 3; ++axis) {
        box.minimum[axis] = nuboMetres(grid.minimum[axis]);
        box.maximum[axis] = nuboMetres(grid.maximum[axis]);
    }
    return box;
}

LASheader exportHeader(const TLoadedGrid& grid, const TTiltCompensator& tilt, bool rgb,
                       const std::optional<TStationPlacement>& placement)
{
    LASheader header;
    header.clean();
    header.global_encoding = kNuboLasGlobalEncoding;
    header.point_data_format = rgb ? lasFormat::kPointFormatRgb : lasFormat::kPointFormatPlain;
    header.point_data_record_length = rgb ? lasFormat::kPointRecordLengthRgb : lasFormat::kPointRecordLengthPlain;
    // Stated up front for readers of an unfinished file; the writer's inventory corrects it.
    header.number_of_point_records = static_cast<uint32_t>(std::clamp<int64_t>(grid.validCount, 0, UINT32_MAX));
    header.number_of_points_by_return[0] = header.number_of_point_records;
    header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = kNuboLasScale;

    // The offsets centre the levelled box, also when the points themselves are not levelled.
    const TBox box = gridBox(grid);
    TBox levelled;
    tilt.ApplyToBounds(box.minimum[0], box.minimum[1], box.minimum[2], box.maximum[0], box.maximum[1],
                       box.maximum[2], levelled.minimum[0], levelled.minimum[1], levelled.minimum[2],
                       levelled.maximum[0], levelled.maximum[1], levelled.maximum[2]);
    double centre[3];
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = (levelled.maximum[axis] - levelled.minimum[axis]) * 0.5 + levelled.minimum[axis];
    // A placed station's points lie around its placed centre, which the scale's range must reach.
    if (placement)
        placement->apply(centre[0], centre[1], centre[2]);
    header.x_offset = centre[0];
    header.y_offset = centre[1];
    header.z_offset = centre[2];

    nuboAddLocalProjection(header);
    return header;
}

// Where a run of valid points starts: a row and the valid points of that row before it.
struct TPointStart {
    uint32_t row = 0;
    uint32_t skipped = 0;
};

// Encodes runs of valid points into records, adding them to the block's inventory; reads only
// what every block shares.
class TLasRecords {
public:
    TLasRecords(const TLoadedGrid& grid, const TColouredGrid* pictureColours, const TPointPlacement& placement,
                const LASheader& header, bool rgb)
        : grid_(grid), pictureColours_(pictureColours), placement_(placement), header_(header), rgb_(rgb)
    {
    }

    size_t recordLength() const { return rgb_ ? lasFormat::kPointRecordLengthRgb : lasFormat::kPointRecordLengthPlain; }

    // The valid points of rows firstRow to endRow - 1.
    void encodeRows(uint32_t firstRow, uint32_t endRow, platform::TextBlock& records, LASinventory& inventory) const
    {
        encode({firstRow, 0}, endRow, size_t{endRow - firstRow} * grid_.columns, records, inventory);
    }

    // Up to count valid points from start on, before row endRow; the number encoded.
    size_t encode(TPointStart start, uint32_t endRow, size_t count, platform::TextBlock& records,
                  LASinventory& inventory) const
    {
        // Room for every record at once: the loop below never grows the block.
        auto* const first = reinterpret_cast<unsigned char*>(records.reserve(count * recordLength()));
        unsigned char* record = first;
        unsigned char* const end = first + count * recordLength();
        uint32_t skip = start.skipped;
        LASpoint point;
        point.init(&header_, header_.point_data_format, header_.point_data_record_length);
        LASinventory counted;  // a local the compiler may keep in registers
        for (uint32_t r = start.row; r < endRow && record != end; ++r) {
            const __QRLPointCoords* row = grid_.row(r);
            for (uint32_t c = 0; c < grid_.columns && record != end; ++c) {
                if (!nuboIsValidPoint(row[c]))
                    continue;
                if (skip > 0) {
                    --skip;
                    continue;
                }
                double x = nuboMetres(row[c].x), y = nuboMetres(row[c].y), z = nuboMetres(row[c].z);
                placement_.apply(x, y, z);
                point.set_x(x);
                point.set_y(y);
                point.set_z(z);
                point.intensity = row[c].intensity;
                if (rgb_) {
                    const TRgb colour = nuboPointColour(pictureColours_, r, c, row[c].intensity);
                    point.rgb[0] = static_cast<uint16_t>(colour.red << 8);
                    point.rgb[1] = static_cast<uint16_t>(colour.green << 8);
                    point.rgb[2] = static_cast<uint16_t>(colour.blue << 8);
                }
                record += lasEncodePoint(point, rgb_, record);
                counted.add(point);
            }
        }
        records.advance(size_t(record - first));
        inventory = counted;
        return size_t(record - first) / recordLength();
    }

private:
    const TLoadedGrid& grid_;
    const TColouredGrid* pictureColours_;
    const TPointPlacement& placement_;
    const LASheader& header_;
    bool rgb_;
};

// Where each chunk of the LAZ file starts: the valid points counted row by row.
std::vector<TPointStart> lazChunkStarts(const TLoadedGrid& grid)
{
    std::vector<TPointStart> starts;
    uint64_t before = 0;     // valid points before the row
    uint64_t nextStart = 0;  // the first point of the next chunk
    for (uint32_t r = 0; r < grid.rows; ++r) {
        const __QRLPointCoords* row = grid.row(r);
        uint32_t valid = 0;
        for (uint32_t c = 0; c < grid.columns; ++c)
            valid += nuboIsValidPoint(row[c]) ? 1 : 0;
        for (; nextStart < before + valid; nextStart += lazFormat::kChunkSize)
            starts.push_back({r, uint32_t(nextStart - before)});
        before += valid;
    }
    return starts;
}

} // namespace

HRESULT nuboExportLas(platform::Workers& workers, const TLoadedGrid& grid, const TColouredGrid* colours, const TTiltCompensator& tilt,
                      const TLasExportOptions& options, const std::string& outputPath,
                      const NuboProgressCBDef* progress)
{
    // Written under a temporary name and moved over an earlier file only once complete.
    platform::PendingFile output;
    if (const HRESULT created = nuboCreateOutput(output, outputPath); created != S_OK)
        return created;
    const TColouredGrid* pictureColours = nuboMatchingColours(grid, colours);
    const bool rgb = (options.includeColour && pictureColours) || options.intensityAsColour;
    if (options.intensityAsColour)
        pictureColours = nullptr;

    LASheader header = exportHeader(grid, tilt, rgb, options.placement);
    LASwriteOpener opener;
    opener.set_compressed(options.compressed);
    std::unique_ptr<LASwriter> writer = opener.open(&header, output.sink());
    if (!writer)
        return E_FAIL;
    const TPointPlacement placement(tilt, options.applyTilt, options.placement);
    const TLasRecords encoder(grid, pictureColours, placement, header, rgb);
    platform::OrderedBlocks blocks;
    std::vector<LASinventory> inventories;
    // The row each block starts in, for progress; the grid's row count past the last block.
    std::function<uint32_t(size_t block)> firstRow;
    // For LAZ: where each chunk starts and how many points it holds.
    std::vector<TPointStart> chunkStarts;
    std::vector<size_t> chunkPoints;
    if (!options.compressed) {
        const uint32_t rowsPerBlock = std::max<uint32_t>(1, kPointsPerBlock / std::max<uint32_t>(grid.columns, 1));
        // rowsPerBlock is copied: it ends with this branch, the function is used to the end.
        firstRow = [&grid, rowsPerBlock](size_t block) {
            return uint32_t(std::min<uint64_t>(block * rowsPerBlock, grid.rows));
        };
        blocks.count = (size_t{grid.rows} + rowsPerBlock - 1) / rowsPerBlock;
        inventories.resize(blocks.count);
        blocks.format = [&](size_t block, platform::TextBlock& records) {
            encoder.encodeRows(firstRow(block), firstRow(block + 1), records, inventories[block]);
        };
        blocks.write = [&](const platform::TextBlock& records) {
            return writer->write_records(records.data(), records.size());
        };
    } else {
        chunkStarts = lazChunkStarts(grid);
        firstRow = [&](size_t chunk) { return chunk < chunkStarts.size() ? chunkStarts[chunk].row : grid.rows; };
        blocks.count = chunkStarts.size();
        inventories.resize(blocks.count);
        chunkPoints.resize(blocks.count);
        blocks.format = [&](size_t chunk, platform::TextBlock& text) {
            chunkPoints[chunk] = encoder.encode(chunkStarts[chunk], grid.rows, lazFormat::kChunkSize, text,
                                                inventories[chunk]);
            // One coding buffer per thread, kept from chunk to chunk.
            thread_local std::vector<uint8_t> coded;
            coded.clear();
            laz::compressChunk(reinterpret_cast<const unsigned char*>(text.data()), chunkPoints[chunk], rgb, coded);
            text.clear();
            std::memcpy(text.reserve(coded.size()), coded.data(), coded.size());
            text.advance(coded.size());
        };
        blocks.write = [&, chunk = size_t{0}](const platform::TextBlock& text) mutable {
            return writer->write_chunk(text.data(), text.size(), chunkPoints[chunk++]);
        };
    }
    TExportProgress report(progress, grid.rows);
    blocks.proceed = [&](size_t firstBlock, size_t endBlock) {
        for (uint32_t r = firstRow(firstBlock); r < firstRow(endBlock); ++r) {
            if (!report.beforeStep(r))
                return false;
        }
        return true;
    };
    const bool aborted = writer->error() == 0 && platform::writeBlocksInOrder(workers, blocks) == platform::BlocksEnd::stopped;
    for (const LASinventory& share : inventories)
        writer->update_inventory(share);

    const TBox box = gridBox(grid);
    header.set_bounding_box(box.minimum[0], box.minimum[1], box.minimum[2], box.maximum[0], box.maximum[1],
                            box.maximum[2]);
    static_cast<void>(writer->update_header(&header, true));
    static_cast<void>(writer->close());
    // The LAS writer keeps its own buffer over the file; its first failure is the output's.
    if (writer->error() != 0)
        output.writer().fail(writer->error());
    return nuboFinishOutput(output, aborted);
}
