// LAS export: the header values of the exported files, then the valid points row by row: blocks
// of rows are encoded on the operation's threads, each with its share of the inventory, and
// written in order through the LAS writer, whose inventory settles the counts and the box.
#include "nubo/las_export.h"

#include "las/las_writer.h"
#include "nubo/export_support.h"
#include "platform/ordered_blocks.h"
#include "platform/pending_file.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kScale = 0.00001;
constexpr uint16_t kGlobalEncoding = 16;
constexpr uint16_t kProjectionRecordId = 2112;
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

LASheader exportHeader(const TLoadedGrid& grid, const TTiltCompensator& tilt, bool rgb)
{
    LASheader header;
    header.clean();
    header.global_encoding = kGlobalEncoding;
    header.point_data_format = rgb ? lasFormat::kPointFormatRgb : lasFormat::kPointFormatPlain;
    header.point_data_record_length = rgb ? lasFormat::kPointRecordLengthRgb : lasFormat::kPointRecordLengthPlain;
    // Stated up front for readers of an unfinished file; the writer's inventory corrects it.
    header.number_of_point_records = static_cast<uint32_t>(std::clamp<int64_t>(grid.validCount, 0, UINT32_MAX));
    header.number_of_points_by_return[0] = header.number_of_point_records;
    header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = kScale;

    // The offsets centre the levelled box, also when the points themselves are not levelled.
    const TBox box = gridBox(grid);
    TBox levelled;
    tilt.ApplyToBounds(box.minimum[0], box.minimum[1], box.minimum[2], box.maximum[0], box.maximum[1],
                       box.maximum[2], levelled.minimum[0], levelled.minimum[1], levelled.minimum[2],
                       levelled.maximum[0], levelled.maximum[1], levelled.maximum[2]);
    double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
    for (int axis = 0; axis < 3; ++axis)
        *offsets[axis] = (levelled.maximum[axis] - levelled.minimum[axis]) * 0.5 + levelled.minimum[axis];

    header.add_vlr("LASF_Projection", kProjectionRecordId, {'N', '/', 'A'}, "Local CRS");
    return header;
}

// Encodes the valid points of rows into records, adding them to the block's inventory; reads
// only what every block shares.
class TLasRecords {
public:
    TLasRecords(const TLoadedGrid& grid, const TColouredGrid* pictureColours, const TLevelling& levelling,
                const LASheader& header, bool rgb)
        : grid_(grid), pictureColours_(pictureColours), levelling_(levelling), header_(header), rgb_(rgb)
    {
    }

    void encodeRows(uint32_t firstRow, uint32_t endRow, platform::TextBlock& records, LASinventory& inventory) const
    {
        // Room for every cell's record at once: the loop below never grows the block.
        const size_t recordLength = rgb_ ? lasFormat::kPointRecordLengthRgb : lasFormat::kPointRecordLengthPlain;
        auto* const start = reinterpret_cast<unsigned char*>(
            records.reserve(size_t{endRow - firstRow} * grid_.columns * recordLength));
        unsigned char* record = start;
        LASpoint point;
        point.init(&header_, header_.point_data_format, header_.point_data_record_length);
        LASinventory counted;  // a local the compiler may keep in registers
        for (uint32_t r = firstRow; r < endRow; ++r) {
            const __QRLPointCoords* row = grid_.row(r);
            for (uint32_t c = 0; c < grid_.columns; ++c) {
                if (!nuboIsValidPoint(row[c]))
                    continue;
                double x = nuboMetres(row[c].x), y = nuboMetres(row[c].y), z = nuboMetres(row[c].z);
                levelling_.apply(x, y, z);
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
        records.advance(size_t(record - start));
        inventory = counted;
    }

private:
    const TLoadedGrid& grid_;
    const TColouredGrid* pictureColours_;
    const TLevelling& levelling_;
    const LASheader& header_;
    bool rgb_;
};

} // namespace

HRESULT nuboExportLas(const TLoadedGrid& grid, const TColouredGrid* colours, const TTiltCompensator& tilt,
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

    LASheader header = exportHeader(grid, tilt, rgb);
    std::unique_ptr<LASwriter> writer = LASwriteOpener().open(&header, output.sink());
    if (!writer)
        return E_FAIL;
    const TLevelling levelling(tilt, options.applyTilt);
    const TLasRecords encoder(grid, pictureColours, levelling, header, rgb);
    const uint32_t rowsPerBlock = std::max<uint32_t>(1, kPointsPerBlock / std::max<uint32_t>(grid.columns, 1));
    const auto firstRow = [&](size_t block) { return uint32_t(std::min<uint64_t>(block * rowsPerBlock, grid.rows)); };
    platform::OrderedBlocks blocks;
    blocks.count = (size_t{grid.rows} + rowsPerBlock - 1) / rowsPerBlock;
    std::vector<LASinventory> inventories(blocks.count);
    blocks.format = [&](size_t block, platform::TextBlock& records) {
        encoder.encodeRows(firstRow(block), firstRow(block + 1), records, inventories[block]);
    };
    blocks.write = [&](const platform::TextBlock& records) { return writer->write_records(records.data(), records.size()); };
    TExportProgress report(progress, grid.rows);
    blocks.proceed = [&](size_t firstBlock, size_t endBlock) {
        for (uint32_t r = firstRow(firstBlock); r < firstRow(endBlock); ++r) {
            if (!report.beforeStep(r))
                return false;
        }
        return true;
    };
    const bool aborted = writer->error() == 0 && platform::writeBlocksInOrder(blocks) == platform::BlocksEnd::stopped;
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
