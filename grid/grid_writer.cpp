// Grid file writer: header rewrites, data blocks behind their descriptors, statistics of the
// valid points, and the trailer of a file closed with no block open.
#include "grid/grid_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace {

// Fields of this size keep their last byte zero after copyText, so they hold at most 63 characters
// and stay terminated.
constexpr uint32_t kTextFieldSize = 64;
// Fixed-point scale for tilt components: 1.0 stores as 1 << kQrlTiltFractionBits.
constexpr double kTiltScale = double(1u << kQrlTiltFractionBits);
constexpr double kSmallestVolume = 0.00001;  // cubic metres; flatter boxes use 1000 instead
// Used when the valid points span no more than kSmallestVolume: 5000 records in a flat box give a
// density of 5.
constexpr double kFallbackVolume = 1000.0;

// Whether a whole number fits T; NaN and infinities do not.
template <typename T>
bool fits(double whole)
{
    // The upper bound is exclusive because 2^(bits-1) itself is out of range while its negative is
    // in it. Every comparison with NaN is false, so NaN fails, and the cast in the callers only
    // runs inside this range.
    return whole >= -std::ldexp(1.0, 8 * sizeof(T) - 1) && whole < std::ldexp(1.0, 8 * sizeof(T) - 1);
}

// Nearest integer with halves away from zero, or absent when it does not fit.
template <typename T>
T roundOrAbsent(double value, T absent)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double whole = std::round(value);
    return fits<T>(whole) ? static_cast<T>(whole) : absent;
}

// The field is zeroed first, so a text shorter than 63 characters leaves zeros behind it, and a
// longer one is cut at 63.
void copyText(char (&field)[kTextFieldSize], const char* text)
{
    std::memset(field, 0, sizeof field);
    if (text != nullptr)
        std::strncpy(field, text, sizeof field - 1);
}

// The 8 bytes carry no terminator: "abc" becomes abc plus five zeros. strnlen stops the read of a
// longer text at 8 bytes.
void copyFirmware(char (&field)[8], const char* text)
{
    std::memset(field, 0, sizeof field);
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, sizeof field));
}

} // namespace

// Opens with no block (currentType_ none, recordCount_ -1) and an all-zero header, whose
// descriptor offsets of 0 mean "no block".
QLSQrlFileWriter::QLSQrlFileWriter(QLSStream* stream) : stream_(stream)
{
    qrlHeaderZero(header_);
    qrlDescriptorZero(descriptor_);
}

QLSQrlFileWriter::~QLSQrlFileWriter()
{
    // EndFormat runs first so statistics and a corrected C reach the header. If it refuses, the
    // block stays open and the header is rewritten but no trailer is appended.
    if (currentType_ != kQrlTypeNone)
        EndFormat();
    if (stream_ == nullptr)
        return;
    rewriteHeader();
    if (currentType_ != kQrlTypeNone)
        return;
    uint8_t bytes[kQrlTrailerSize];
    qrlEncodeTrailer(qrlMakeTrailer(), bytes);
    // The trailer always goes at the stream's end, behind every block.
    stream_->Seek(QLSStream::spEnd, 0);
    stream_->Write(bytes, sizeof bytes);
}

QLSStream* QLSQrlFileWriter::SetStream(QLSStream* stream)
{
    // A block can only be open with a stream, because BeginFormat refuses none and this keeps the
    // stream while a block is open.
    if (currentType_ == kQrlTypeNone)
        stream_ = stream;
    return stream_;
}

void QLSQrlFileWriter::SetScannerModel(const char* text) { copyText(header_.scannerModel, text); }
void QLSQrlFileWriter::SetScannerName(const char* text) { copyText(header_.scannerName, text); }
void QLSQrlFileWriter::SetSerialNumber(const char* text) { copyText(header_.serialNumber, text); }
void QLSQrlFileWriter::SetModelNumber(unsigned modelNumber) { header_.modelNumber = modelNumber; }
void QLSQrlFileWriter::SetScanFirmware(const char* text) { copyFirmware(header_.scanFirmware, text); }
void QLSQrlFileWriter::SetEdmFirmware(const char* text) { copyFirmware(header_.edmFirmware, text); }

