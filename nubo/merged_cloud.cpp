// Joining clouds: the LAS inputs' headers read first for the common point format and the box
// the merged file's offsets centre, then their records block by block; text lists line by line.
#include "nubo/merged_cloud.h"

#include "las/las_layout.h"
#include "las/las_writer.h"
#include "nubo/export_support.h"
#include "nubo/las_export.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/utf8_path.h"

#include <array>
#include <bit>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_set>

namespace {

using qlsCore::loadLE;

// Records read per block in copyRecords, so one read covers at most 65536 records whatever the
// input's record length.
constexpr size_t kRecordsPerBlock = 65536;
// Bytes of the header read by openLas; every field it takes lies within them, and a shorter file
// is rejected.
constexpr size_t kLasHeaderSize = 227;

// Keeps the first point of each cube of the spacing's edge; every point with a spacing of 0.
class TSpacingFilter {
public:
    explicit TSpacingFilter(double spacing) : spacing_(spacing) {}

    // Cells come from flooring each coordinate over the spacing, so negatives round down: with
    // spacing 0.5 the point (1.2, -0.1, 3.0) falls in cell (2, -1, 6). The set remembers every
    // cell for the filter's lifetime, across all inputs, so the first point in input order wins
    // and later ones in that cell are dropped.
    bool keep(double x, double y, double z)
    {
        // Written as a negated comparison so a NaN spacing, like 0, keeps every point.
        if (!(spacing_ > 0))
            return true;
        const Cell cell = {int64_t(std::floor(x / spacing_)), int64_t(std::floor(y / spacing_)),
                           int64_t(std::floor(z / spacing_))};
        return taken_.insert(cell).second;
    }

private:
    using Cell = std::array<int64_t, 3>;
    struct CellHash {
        size_t operator()(const Cell& c) const
        {
            // Mixes the three cell indices into one hash for the set; the result depends only on
            // the indices, so equal cells always hash alike.
            return size_t(uint64_t(c[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full ^
                          uint64_t(c[2]) * 0x165667B19E3779F9ull);
        }
    };
    double spacing_;
    // Grows by one entry per occupied cell and is never cleared.
    std::unordered_set<Cell, CellHash> taken_;
};

// A LAS input: its file and what its header says.
struct TLasInput {
    // -1 means no open file, so the destructor closes only what openFile returned.
    int file = -1;
    uint8_t pointFormat = 0;
    uint16_t recordLength = 0;
    uint32_t pointsOffset = 0;
    uint32_t count = 0;
    double scale[3] = {}, offset[3] = {}, minimum[3] = {}, maximum[3] = {};

