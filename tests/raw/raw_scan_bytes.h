// Test-only writer of small raw scans in memory, one field at a time, so that reader tests can
// state every byte they feed in and corrupt or cut it one way per case.
#pragma once

#include "core/qls_memory_stream.h"
#include "raw/raw_layout.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace raw_test {

// Little-endian bytes appended field by field.
class ByteWriter {
public:
    ByteWriter& u32(uint32_t value) { return put(&value, 4); }
    ByteWriter& i32(int32_t value) { return put(&value, 4); }
    ByteWriter& i64(int64_t value) { return put(&value, 8); }
    ByteWriter& f64(double value) { return put(&value, 8); }
    // A text field of a fixed width, zero-padded.
    ByteWriter& text(const char* value, size_t width)
    {
        std::string field(value);
        field.resize(width, '\0');
        bytes += field;
        return *this;
    }
    ByteWriter& zeros(size_t count)
    {
        bytes.append(count, '\0');
        return *this;
    }

    std::string bytes;

private:
    ByteWriter& put(const void* value, size_t size)
    {
        static_assert(std::endian::native == std::endian::little, "the test writer copies host words");
        bytes.append(static_cast<const char*>(value), size);
        return *this;
    }
};

struct TestPoint {
    uint32_t distance;  // 0.1 mm
    uint32_t pulseWidth;
};

struct TestColumn {
    uint32_t magic = kRawColumnMagic;
    uint32_t verticalStart = 0;  // millidegrees
    uint32_t verticalSpan = kRawFullVerticalSpan;
    uint32_t horizontalAngle = 0;  // microdegrees from version 9
    int32_t tilt[3] = {11, 12, 13};
    uint32_t edmTemperature = 235;  // 0.1 degree
    std::vector<TestPoint> points;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TestScan {
    uint32_t version = 13;
    // Descriptor
    int32_t scanMode = 4;
    std::optional<int32_t> columnCount;      // default: the number of columns below
    std::optional<int32_t> pointsPerColumn;  // default: the points of the first column
    int32_t verticalResolution = 1;
    double gps[3] = {100.5, 200.5, 300.5};
    const char* serial = "Q410PS300123";
    // Instrument block
    uint32_t blockType = 1;
    uint32_t dataSize = kRawInstrumentDataSize;
    int32_t verticalZeroOffset = 0;  // millidegrees
    int32_t distanceOffset = 0;      // micrometres, like the offsets below
    int32_t offsetX = 0, offsetY = 0, offsetZ = 0;
    int32_t secondOffsetX = 0, secondOffsetY = 0;
    int32_t firstCorrection = 0;  // the distance correction table's first entry; the rest are 0
    int32_t passOffsets[4] = {};
    double gamma = 2.2;
    int32_t pulseWidthOrder = 0;
    double coefficients[5] = {kNaN, kNaN, kNaN, kNaN, kNaN};
    int32_t minimumRange = 10000;    // 1 m
    int32_t maximumRange = 5000000;  // 500 m
    std::vector<TestColumn> columns;
};

inline void writeDescriptor(ByteWriter& out, const TestScan& scan)
{
    const uint32_t v = scan.version;
    const int32_t columns = scan.columnCount.value_or(int32_t(scan.columns.size()));
    const int32_t points =
        scan.pointsPerColumn.value_or(scan.columns.empty() ? 0 : int32_t(scan.columns[0].points.size()));
    if (v >= 2)
        out.u32(kRawDescriptorMagic);  // "DESC"
    out.i32(scan.scanMode)             // scan mode
        .i32(10000)                    // horizontal start angle
        .i32(350000)                   // second horizontal angle
        .i32(-45000)                   // vertical start angle
        .i32(45000)                    // vertical end angle
        .i32(columns)                  // column count
        .i32(7)                        // grid parameter
        .i32(0)                        // reserved
        .i32(points);                  // points per column
    if (v == 1) {
        out.zeros(252 - 36);  // the rest of a version 1 descriptor
        return;
    }
    if (v >= 5)
        out.i64(1000)                                         // start time
            .i64(2000)                                        // end time
            .f64(scan.gps[0]).f64(scan.gps[1]).f64(scan.gps[2]);  // GPS
    if (v >= 7)
        out.i32(scan.verticalResolution)  // vertical resolution
            .i32(3)                       // horizontal resolution
            .i32(4000);                   // columns of a full turn
    if (v >= 10)
        out.text(scan.serial, 16);  // serial number
    if (v >= 11)
        out.text("SF1.2", 8).text("EDM3.4", 8);  // firmware texts
    const size_t reserved = v <= 4 ? 0 : v <= 6 ? 48 : v <= 9 ? 36 : v == 10 ? 20 : v <= 12 ? 4 : 132;
    out.zeros(reserved);
}

inline void writeInstrument(ByteWriter& out, const TestScan& scan)
{
    ByteWriter data;
    data.i32(scan.verticalZeroOffset)  // vertical zero offset
        .i32(scan.distanceOffset)      // distance offset
        .i32(scan.offsetX).i32(scan.offsetY).i32(scan.offsetZ)  // optical centre
        .i32(0)                                                   // not interpreted
        .i32(scan.secondOffsetX).i32(scan.secondOffsetY)          // version 14 geometry
        .i32(scan.firstCorrection).zeros(4 * 3999);               // distance correction table
    for (int32_t offset : scan.passOffsets)
        data.i32(offset);  // vertical start offsets of the passes
    data.f64(0).f64(0)     // legacy slope and intercept
        .f64(scan.gamma)   // gamma
        .i32(scan.pulseWidthOrder)
        .zeros(4);  // padding
    for (double c : scan.coefficients)
        data.f64(c);  // pulse-width function, highest power first
    data.i32(scan.minimumRange).i32(scan.maximumRange);

    out.u32(kRawInstrumentMagic)  // "INST"
        .u32(4098)                // block format
        .u32(scan.blockType)      // block type
        .u32(scan.dataSize);      // data size
    out.bytes += data.bytes.substr(0, std::min<size_t>(scan.dataSize, data.bytes.size()));
}

inline void writeColumn(ByteWriter& out, uint32_t version, const TestColumn& column)
{
    if (version >= 2)
        out.u32(column.magic);  // "QCOL"
    out.zeros(8)                // reserved
        .u32(column.verticalStart)
        .u32(column.verticalSpan)
        .u32(column.horizontalAngle)
        .i32(column.tilt[0]).i32(column.tilt[1]).i32(column.tilt[2])
        .u32(column.edmTemperature)
        .zeros(8);  // reserved
    for (const TestPoint& point : column.points)
        out.u32(point.distance).u32(point.pulseWidth);
}

inline std::string rawScanBytes(const TestScan& scan)
{
    ByteWriter out;
    out.u32(kRawFileMagic).u32(scan.version);  // file header
    writeDescriptor(out, scan);
    if (scan.version >= 4)
        writeInstrument(out, scan);
    for (const TestColumn& column : scan.columns)
        writeColumn(out, scan.version, column);
    return out.bytes;
}

// A memory stream holding the bytes, positioned at their start.
inline std::unique_ptr<QLSMemoryStream> memoryStreamOf(const std::string& bytes)
{
    auto stream = std::make_unique<QLSMemoryStream>();
    stream->Write(bytes.data(), int64_t(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

// File offsets of a version 13 scan's parts.
constexpr size_t kV13Descriptor = 8;
constexpr size_t kV13Instrument = kV13Descriptor + 256;
constexpr size_t kV13FirstColumn = kV13Instrument + 16 + kRawInstrumentDataSize;

} // namespace raw_test
