// Raw scan to grid file conversion: a raw scan reader that merges the passes of each grid column,
// reports and optionally fills missing passes, averages the tilt readings, and hands the header
// values and rows to a grid sink (the grid file writer, or any other).
#pragma once

#include "core/qls_file_stream.h"
#include "grid/grid_writer.h"
#include "grid/layout/grid_layout.h"
#include "grid/scan_tilt.h"
#include "raw/raw_file_reader.h"

#include <cstdint>
#include <vector>

// Results of convertRawFileToQrlFile: 0, a reader result (raw/raw_file_reader.h), or one of these.
constexpr int kRawToGridSourceNotOpened = -1;        // path form: the source cannot be opened for reading
constexpr int kRawToGridDestinationNotCreated = -2;  // path form: the destination cannot be created (or exists)
constexpr int kRawToGridRowsOutOfRange = -10030;     // passes x points per column outside 1 to 4000

// Options of the conversion; other bits have no effect.
constexpr unsigned kRawToGridRawRecords = 0x1;   // type 2 records (with the raw measure) instead of type 0
constexpr unsigned kRawToGridInterpolate = 0x10; // missing passes filled from their neighbours

// The column buffer holds at most four passes of 1000 points.
constexpr int kRawToGridMaxRows = 4000;

// Merges the passes of a raw scan into grid columns and hands them to the grid operations that a
// subclass supplies. A grid column goes out as soon as its last pass has arrived.
class QLSRawFileToQrlFileAbstract : public QLSRawFileReader {
public:
    QLSRawFileToQrlFileAbstract(platform::Workers& workers, QLSStream* source, unsigned options);

    const char* _classname() override;
    bool OnDescriptorRead(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes) override;
    bool OnInstrumentRead(const __QLSRawFileInstrument& instrument) override;
    bool OnColumnRead2(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes,
                       const __QLSRawFileColumnHeader& header, int passIndex, const __QLSRawFilePoint* points,
                       const __QLSConvertedPoint* converted) override;
    bool OnReadEnd(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes) override;

    // The grid operations, in slot order.
    virtual bool AddPoint0(int row, int column, const __QRLPointCoords& point) = 0;
    virtual bool AddPoint2(int row, int column, const __QRLPoint2& point) = 0;
    virtual void SetScannerModel(const char* text) = 0;
    virtual void SetScannerName(const char* text) = 0;
    virtual void SetSerialNumber(const char* text) = 0;
    virtual void SetModelNumber(unsigned modelNumber) = 0;
    virtual void SetScanFirmware(const char* text) = 0;
    virtual void SetEdmFirmware(const char* text) = 0;
    virtual int SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter) = 0;
    virtual int SetTimeInfo(int64_t start, int64_t end) = 0;
    // Degrees; NaN leaves a value absent.
    virtual int SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                                  double verticalSpan) = 0;
    // The raw descriptor's values: 1e-9 arc-second and micrometres.
    virtual int SetGPSLocation(double first, double second, double altitude) = 0;
    virtual int SetCompensator(double x, double y, double z) = 0;
    virtual bool StartFormat() = 0;
    virtual bool EndFormat() = 0;
    // A whole grid column of rows cells, by default through AddPoint0 or AddPoint2 cell by cell
    // until one is refused; true when every cell was taken.
    virtual bool AddColumn(int column, const __QRLPoint2* cells, int rows);

    unsigned GetOptions() const { return options_; }
    // Whether the descriptor asked for a grid column the buffer cannot hold; nothing was written then.
    bool RowsRefused() const { return rowsRefused_; }

private:
    void placePass(int pass, const __QLSRawFileColumnHeader& header, const __QLSRawFilePoint* points,
                   const __QLSConvertedPoint* converted);
    // Writes the buffered grid column after the row shift and the handling of missing passes.
    bool columnWrite();
    void reportMissingPasses();
    void interpolatesPart(int pass);
    // Writes the buffered rows as they are and starts the next grid column.
    bool writeRows();
    bool received(int pass) const { return (receivedMask_ >> pass) & 1; }

    unsigned options_;
    bool rowsRefused_ = false;
    int passes_ = 0;
    int pointsPerColumn_ = 0;
    std::vector<__QRLPoint2> rows_;  // passes x points per column, one grid column
    uint32_t receivedMask_ = 0;
    int gridColumn_ = 0;
    // Millidegrees above the instrument's 45-degree start, summed over the passes received.
    int64_t verticalOffsetBase_ = 0;
    int64_t verticalOffsetSum_ = 0;
    TiltAverage tilt_;
};

// The conversion onto a grid file writer (not owned), with type 0 or type 2 records by option.
class QLSRawFileToQrlFile : public QLSRawFileToQrlFileAbstract {
public:
    QLSRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSQrlFileWriter* writer, unsigned options);

    const char* _classname() override;
    bool AddPoint0(int row, int column, const __QRLPointCoords& point) override;
    bool AddPoint2(int row, int column, const __QRLPoint2& point) override;
    void SetScannerModel(const char* text) override;
    void SetScannerName(const char* text) override;
    void SetSerialNumber(const char* text) override;
    void SetModelNumber(unsigned modelNumber) override;
    void SetScanFirmware(const char* text) override;
    void SetEdmFirmware(const char* text) override;
    int SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter) override;
    int SetTimeInfo(int64_t start, int64_t end) override;
    int SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                          double verticalSpan) override;
    // Truncated to integers for the writer.
    int SetGPSLocation(double first, double second, double altitude) override;
    int SetCompensator(double x, double y, double z) override;
    bool StartFormat() override;
    bool EndFormat() override;
    // The column's records in one write. A subclass that overrides AddPoint0 or AddPoint2 must
    // override this too (the default of the base class goes through them).
    bool AddColumn(int column, const __QRLPoint2* cells, int rows) override;

private:
    // Once the writer's stream has refused a byte the read stops with kRawReadOutputFailed.
    bool kept(bool accepted);

    QLSQrlFileWriter* writer_;
    std::vector<__QRLPointCoords> coords_;  // a column's type 0 records
};

// Converts the raw scan at the source's position onto the writer. Flags are the reader's, without
// 0x1, 0x10 and 0x20 (raw pulse widths and output scaling make no grid intensities); gamma > 0
// sets the exponent 1 / gamma; the override (when given) is copied. The observer and the
// temperature log may be none. The reader's result (kRawReadOutputFailed when the writer's stream
// refused a record), or kRawToGridRowsOutOfRange.
int convertRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSQrlFileWriter* writer, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog);
// The same through a writer of its own on the destination, destroyed (header completed, trailer
// appended) before returning; kRawReadOutputFailed when the destination refused any byte.
int convertRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSStream* destination, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog);
// The same between files; the destination must not exist yet and is removed again on failure.
int convertRawFileToQrlFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog);