// The header is not rewritten here; the times reach the stream with the next rewrite, such as
// BeginFormat's or the destructor's.
int QLSQrlFileWriter::SetTimeInfo(int64_t start, int64_t end)
{
    if (currentType_ != kQrlTypeNone)
        return kQrlWriterBlockOpen;
    header_.startTime = start;
    header_.endTime = end;
    return kQrlWriterOk;
}

int QLSQrlFileWriter::SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter)
{
    if (currentType_ != kQrlTypeNone)
        return kQrlWriterBlockOpen;
    // Columns of 0 are accepted: EndFormat later derives C from the records written.
    if (rows == 0)
        return kQrlWriterNoRows;
    header_.columns = columns;
    header_.rows = rows;
    header_.gridParameter = parameter;
    rewriteHeader();
    return kQrlWriterOk;
}

int QLSQrlFileWriter::SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                                        double verticalSpan)
{
    if (currentType_ != kQrlTypeNone)
        return kQrlWriterBlockOpen;
    // Degrees come as real numbers (a raw 359500 millidegrees is 359.5, not 359), so the stored
    // angle keeps the fraction; it is rounded up to whole units of 1e-9 arc-second.
    auto toUnits = [](double degrees) {
        // ceil rounds toward positive infinity, so negative fractions move toward zero: -1.7 units
        // store as -1 and 1.2 as 2.
        const double units = std::ceil(degrees * kQrlArcNanosecondsPerDegree);
        return fits<int64_t>(units) ? static_cast<int64_t>(units) : kQrlAbsent64;
    };
    header_.horizontalStartAngle = toUnits(horizontalStart);
    header_.horizontalSecondAngle = toUnits(horizontalSecond);
    header_.verticalStartAngle = toUnits(verticalStart);
    header_.verticalSpan = toUnits(verticalSpan);
    rewriteHeader();
    return kQrlWriterOk;
}

int QLSQrlFileWriter::SetGPSLocation(int64_t first, int64_t second, int64_t altitude)
{
    // An earlier position then stays as it was. This and the other setters below may run with a
    // block open, because writeAt returns the stream to the block's end.
    if (first == 0 && second == 0 && altitude == 0)
        return kQrlWriterOk;
    header_.gpsFirst = first;
    header_.gpsSecond = second;
    header_.gpsAltitude = altitude;
    rewriteHeader();
    return kQrlWriterOk;
}

int QLSQrlFileWriter::SetGPSLocationF(double first, double second, double altitude)
{
    auto toArcUnits = [](double radians) {
        // Radians become degrees (x 180 / pi), arc-seconds (x 3600) and then 1e-9 units. pi
        // radians gives 6.48e14, and 1.5 m of altitude gives 1500000.
        return roundOrAbsent<int64_t>(radians * 180.0 * 3600.0 * 1e9 / std::numbers::pi, kQrlAbsent64);
    };
    return SetGPSLocation(toArcUnits(first), toArcUnits(second), roundOrAbsent<int64_t>(altitude * 1e6, kQrlAbsent64));
}

int QLSQrlFileWriter::SetCompensator(double x, double y, double z)
{
    // Components are stored independently; one NaN component does not affect the other two.
    header_.tilt[0] = roundOrAbsent<int32_t>(x * kTiltScale, kQrlTiltNone);
    header_.tilt[1] = roundOrAbsent<int32_t>(y * kTiltScale, kQrlTiltNone);
    header_.tilt[2] = roundOrAbsent<int32_t>(z * kTiltScale, kQrlTiltNone);
    rewriteHeader();
    return kQrlWriterOk;
}

