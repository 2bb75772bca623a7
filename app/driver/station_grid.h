// A station's raw scan as a grid file at a reduced resolution (every step-th row of every
// step-th column), with the facts of the scan its header is written from.
#pragma once

#include "grid/raw_to_grid.h"

#include <cstdint>
#include <string>

// What the scan says about itself, as the grid conversion meets it.
struct ScanFacts {
    std::string serialNumber;
    int32_t scanMode = -1;
    uint32_t columns = 0;  // of the full grid
    uint32_t rows = 0;
    int64_t validPoints = 0;  // of the full grid
    int64_t startTime = -1;  // seconds since 1970, -1 when absent
    bool hasTilt = false;
    double tilt[3] = {};  // the averaged inclinometer vector
    // Degrees the columns and the rows of the full grid span; 0 when unknown.
    double columnSpanDeg = 0;
    double rowSpanDeg = 0;
};

// The conversion onto a grid file writer that keeps one cell in step x step.
class QLSRawFileToReducedQrlFile : public QLSRawFileToQrlFile {
public:
    QLSRawFileToReducedQrlFile(platform::Workers& workers, QLSStream* source, QLSQrlFileWriter* writer, int step);

    bool OnDescriptorRead(const __QLSRawFileDescriptor& descriptor, const __QLSRawAdvInfo& passes) override;
    bool AddPoint0(int row, int column, const __QRLPointCoords& point) override;
    // Cell by cell, through AddPoint0 above.
    bool AddColumn(int column, const __QRLPoint2* cells, int rows) override;
    void SetSerialNumber(const char* text) override;
    int SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter) override;
    int SetTimeInfo(int64_t start, int64_t end) override;
    int SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                          double verticalSpan) override;
    int SetCompensator(double x, double y, double z) override;

    const ScanFacts& facts() const { return facts_; }

private:
    int step_;
    ScanFacts facts_;
};

// Converts the raw scan at the source's position into a reduced grid file at destinationPath
// (which must not exist) with the window's grid settings: the reader's result, or one of
// convertRawFileToQrlFile's.
int convertRawToReducedGrid(platform::Workers& workers, QLSStream* source, const std::string& destinationPath, int step,
                            QLSRawToQrlObserver* observer, ScanFacts& facts);
