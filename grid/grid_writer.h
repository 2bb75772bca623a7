// Writer of grid point cloud files onto any seekable stream: the header kept in memory and
// rewritten at offset 0 as it changes, one data block per type, the trailer at destruction.
#pragma once

#include "core/qls_stream.h"
#include "grid/layout/grid_layout.h"

#include <span>
#include <vector>

// Results of the writer's operations.
constexpr int kQrlWriterOk = 0;
constexpr int kQrlWriterNoBlockOpen = -3;
constexpr int kQrlWriterBlockOpen = -4;
constexpr int kQrlWriterUnknownType = -5;
constexpr int kQrlWriterTypeWritten = -6;       // that data type already has a block
constexpr int kQrlWriterTooFewRecords = -7;     // fewer than C x R; the block stays open
constexpr int kQrlWriterOtherType = -8;         // record of another type than the open block
constexpr int kQrlWriterNotWholeColumns = -9;   // record count not a multiple of R
constexpr int kQrlWriterNoRows = -10;           // R = 0: a block could never be divided into columns
constexpr int kQrlWriterGridTooLarge = -11;     // C x R x record size, or C, beyond their fields
constexpr int kQrlWriterNoStream = -12;         // no stream, or its position cannot be read
constexpr int kQrlWriterWriteFailed = -13;      // the stream refused the record (its WriteError says why)

class QLSQrlFileWriter : public QLSRootClass {
public:
    // The stream is not owned; it may be none until SetStream.
    explicit QLSQrlFileWriter(QLSStream* stream);
    // Ends an open block, rewrites the header and, with no block left open, appends the trailer.
    ~QLSQrlFileWriter() override;
    QLSQrlFileWriter(const QLSQrlFileWriter&) = delete;
    QLSQrlFileWriter& operator=(const QLSQrlFileWriter&) = delete;

    // With a block open nothing changes and the current stream is returned; otherwise the new one.
    QLSStream* SetStream(QLSStream* stream);
    // The errno of the first write its stream refused; 0 while none was.
    int WriteError() const { return stream_ != nullptr ? stream_->WriteError() : 0; }

    // Texts: the field is cleared, then at most 63 characters (64-byte fields) or the first
    // 8 characters, unterminated (firmware), are copied. None counts as empty.
    void SetScannerModel(const char* text);
    void SetScannerName(const char* text);
    void SetSerialNumber(const char* text);
    void SetModelNumber(unsigned modelNumber);
    void SetScanFirmware(const char* text);
    void SetEdmFirmware(const char* text);

    // These three refuse with kQrlWriterBlockOpen while a block is open.
    int SetTimeInfo(int64_t start, int64_t end);
    // Also refuses rows = 0 (kQrlWriterNoRows). Rewrites the header.
    int SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter);
    // Horizontal start, second horizontal angle, vertical start and vertical span in degrees,
    // each stored rounded up to 1e-9 arc-second; NaN, or a value beyond 64 bits, stores absent.
    // Rewrites the header.
    int SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                          double verticalSpan);

    // 1e-9 arc-second and micrometres; all three 0 means no position and changes nothing.
    // Otherwise rewrites the header.
    int SetGPSLocation(int64_t first, int64_t second, int64_t altitude);
    // Radians and metres, rounded to the nearest unit (halves away from zero), then as above.
    int SetGPSLocationF(double first, double second, double altitude);
    // Tilt vector, each component x 2^29 rounded (halves away from zero); a component that is
    // NaN or does not fit 32 bits stores kQrlTiltNone. Rewrites the header.
    int SetCompensator(double x, double y, double z);

    // Opens the block of data type 0 to 4 at the stream's position, behind its descriptor.
    int BeginFormat(unsigned type);
    // Append one record of the open block's type; types 0 to 3 feed the statistics.
    int AddPoint0(const __QRLPointCoords& record);
    int AddPoint1(const __QRLPoint1& record);
    int AddPoint2(const __QRLPoint2& record);
    int AddPoint3(const __QRLPoint3& record);
    int AddPoint4(const __QRLPointColors& record);
    // Many records of type 0 or 2 in one write to the stream: the bytes, statistics and results of
    // as many AddPoint0 or AddPoint2 calls, save that a refused write counts the records it took whole.
    int AddPoints0(std::span<const __QRLPointCoords> records);
    int AddPoints2(std::span<const __QRLPoint2> records);
    // Whether at least C x R records were written to the open block.
    bool formatCanBeClosed() const;
    // Closes the open block: statistics into the header, C corrected from the records written,
    // header rewritten. kQrlWriterNoBlockOpen when none is open.
    int EndFormat();

    const __QRLHeader& GetHeader() const { return header_; }
    // The open block's data type, kQrlTypeNone when none is open.
    int GetFormatType() const { return currentType_; }

private:
    // The record's bytes go out behind the block; coords is its coordinate part, if any.
    int addRecord(int type, const uint8_t* bytes, const __QRLPointCoords* coords);
    template <class Record>
    int addRecords(int type, std::span<const Record> records);
    void checkPoint0(const __QRLPointCoords& coords);
    template <class Record>
    void checkPoints0(std::span<const Record> records);
    void storeStatistics(int64_t recordCount);
    void rewriteHeader();
    // Writes bytes at offset and returns to the former position unless the write went past it.
    void writeAt(uint64_t offset, const uint8_t* bytes, size_t size);
    void writeDescriptorAt(uint64_t offset);

    QLSStream* stream_;
    int currentType_ = kQrlTypeNone;
    __QRLHeader header_;
    __QRLFormatDescriptor descriptor_;
    int64_t recordCount_ = -1;
    int64_t validCount_ = 0;
    // Statistics of the open block's valid points; the sums cannot overflow.
    __int128 sum_[3] = {};
    int32_t minimum_[3] = {};
    int32_t maximum_[3] = {};
    std::vector<uint8_t> recordBytes_;  // the encoded records of one AddPoints call
};