int QLSQrlFileWriter::BeginFormat(unsigned type)
{
    if (currentType_ != kQrlTypeNone)
        return kQrlWriterBlockOpen;
    // The type indexes descriptorOffsets, so it is range-checked before that lookup.
    if (type > unsigned(kQrlTypeLastPoint))
        return kQrlWriterUnknownType;
    if (header_.descriptorOffsets[type] != 0)
        return kQrlWriterTypeWritten;
    if (header_.rows == 0)
        return kQrlWriterNoRows;
    const uint64_t records = uint64_t(header_.rows) * header_.columns;  // cannot overflow: two 32-bit factors
    const uint32_t recordSize = qrlRecordSize(int(type));
    // Checked by division so the product that becomes dataSize cannot overflow 64 bits.
    if (records > UINT64_MAX / recordSize)
        return kQrlWriterGridTooLarge;
    if (stream_ == nullptr)
        return kQrlWriterNoStream;

    // On an empty stream at position 0 this write leaves the position at the header's end (writeAt
    // keeps a position the write went past), so the slot lands right behind the header.
    rewriteHeader();
    // Behind a header that could not be written the slot would read as "no block".
    const int64_t slot = stream_->GetPosition();
    // Offset 0 is the header's own place and means "no block" in descriptorOffsets; a negative
    // position is a failed read.
    if (slot <= 0)
        return kQrlWriterNoStream;
    qrlDescriptorZero(descriptor_);
    descriptor_.length = kQrlDescriptorLength;
    descriptor_.dataType = int32_t(type);
    descriptor_.dataSize = records * recordSize;
    // The header is rewritten with the slot before the descriptor is written, so it points at the
    // block from the start.
    header_.descriptorOffsets[type] = uint64_t(slot);
    currentType_ = int(type);
    rewriteHeader();

    uint8_t bytes[kQrlDescriptorLength];
    qrlEncodeDescriptor(descriptor_, bytes);
    // The tag follows the encoded descriptor. writeDescriptorAt later rewrites only the
    // descriptor's bytes and leaves the tag in place.
    std::memcpy(bytes + kQrlDescriptorSize, kQrlReversedDescriptorTag, kQrlTagSize);
    // The descriptor goes exactly at the slot, and records are appended wherever this write leaves
    // the position.
    stream_->SetPosition(slot);
    stream_->Write(bytes, sizeof bytes);

    // Counting starts at 0. While no block is open, recordCount_ is -1, which keeps
    // formatCanBeClosed false.
    recordCount_ = 0;
    validCount_ = 0;
    return kQrlWriterOk;
}

int QLSQrlFileWriter::AddPoint0(const __QRLPointCoords& record)
{
    uint8_t bytes[sizeof record];
    qrlEncodeRecord(record, bytes);
    return addRecord(kQrlTypeCoords, bytes, &record);
}

int QLSQrlFileWriter::AddPoint1(const __QRLPoint1& record)
{
    uint8_t bytes[sizeof record];
    qrlEncodeRecord(record, bytes);
    return addRecord(kQrlTypePoint1, bytes, &record.coords);
}

int QLSQrlFileWriter::AddPoint2(const __QRLPoint2& record)
{
    uint8_t bytes[sizeof record];
    qrlEncodeRecord(record, bytes);
    return addRecord(kQrlTypePoint2, bytes, &record.coords);
}

int QLSQrlFileWriter::AddPoint3(const __QRLPoint3& record)
{
    uint8_t bytes[sizeof record];
    qrlEncodeRecord(record, bytes);
    return addRecord(kQrlTypePoint3, bytes, &record.coords);
}

int QLSQrlFileWriter::AddPoint4(const __QRLPointColors& record)
{
    uint8_t bytes[sizeof record];
    qrlEncodeRecord(record, bytes);
    // Colour records have no coordinate part, so they add no statistics.
    return addRecord(kQrlTypeColors, bytes, nullptr);
}

int QLSQrlFileWriter::addRecord(int type, const uint8_t* bytes, const __QRLPointCoords* coords)
{
    if (currentType_ == kQrlTypeNone)
        return kQrlWriterNoBlockOpen;
    if (type != currentType_)
        return kQrlWriterOtherType;
    // The count and statistics change only after a complete write; a refused or short write counts
    // nothing.
    if (stream_->Write(bytes, qrlRecordSize(type)) != qrlRecordSize(type))
        return kQrlWriterWriteFailed;
    ++recordCount_;
    if (coords != nullptr)
        checkPoint0(*coords);
    return kQrlWriterOk;
}

int QLSQrlFileWriter::AddPoints0(std::span<const __QRLPointCoords> records)
{
    return addRecords(kQrlTypeCoords, records);
}

int QLSQrlFileWriter::AddPoints2(std::span<const __QRLPoint2> records)
{
    return addRecords(kQrlTypePoint2, records);
}

