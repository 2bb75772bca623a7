// Raw scan writing: file header, descriptor fields of the version, instrument block, columns.
#include "tools/q4sim/lib/raw_scan_writer.h"

#include "core/qls_file_stream.h"

#include <vector>

namespace q4sim {

namespace {

// One mebibyte (1 << 20 bytes) of buffer for the file stream that writeRawScanFile opens.
constexpr uint64_t kFileBufferSize = 1 << 20;

// Writes only the first count bytes of the buffer, which may be fewer than bytes.size(), and is
// true only when the stream takes all of them.
bool writeAll(QLSStream& out, const std::vector<uint8_t>& bytes, size_t count)
{
    return out.Write(bytes.data(), int64_t(count)) == int64_t(count);
}

// Header, descriptor fields and reserved tail go out in one write; then, only for versions with an
// instrument block, the block header and dataSize bytes of the encoded data follow. The result is
// kWritten or kWriteFailed.
int writeHead(const ScanModel& model, QLSStream& out)
{
    const uint32_t version = model.settings().version;
    std::vector<uint8_t> bytes(kRawFileHeaderSize + kRawDescriptorSize);
    rawEncodeFileHeader({kRawFileMagic, version}, bytes.data());
    size_t size = kRawFileHeaderSize;
    const RawDescriptorLayout layout = rawDescriptorLayout(version);
    for (const RawFieldSpan& span : layout.fields) {
        rawEncodeSpan(&model.descriptor(), span, bytes.data() + size);
        size += span.fileSize();
    }
    // The reserved bytes lie in the zero-initialised buffer, so moving size past them writes them
    // as zeros.
    size += layout.reservedBytes;  // already zero
    if (!writeAll(out, bytes, size))
        return kWriteFailed;
    if (!rawHasInstrumentBlock(version))
        return kWritten;
    // The buffer is zeroed again so that any part of the instrument data the encoder does not fill
    // goes out as zeros.
    bytes.assign(kRawInstrumentHeaderSize + kRawInstrumentDataSize, 0);
    rawEncodeInstrumentHeader(model.instrument(), bytes.data());
    rawEncodeInstrumentData(model.instrument(), bytes.data() + kRawInstrumentHeaderSize);
    // The data is cut at the calibration's dataSize, which checkScanSettings keeps at most
    // kRawInstrumentDataSize.
    return writeAll(out, bytes, kRawInstrumentHeaderSize + model.instrument().dataSize) ? kWritten : kWriteFailed;
}

} // namespace

int writeRawScan(const ScanModel& model, QLSStream& out)
{
    if (model.error())
        return kBadSettings;
    int result = writeHead(model, out);
    if (result != kWritten)
        return result;
    const ScanSettings& settings = model.settings();
    const uint32_t headerSize = rawColumnHeaderFileSize(settings.version);
    // One buffer holds a whole column record, the column header followed by its points, and is
    // reused for every column.
    std::vector<uint8_t> record(size_t(rawColumnRecordSize(settings.version, settings.pointsPerColumn)));
    std::vector<__QLSRawFilePoint> points(size_t(settings.pointsPerColumn));
    for (int32_t column = 0; column < settings.columns; ++column) {
        rawEncodeColumnHeader(settings.version, model.columnHeader(column), record.data());
        model.columnPoints(column, points.data());
        rawEncodePoints(points.data(), settings.pointsPerColumn, record.data() + headerSize);
        // On failure the stream keeps the columns already written.
        if (!writeAll(out, record, record.size()))
            return kWriteFailed;
    }
    return out.Sync() < 0 ? kWriteFailed : kWritten;
}

int writeRawScan(const ScanSettings& settings, QLSStream& out) { return writeRawScan(ScanModel(settings), out); }

int writeRawScanFile(const ScanSettings& settings, const char* path)
{
    ScanModel model(settings);
    if (model.error())
        return kBadSettings;
    QLSFileStream file(kFileBufferSize);
    if (file.Open(path, QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite) != 0)
        return kCreateFailed;
    int result = writeRawScan(model, file);
    // A failed close only turns a success into kWriteFailed; an earlier error code is returned
    // unchanged.
    return file.Close() < 0 && result == kWritten ? kWriteFailed : result;
}

// Must stay equal to what writeRawScan writes: file header, descriptor, instrument header plus
// dataSize when the version has the block, and one record per column.
int64_t rawScanSize(const ScanSettings& settings)
{
    int64_t size = kRawFileHeaderSize + rawDescriptorFileSize(settings.version);
    if (rawHasInstrumentBlock(settings.version))
        size += kRawInstrumentHeaderSize + settings.instrument.dataSize;
    return size + int64_t(settings.columns) * rawColumnRecordSize(settings.version, settings.pointsPerColumn);
}

} // namespace q4sim
