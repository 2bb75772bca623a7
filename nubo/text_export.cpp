// Text and PTX export: blocks of rows (or of PTX columns) are formatted without printf on the
// operation's threads and handed in order to one buffered writer.
#include "nubo/text_export.h"

#include "nubo/export_support.h"
#include "platform/buffered_writer.h"
#include "platform/number_text.h"
#include "platform/ordered_blocks.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kOutputBufferSize = size_t{1} << 20;
// Room for the longest line: seven numbers of coordinates far below a million metres.
constexpr size_t kLineCapacity = 512;
// A PTX line of coordinates below a kilometre with their colour, and a little more.
constexpr size_t kUsualLineLength = 56;
constexpr int kDecimals = 6;
// Points formatted per block: a few hundred kilobytes of text, many blocks per station.
constexpr uint32_t kPointsPerBlock = 65536;

// Builds one line in place; a number that does not fit spoils the line, which is then dropped.
class TTextLine {
public:
    TTextLine(char* begin, char* end) : out_(begin), end_(end) {}

    TTextLine& fixed(double value)
    {
        if (out_)
            out_ = platform::formatFixed(out_, end_, value, kDecimals);
        return *this;
    }
    TTextLine& integer(long long value)
    {
        if (out_)
            out_ = platform::formatInteger(out_, end_, value);
        return *this;
    }
    TTextLine& text(const char* characters, size_t count)
    {
        if (out_ && size_t(end_ - out_) >= count) {
            for (size_t i = 0; i < count; ++i)
                *out_++ = characters[i];
        } else {
            out_ = nullptr;
        }
        return *this;
    }
    TTextLine& space() { return text(" ", 1); }
    TTextLine& endLine() { return text("\r\n", 2); }
    // Where the line ends; null when it did not fit.
    char* end() const { return out_; }

private:
    char* out_;
    char* end_;
};

// Lines formatted into a growing block of text (or straight into the writer's buffer).
template <class Buffer>
class TTextOutput {
public:
    explicit TTextOutput(Buffer& buffer) : buffer_(buffer) {}

    TTextLine line()
    {
        lineStart_ = buffer_.reserve(kLineCapacity);
        return lineStart_ ? TTextLine(lineStart_, lineStart_ + kLineCapacity) : TTextLine(nullptr, nullptr);
    }
    void commit(const TTextLine& line)
    {
        if (line.end())
            buffer_.advance(size_t(line.end() - lineStart_));
    }

private:
    Buffer& buffer_;
    char* lineStart_ = nullptr;
};

void writePtxHeader(TTextOutput<platform::BufferedWriter>& output, const TLoadedGrid& grid,
                    const std::optional<TStationPlacement>& placement)
{
    for (uint32_t count : {grid.columns, grid.rows}) {
        TTextLine line = output.line();
        output.commit(line.integer(count).endLine());
    }
    // Scanner position, the scanner's three axes, then the transformation as readers apply it to
    // a row vector (rotation transposed, translation in the last row); the points stay in the
    // station's frame.
    const TStationPlacement identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    const TStationPlacement& pose = placement ? *placement : identity;
    const auto& r = pose.rotation;
    const auto& t = pose.translation;
    const double rows[][4] = {{t[0], t[1], t[2]},
                              {r[0][0], r[1][0], r[2][0]},
                              {r[0][1], r[1][1], r[2][1]},
                              {r[0][2], r[1][2], r[2][2]},
                              {r[0][0], r[1][0], r[2][0], 0},
                              {r[0][1], r[1][1], r[2][1], 0},
                              {r[0][2], r[1][2], r[2][2], 0},
                              {t[0], t[1], t[2], 1}};
    for (size_t row = 0; row < std::size(rows); ++row) {
        TTextLine line = output.line();
        const int values = row < 4 ? 3 : 4;
        for (int v = 0; v < values; ++v) {
            if (v > 0)
                line.space();
            line.fixed(rows[row][v]);
        }
        output.commit(line.endLine());
    }
}

// Formats the format's line for point (row, column) of the grid; reads only the shared grid, so
// any thread may format any block.
class TPointLines {
public:
    TPointLines(const TLoadedGrid& grid, const TColouredGrid* colours, const TPointPlacement& placement, int32_t format)
        : grid_(grid), colours_(colours), placement_(placement), format_(format)
    {
    }