template <class Record>
int QLSQrlFileWriter::addRecords(int type, std::span<const Record> records)
{
    if (currentType_ == kQrlTypeNone)
        return kQrlWriterNoBlockOpen;
    if (type != currentType_)
        return kQrlWriterOtherType;
    const size_t recordSize = size_t(qrlRecordSize(type));
    // The buffer is reused across calls and keeps the capacity of the largest batch.
    recordBytes_.resize(records.size() * recordSize);
    uint8_t* bytes = recordBytes_.data();
    for (const Record& record : records) {
        qrlEncodeRecord(record, bytes);
        bytes += recordSize;
    }
    const int64_t size = int64_t(recordBytes_.size());
    const int64_t written = stream_->Write(recordBytes_.data(), size);
    // A short write counts only whole records: with 20-byte records and 50 bytes taken, 2 count. A
    // zero or negative result counts none.
    const size_t taken = written == size ? records.size() : written > 0 ? size_t(written) / recordSize : 0;
    recordCount_ += int64_t(taken);
    // Statistics cover only the records counted, matching the same number of single AddPoint
    // calls.
    checkPoints0(records.first(taken));
    return written == size ? kQrlWriterOk : kQrlWriterWriteFailed;
}

template <class Record>
void QLSQrlFileWriter::checkPoints0(std::span<const Record> records)
{
    // checkPoint0 for each record, kept in locals: the sums in 64 bits over a run of records
    // that cannot overflow them, added to the wide ones once.
    constexpr size_t kRun = size_t(1) << 30;
    // Each value lies within 32 bits, so at most 2^30 of them sum to no more than 2^61 in
    // magnitude, which fits an int64_t.
    for (size_t begin = 0; begin < records.size(); begin += kRun) {
        int64_t sums[3] = {};
        // The run starts from the stored extremes and continues them across runs and calls.
        int32_t low[3] = {minimum_[0], minimum_[1], minimum_[2]};
        int32_t high[3] = {maximum_[0], maximum_[1], maximum_[2]};
        int64_t valid = validCount_;
        for (const Record& record : records.subspan(begin, std::min(kRun, records.size() - begin))) {
            const __QRLPointCoords* coords = nullptr;
            if constexpr (std::is_same_v<Record, __QRLPointCoords>)
                coords = &record;
            else
                coords = &record.coords;
            // Only x marks a point as absent; y and z of a present point are used as they are.
            if (coords->x == kQrlNoPoint)
                continue;
            // This is the first valid point of the block. It discards sums and extremes left by an
            // earlier block; sums[] is still zero, since no valid point preceded it.
            if (valid == 0) {
                sum_[0] = sum_[1] = sum_[2] = 0;
                low[0] = high[0] = coords->x;
                low[1] = high[1] = coords->y;
                low[2] = high[2] = coords->z;
            }
            // Axis by axis in full: this runs for every cell of a grid.
            sums[0] += coords->x;
            sums[1] += coords->y;
            sums[2] += coords->z;
            low[0] = std::min(low[0], coords->x);
            low[1] = std::min(low[1], coords->y);
            low[2] = std::min(low[2], coords->z);
            high[0] = std::max(high[0], coords->x);
            high[1] = std::max(high[1], coords->y);
            high[2] = std::max(high[2], coords->z);
            ++valid;
        }
        for (int axis = 0; axis < 3; ++axis) {
            sum_[axis] += sums[axis];
            // Assigned rather than combined, because low and high already began from the stored
            // values.
            minimum_[axis] = low[axis];
            maximum_[axis] = high[axis];
        }
        validCount_ = valid;
    }
}

void QLSQrlFileWriter::checkPoint0(const __QRLPointCoords& coords)
{
    if (coords.x == kQrlNoPoint)
        return;
    const int32_t values[3] = {coords.x, coords.y, coords.z};
    for (int axis = 0; axis < 3; ++axis) {
        // validCount_ rises only after the loop, so every axis of the first valid point takes this
        // branch.
        if (validCount_ == 0) {
            sum_[axis] = minimum_[axis] = maximum_[axis] = values[axis];
            continue;
        }
        sum_[axis] += values[axis];
        minimum_[axis] = std::min(minimum_[axis], values[axis]);
        maximum_[axis] = std::max(maximum_[axis], values[axis]);
    }
    ++validCount_;
}