    // mergeLas holds inputs by unique_ptr, so each file is closed when that vector goes, on every
    // return path.
    ~TLasInput()
    {
        if (file >= 0)
            platform::closeFile(file);
    }
};

bool openLas(const std::string& path, TLasInput& input)
{
    // The handle is stored before any check, so a failed read still gets closed by the destructor.
    input.file = platform::openFile(path.c_str(), platform::Access::Read, platform::Creation::OpenExisting);
    uint8_t header[kLasHeaderSize];
    if (input.file < 0 || platform::readFile(input.file, header, sizeof(header)) != int64_t{sizeof(header)} ||
        std::memcmp(header, "LASF", 4) != 0)
        return false;
    // Fields are read little-endian from fixed positions; the doubles below are bit copies of
    // 64-bit words.
    input.pointsOffset = loadLE<uint32_t>(header + 96);
    input.pointFormat = header[104];
    input.recordLength = loadLE<uint16_t>(header + 105);
    input.count = loadLE<uint32_t>(header + 107);
    for (int axis = 0; axis < 3; ++axis) {
        input.scale[axis] = std::bit_cast<double>(loadLE<uint64_t>(header + 131 + 8 * axis));
        input.offset[axis] = std::bit_cast<double>(loadLE<uint64_t>(header + 155 + 8 * axis));
        // Maximum then minimum, axis by axis.
        input.maximum[axis] = std::bit_cast<double>(loadLE<uint64_t>(header + 179 + 16 * axis));
        input.minimum[axis] = std::bit_cast<double>(loadLE<uint64_t>(header + 187 + 16 * axis));
    }
    const int64_t size = platform::fileSize(input.file);
    // The points must fit in the file, computed in 64 bits so count times record length cannot
    // wrap: offset 227 and 1000 records of 20 bytes need at least 20227 bytes.
    return lasIsSupportedPointFormat(input.pointFormat, input.recordLength) && size >= 0 &&
           uint64_t{input.pointsOffset} + uint64_t{input.count} * input.recordLength <= uint64_t(size);
}

// The records of every input through the filter into writer; false when an input cannot be read.
bool copyRecords(std::vector<std::unique_ptr<TLasInput>>& inputs, TSpacingFilter& filter, const LASheader& header,
                 LASwriter& writer)
{
    // One point, set up for the merged header's format, is reused for every record.
    LASpoint point;
    point.init(&header, header.point_data_format, header.point_data_record_length);
    std::vector<uint8_t> block;
    for (size_t i = 0; i < inputs.size(); ++i) {
        TLasInput& input = *inputs[i];
        // Each input is read from its own points offset, skipping whatever lies between header and
        // records.
        if (platform::seekFile(input.file, input.pointsOffset, platform::SeekOrigin::Begin) < 0)
            return false;
        for (uint32_t done = 0; done < input.count;) {
            // The last block of an input holds the remainder: 150000 records are read as 65536,
            // 65536 and 18928.
            const size_t records = std::min<size_t>(kRecordsPerBlock, input.count - done);
            block.resize(records * input.recordLength);
            if (platform::readFile(input.file, block.data(), int64_t(block.size())) != int64_t(block.size()))
                return false;
            for (size_t r = 0; r < records; ++r) {
                const uint8_t* record = block.data() + r * input.recordLength;
                double at[3];
                for (int axis = 0; axis < 3; ++axis)
                    at[axis] = loadLE<int32_t>(record + 4 * axis) * input.scale[axis] + input.offset[axis];
                if (!filter.keep(at[0], at[1], at[2]))
                    continue;
                point.set_x(at[0]);
                point.set_y(at[1]);
                point.set_z(at[2]);
                point.intensity = loadLE<uint16_t>(record + 12);
                // Byte 14 packs return number, number of returns and two flags; the shifts and
                // masks take them apart.
                point.return_number = record[14] & 7;
                point.number_of_returns = (record[14] >> 3) & 7;
                point.scan_direction_flag = (record[14] >> 6) & 1;
                point.edge_of_flight_line = (record[14] >> 7) & 1;
                point.classification = record[15];
                point.scan_angle_rank = int8_t(record[16]);
                point.user_data = record[17];
                // The input's position from 1 marks where the point came from; the two bytes after
                // user data are not read.
                point.point_source_ID = uint16_t(i + 1);
                if (header.point_data_format == lasFormat::kPointFormatRgb) {
                    for (int c = 0; c < 3; ++c)
                        point.rgb[c] = loadLE<uint16_t>(record + 20 + 2 * c);
                }
                writer.write_point(&point);
                // The inventory collects counts and box from kept points only, which update_header
                // then writes.
                writer.update_inventory(&point);
            }
            done += uint32_t(records);
        }
    }
    return true;
}

HRESULT mergeLas(const std::vector<std::string>& paths, TSpacingFilter& filter, bool compressed,
                 platform::PendingFile& output)
{
    std::vector<std::unique_ptr<TLasInput>> inputs;
    // Starting at infinities lets the first non-empty input set the box; inputs without points
    // never widen it.
    double minimum[3] = {INFINITY, INFINITY, INFINITY}, maximum[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const std::string& path : paths) {
        inputs.push_back(std::make_unique<TLasInput>());
        TLasInput& input = *inputs.back();
        // Every input must share the first one's point format; the first compares with itself.
        if (!openLas(path, input) || input.pointFormat != inputs.front()->pointFormat)
            return E_FAIL;
        for (int axis = 0; axis < 3 && input.count > 0; ++axis) {
            minimum[axis] = std::min(minimum[axis], input.minimum[axis]);
            maximum[axis] = std::max(maximum[axis], input.maximum[axis]);
        }
    }
    LASheader header;
    header.clean();
    header.global_encoding = kNuboLasGlobalEncoding;
    header.point_data_format = inputs.front()->pointFormat;
    header.point_data_record_length = inputs.front()->recordLength;
    header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = kNuboLasScale;
    double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
    for (int axis = 0; axis < 3; ++axis)
        *offsets[axis] = std::isfinite(minimum[axis]) ? (maximum[axis] - minimum[axis]) * 0.5 + minimum[axis] : 0.0;
    nuboAddLocalProjection(header);

    LASwriteOpener opener;
    opener.set_compressed(compressed);
    std::unique_ptr<LASwriter> writer = opener.open(&header, output.sink());
    if (!writer)
        return E_FAIL;
    // Records are copied only when opening left the writer without error.
    const bool read = writer->error() == 0 && copyRecords(inputs, filter, header, *writer);
    // The header update and close run even after a read failure, so the writer settles counts and
    // flushes before its error is checked.
    static_cast<void>(writer->update_header(&header, true));
    static_cast<void>(writer->close());
    if (writer->error() != 0)
        output.writer().fail(writer->error());
    // A read failure alone discards the output and returns E_FAIL; when writing failed too, the
    // output is left to nuboFinishOutput.
    if (!read && !output.writer().failed()) {
        output.discard();
        return E_FAIL;
    }
    return nuboFinishOutput(output, false);
}

HRESULT mergeText(const std::vector<std::string>& paths, TSpacingFilter& filter, platform::PendingFile& output)
{
    for (const std::string& path : paths) {
        std::ifstream in(platform::utf8Path(path), std::ios::binary);
        if (!in) {
            output.discard();
            return E_FAIL;
        }
        // getline drops the newline, added back below, so a last line without one gets one in the
        // output.
        for (std::string line; std::getline(in, line);) {
            double at[3];
            const char* text = line.data();
            const char* const end = line.data() + line.size();
            bool parsed = true;
            // Takes the first three numbers: "1.5,2 -3" gives (1.5, 2, -3). On a failed parse
            // from_chars leaves the pointer where it was.
            for (double& value : at) {
                // Numbers are separated by a blank or a comma.
                while (text != end && (*text == ' ' || *text == ','))
                    ++text;
                const std::from_chars_result read = std::from_chars(text, end, value);
                parsed = parsed && read.ec == std::errc();
                text = read.ptr;
            }
            // Lines whose first three numbers do not parse, such as headings or blank lines,
            // bypass the filter and are copied; columns past the third stay in the copied line.
            if (parsed && !filter.keep(at[0], at[1], at[2]))
                continue;
            line += '\n';
            output.writer().write(line.data(), line.size());
        }
    }
    return nuboFinishOutput(output, false);
}

} // namespace

HRESULT nuboMergeClouds(const std::vector<std::string>& inputs, double spacing, TMergedFormat format,
                        const std::string& outputPath)
{
    // Also rejects a NaN spacing, which fails the comparison.
    if (inputs.empty() || !(spacing >= 0))
        return E_INVALIDARG;
    platform::PendingFile output(size_t{1} << 20);
    if (const HRESULT created = nuboCreateOutput(output, outputPath); created != S_OK)
        return created;
    TSpacingFilter filter(spacing);
    // LAS and LAZ share mergeLas and differ only in compression.
    if (format == TMergedFormat::Text)
        return mergeText(inputs, filter, output);
    return mergeLas(inputs, filter, format == TMergedFormat::Laz, output);
}