    void write(TTextOutput<platform::TextBlock>& output, uint32_t row, uint32_t column) const
    {
        const __QRLPointCoords& point = grid_.at(row, column);
        if (!nuboIsValidPoint(point)) {
            if (format_ == kTextPtx)
                output.commit(output.line().text(kEmptyPtxLine, sizeof(kEmptyPtxLine) - 1));
            return;
        }
        double x = nuboMetres(point.x), y = nuboMetres(point.y), z = nuboMetres(point.z);
        placement_.apply(x, y, z);
        TTextLine line = output.line();
        line.fixed(x).space().fixed(y).space().fixed(z);
        if (format_ != kTextXyz) {
            const TRgb rgb = nuboPointColour(colours_, row, column, point.intensity);
            if (format_ == kTextXyzIrgb)
                line.space().integer(nuboGreyFromIntensity(point.intensity));
            else if (format_ == kTextPtx)
                line.space().fixed(point.intensity * 1.52587890625e-05);
            line.space().integer(rgb.red).space().integer(rgb.green).space().integer(rgb.blue);
        }
        output.commit(line.endLine());
    }

private:
    static constexpr char kEmptyPtxLine[] = "0.000000 0.000000 0.000000 0.000000 0 0 0\r\n";

    const TLoadedGrid& grid_;
    const TColouredGrid* colours_;
    const TPointPlacement& placement_;
    int32_t format_;
};

// Point lists go row after row over the valid points; PTX goes column after column, the rows
// of each column in turn, which is the grid order its header's counts (columns, rows) announce.
// Blocks hold whole rows (columns for PTX); progress is told per row (column) as each group of
// blocks is handed out. False when progress asked to stop.
bool writePoints(platform::Workers& workers, platform::BufferedWriter& writer, const TPointLines& lines, const TLoadedGrid& grid,
                 bool columnOrder, const NuboProgressCBDef* progress)
{
    const uint32_t outer = columnOrder ? grid.columns : grid.rows;
    const uint32_t inner = columnOrder ? grid.rows : grid.columns;
    const uint32_t outerPerBlock = std::max<uint32_t>(1, kPointsPerBlock / std::max<uint32_t>(inner, 1));
    const auto firstOuter = [&](size_t block) { return uint32_t(std::min<uint64_t>(block * outerPerBlock, outer)); };
    TExportProgress report(progress, outer);
    platform::OrderedBlocks blocks;
    blocks.count = (size_t{outer} + outerPerBlock - 1) / outerPerBlock;
    blocks.format = [&](size_t block, platform::TextBlock& text) {
        // Room for lines of a usual length up front, and for the longest last one, so that most
        // blocks never grow.
        text.reserve(size_t{firstOuter(block + 1) - firstOuter(block)} * inner * kUsualLineLength + kLineCapacity);
        TTextOutput<platform::TextBlock> output(text);
        for (uint32_t o = firstOuter(block); o < firstOuter(block + 1); ++o) {
            for (uint32_t i = 0; i < inner; ++i) {
                if (columnOrder)
                    lines.write(output, i, o);
                else
                    lines.write(output, o, i);
            }
        }
    };
    blocks.write = [&](const platform::TextBlock& text) { return writer.handOver(text.data(), text.size()); };
    blocks.proceed = [&](size_t firstBlock, size_t endBlock) {
        for (uint32_t o = firstOuter(firstBlock); o < firstOuter(endBlock); ++o) {
            if (!report.beforeStep(o))
                return false;
        }
        return true;
    };
    return platform::writeBlocksInOrder(workers, blocks) != platform::BlocksEnd::stopped;
}

} // namespace

bool nuboIsTextExportFormat(int32_t format)
{
    return format == kTextXyz || format == kTextXyzRgb || format == kTextXyzIrgb || format == kTextPtx;
}

bool nuboWriteText(platform::Workers& workers, platform::BufferedWriter& writer, const TLoadedGrid& grid, const TColouredGrid* colours,
                   const TTiltCompensator& tilt, int32_t format, bool applyTilt, const NuboProgressCBDef* progress,
                   const std::optional<TStationPlacement>& placement)
{
    const bool ptx = format == kTextPtx;
    if (ptx) {
        TTextOutput<platform::BufferedWriter> header(writer);
        writePtxHeader(header, grid, placement);
    }
    // PTX carries the placement in its header, the point lists in their coordinates.
    const TPointPlacement placed(tilt, applyTilt, ptx ? std::nullopt : placement);
    const TPointLines lines(grid, nuboMatchingColours(grid, colours), placed, format);
    const bool completed = writer.failed() || writePoints(workers, writer, lines, grid, format == kTextPtx, progress);
    writer.flush();
    return completed;
}

HRESULT nuboExportText(platform::Workers& workers, const TLoadedGrid& grid, const TColouredGrid* colours, const TTiltCompensator& tilt,
                       int32_t format, bool applyTilt, const std::string& outputPath,
                       const NuboProgressCBDef* progress, const std::optional<TStationPlacement>& placement)
{
    if (!nuboIsTextExportFormat(format))
        return E_INVALIDARG;
    // Written under a temporary name and moved over an earlier file only once complete.
    platform::PendingFile output(kOutputBufferSize);
    if (const HRESULT created = nuboCreateOutput(output, outputPath); created != S_OK)
        return created;
    const bool completed = nuboWriteText(workers, output.writer(), grid, colours, tilt, format, applyTilt, progress, placement);
    return nuboFinishOutput(output, !completed);
}