bool QLSQrlFileWriter::formatCanBeClosed() const
{
    // False while no block is open (count -1); with C = 0, any open block can be closed.
    return recordCount_ >= 0 && uint64_t(recordCount_) >= uint64_t(header_.rows) * header_.columns;
}

int QLSQrlFileWriter::EndFormat()
{
    if (currentType_ == kQrlTypeNone)
        return kQrlWriterNoBlockOpen;
    // BeginFormat refused R = 0 and R cannot change while the block is open.
    const uint64_t rows = header_.rows;
    const auto records = uint64_t(recordCount_);
    if (records > 0) {
        // The statistics are stored even when a refusal below keeps the block open.
        storeStatistics(recordCount_);
        // With R = 100, 250 records are refused, and 300 records give C = 3.
        if (records % rows != 0)
            return kQrlWriterNotWholeColumns;
        const uint64_t columns = records / rows;
        if (columns != header_.columns) {
            if (columns > UINT32_MAX)
                return kQrlWriterGridTooLarge;
            // The descriptor's size follows the new C and is rewritten at its slot; C must fit the
            // 32-bit header field.
            header_.columns = uint32_t(columns);
            descriptor_.dataSize = records * qrlRecordSize(currentType_);
            writeDescriptorAt(header_.descriptorOffsets[currentType_]);
        }
    }
    // This is reached with too few records only when none were written and C is nonzero; otherwise
    // C was just set so that R x C equals the count.
    if (records < rows * header_.columns)
        return kQrlWriterTooFewRecords;

    currentType_ = kQrlTypeNone;
    recordCount_ = -1;
    validCount_ = 0;
    if (records > 0)
        rewriteHeader();
    return kQrlWriterOk;
}

void QLSQrlFileWriter::storeStatistics(int64_t recordCount)
{
    if (validCount_ == 0)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        // The 128-bit division truncates toward zero: a sum of -7 over 2 points gives -3.
        header_.mean[axis] = int32_t(sum_[axis] / validCount_);
        header_.minimum[axis] = minimum_[axis];
        header_.maximum[axis] = maximum_[axis];
    }
    const auto records = double(recordCount);
    if (validCount_ == 1) {
        // With one valid point, the density is the whole record count, counting absent points too.
        header_.pointDensity = float(records);
        return;
    }
    // Extents are divided as real numbers: whole metres would turn a 0.8 m deep niche into an
    // empty box and its density into the fallback.
    auto extent = [this](int axis) { return double(int64_t(maximum_[axis]) - minimum_[axis]); };
    const double volume = extent(0) / kQrlCoordinateUnitsPerMetre * extent(1) / kQrlCoordinateUnitsPerMetre *
                          extent(2) / kQrlCoordinateUnitsPerMetre;
    // 1000 records over 2 x 5 x 0.8 m give 125 per cubic metre; a zero extent on any axis falls
    // back to 1000 / 1000 = 1.
    header_.pointDensity = float(std::fabs(volume) > kSmallestVolume ? records / volume : records / kFallbackVolume);
}

void QLSQrlFileWriter::rewriteHeader()
{
    uint8_t bytes[kQrlHeaderSize];
    qrlEncodeHeader(header_, bytes);
    writeAt(0, bytes, sizeof bytes);
}

void QLSQrlFileWriter::writeDescriptorAt(uint64_t offset)
{
    // Only the descriptor's own bytes are rewritten; the tag BeginFormat wrote behind it stays.
    uint8_t bytes[kQrlDescriptorSize];
    qrlEncodeDescriptor(descriptor_, bytes);
    writeAt(offset, bytes, sizeof bytes);
}

void QLSQrlFileWriter::writeAt(uint64_t offset, const uint8_t* bytes, size_t size)
{
    if (stream_ == nullptr)
        return;
    const int64_t position = stream_->GetPosition();
    stream_->SetPosition(int64_t(offset));
    stream_->Write(bytes, int64_t(size));
    // The former position is restored so appending continues at the block's end. A write that went
    // past it, as on an empty stream, keeps the new position. A refused write shows only in the
    // stream's WriteError.
    if (stream_->GetPosition() < position)
        stream_->SetPosition(position);
}
