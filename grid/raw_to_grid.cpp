// Raw scan to grid: the header from the descriptor, passes merged into grid rows, the row shift of
// late two-pass columns, missing passes reported and filled, and the averaged tilt reading.
#include "grid/raw_to_grid.h"

#include "raw/scan_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Millidegrees: the instrument's zero offset plus this is where a column starts on time.
constexpr int64_t kVerticalOffsetBase = 45000;
// Two passes whose starts lie this far above the base (summed) began two rows late.
constexpr int64_t kLateTwoPassSum = 89;
constexpr uint32_t kIntensityCeiling = 65535;
constexpr double kEqualizedIntensityScale = 65534;
constexpr double kIntensityScale = 32767;

constexpr __QRLPoint2 kEmptyCell = {{kQrlNoPoint, kQrlNoPoint, kQrlNoPoint, kQrlIntensityNone, 0},
                                    {0, kQrlRawDistanceNone, kQrlPulseWidthNone, 0}};

// Grid coordinates are the nearest 0.1 mm: metres x 10000 rounded to the nearest integer, ties
// to even. Rounding to four decimals first and truncating the product would lose 0.1 mm on about
// one coordinate in fourteen, because k / 10^4 x 10^4 often lands just below k in binary.
// False for a coordinate that is no number or beyond what 32 bits hold.
bool gridCoordinate(double metres, int32_t& tenthsOfMillimetre)
{
    const double tenths = std::nearbyint(metres * kQrlCoordinateUnitsPerMetre);
    if (!(tenths > double(kQrlNoPoint) && tenths <= double(INT32_MAX)))
        return false;
    tenthsOfMillimetre = int32_t(tenths);
    return true;
}

uint16_t gridIntensity(double intensity, bool equalized)
{
    if (!(intensity > 0))
        return 0;
    const double scaled = intensity * (equalized ? kEqualizedIntensityScale : kIntensityScale);
    return scaled >= kIntensityCeiling ? uint16_t(kIntensityCeiling) : uint16_t(scaled);
}

// A valid measure whose coordinates cannot be stored becomes a cell without a point.
__QRLPointCoords gridPoint(const QLSRawFileReader::__QLSConvertedPoint& converted, bool equalized)
{
    __QRLPointCoords point = kEmptyCell.coords;
    int32_t x, y, z;
    if (gridCoordinate(converted.x, x) && gridCoordinate(converted.y, y) && gridCoordinate(converted.z, z))
        point = {x, y, z, gridIntensity(converted.intensity, equalized), 0};
    return point;
}

template <typename T>
T halfSum(T a, T b)
{
    return T((int64_t(a) + int64_t(b)) / 2);
}

// The cell between two rows of received passes.
void averageRows(__QRLPoint2& cell, const __QRLPoint2& below, const __QRLPoint2& above)
{
    // A neighbour without a point (or without a measure) is taken as it is rather than averaged.
    if (below.coords.intensity == kQrlIntensityNone)
        cell.coords = below.coords;
    else if (above.coords.intensity == kQrlIntensityNone)
        cell.coords = above.coords;
    else
        cell.coords = {halfSum(below.coords.x, above.coords.x), halfSum(below.coords.y, above.coords.y),
                       halfSum(below.coords.z, above.coords.z),
                       halfSum(below.coords.intensity, above.coords.intensity), 0};
    if (below.raw.pulseWidth == kQrlPulseWidthNone)
        cell.raw = below.raw;
    else if (above.raw.pulseWidth == kQrlPulseWidthNone)
        cell.raw = above.raw;
    else
        cell.raw = {halfSum(below.raw.horizontalAngle, above.raw.horizontalAngle),
                    halfSum(below.raw.distance, above.raw.distance),
                    halfSum(below.raw.pulseWidth, above.raw.pulseWidth), cell.raw.row};
}

} // namespace

QLSRawFileToQrlFileAbstract::QLSRawFileToQrlFileAbstract(platform::Workers& workers, QLSStream* source,
                                                         unsigned options)
    : QLSRawFileReader(workers, source), options_(options)
{
}

const char* QLSRawFileToQrlFileAbstract::_classname() { return "QLSRawFileToQrlFileAbstract"; }

bool QLSRawFileToQrlFileAbstract::OnDescriptorRead(const __QLSRawFileDescriptor& descriptor,
                                                   const __QLSRawAdvInfo& passes)
{
    // Refused before anything is written; the buffer is sized from these counts.
    const int64_t rows = int64_t(passes.passes) * descriptor.pointsPerColumn;
    if (rows < 1 || rows > kRawToGridMaxRows) {
        rowsRefused_ = true;
        return false;
    }
    // The reader refuses a negative column count before any column.
    if (descriptor.columnCount < 0)
        return false;

    // The descriptor's texts need not be terminated within their fields.
    char serial[sizeof descriptor.serialNumber + 1] = {};
    std::memcpy(serial, descriptor.serialNumber, sizeof descriptor.serialNumber);
    unsigned instrumentType = 0;
    if (serial[0] != '\0') {
        SetSerialNumber(serial);
        instrumentType = rawGetInstrumentTypeFromSerial(serial);
        SetModelNumber(instrumentType);
        char firmware[sizeof descriptor.scanFirmware + 1] = {};
        std::memcpy(firmware, descriptor.scanFirmware, sizeof descriptor.scanFirmware);
        SetScanFirmware(firmware);
        std::memcpy(firmware, descriptor.edmFirmware, sizeof descriptor.edmFirmware);
        SetEdmFirmware(firmware);
    } else {
        SetSerialNumber(kRawDefaultSerial);
    }
    SetScannerName(rawGetScannerName(instrumentType));
    SetScannerModel(rawGetScannerModel(instrumentType));

    passes_ = int(passes.passes);
    pointsPerColumn_ = descriptor.pointsPerColumn;
    const double verticalSpan = double(descriptor.verticalEndAngle) - descriptor.verticalStartAngle;
    if (SetTimeInfo(descriptor.startTime, descriptor.endTime) < 0 ||
        SetGridParameters(unsigned(descriptor.columnCount / passes_), unsigned(rows),
                          uint16_t(descriptor.gridParameter)) < 0 ||
        SetGridDimensions(descriptor.horizontalStartAngle / 1000.0, descriptor.horizontalSecondAngle / 1000.0,
                          descriptor.verticalStartAngle / 1000.0, verticalSpan / 1000.0) < 0 ||
        SetGPSLocation(descriptor.gpsFirst, descriptor.gpsSecond, descriptor.gpsAltitude) < 0 || !StartFormat())
        return false;

    // An empty buffer is a grid that never opened: the columns are then passed over.
    rows_.assign(size_t(rows), kEmptyCell);
    receivedMask_ = 0;
    gridColumn_ = 0;
    return true;
}

bool QLSRawFileToQrlFileAbstract::OnInstrumentRead(const __QLSRawFileInstrument& instrument)
{
    verticalOffsetBase_ = int64_t(instrument.verticalZeroOffset) + kVerticalOffsetBase;
    return true;
}

bool QLSRawFileToQrlFileAbstract::OnColumnRead2(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&,
                                                const __QLSRawFileColumnHeader& header, int passIndex,
                                                const __QLSRawFilePoint* points, const __QLSConvertedPoint* converted)
{
    if (rows_.empty() || passIndex < 0 || passIndex >= passes_)
        return false;
    // Columns delivered last to first complete a grid column with its first pass.
    const int lastPass = (GetFlags() & rfReverseColumns) ? 0 : passes_ - 1;
    tilt_.add(header, GetVersion());
    bool written = true;
    // A pass that arrives twice closes the grid column it would overwrite.
    if (received(passIndex))
        written = columnWrite();
    verticalOffsetSum_ += int64_t(header.verticalStart) - verticalOffsetBase_;
    placePass(passIndex, header, points, converted);
    receivedMask_ |= 1u << passIndex;
    if (passIndex == lastPass)
        written = columnWrite() && written;
    return written;
}

bool QLSRawFileToQrlFileAbstract::OnReadEnd(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&)
{
    if (rows_.empty())
        return false;
    // A grid column still waiting for passes goes out as it is.
    bool done = receivedMask_ == 0 || writeRows();
    if (!EndFormat())
        return false;
    if (double tilt[3]; tilt_.mean(tilt))
        done = SetCompensator(tilt[0], tilt[1], tilt[2]) >= 0 && done;
    return done;
}

void QLSRawFileToQrlFileAbstract::placePass(int pass, const __QLSRawFileColumnHeader& header,
                                            const __QLSRawFilePoint* points, const __QLSConvertedPoint* converted)
{
    const bool equalized = GetFlags() & rfEqualize;
    const uint32_t* knownFlags = ColumnPointFlags();
    for (int i = 0; i < pointsPerColumn_; ++i) {
        const int row = pass + i * passes_;
        __QRLPoint2& cell = rows_[size_t(row)];
        const uint32_t flags = knownFlags != nullptr ? knownFlags[i] : CalcPointFlags(points[i]);
        cell.coords = flags == 0 ? gridPoint(converted[i], equalized) : kEmptyCell.coords;
        cell.raw.horizontalAngle = header.horizontalAngle;
        cell.raw.distance = points[i].distance;
        cell.raw.pulseWidth = flags == 0 ? uint16_t(points[i].pulseWidth) : 0;
        cell.raw.row = uint16_t(row);
    }
}

bool QLSRawFileToQrlFileAbstract::columnWrite()
{
    if (passes_ == 2 && verticalOffsetSum_ > kLateTwoPassSum) {
        // The rows move down to the angles they were taken at; the last two fall off. The two
        // opened at the top keep the horizontal angles of the rows now below them.
        const uint32_t angles[2] = {rows_[0].raw.horizontalAngle, rows_[1].raw.horizontalAngle};
        std::copy_backward(rows_.begin(), rows_.end() - 2, rows_.end());
        for (uint16_t row = 0; row < 2; ++row) {
            rows_[row] = kEmptyCell;
            rows_[row].raw.horizontalAngle = angles[row];
            rows_[row].raw.row = row;
        }
    }
    verticalOffsetSum_ = 0;
    if (std::popcount(receivedMask_) < passes_) {
        reportMissingPasses();
        // A second round fills passes whose neighbours were both missing in the first.
        if (options_ & kRawToGridInterpolate)
            for (int round = 0; round < 2; ++round)
                for (int pass = 0; pass < passes_; ++pass)
                    if (!received(pass))
                        interpolatesPart(pass);
    }
    return writeRows();
}

void QLSRawFileToQrlFileAbstract::reportMissingPasses()
{
    if (auto* rawToQrl = dynamic_cast<QLSRawToQrlObserver*>(observer))
        rawToQrl->ColumnMissScan(passes_ - std::popcount(receivedMask_), gridColumn_);
}

void QLSRawFileToQrlFileAbstract::interpolatesPart(int pass)
{
    const bool hasPrevious = received((pass + passes_ - 1) % passes_);
    const bool hasNext = received((pass + 1) % passes_);
    if (!hasPrevious && !hasNext)
        return;
    const int lastRow = int(rows_.size()) - 1;
    for (int row = pass; row <= lastRow; row += passes_) {
        __QRLPoint2& cell = rows_[size_t(row)];
        if (hasPrevious && hasNext) {
            int below = row - 1, above = row + 1;
            if (below < 0)
                below = above;
            else if (above > lastRow)
                above = below;
            averageRows(cell, rows_[size_t(below)], rows_[size_t(above)]);
            cell.raw.row = uint16_t(row);
            continue;
        }
        const int source = hasNext ? row + 1 : row - 1;
        if (source < 0 || source > lastRow) {
            cell = kEmptyCell;
            continue;
        }
        cell = rows_[size_t(source)];
        cell.raw.row = uint16_t(row);
    }
    receivedMask_ |= 1u << pass;
}

bool QLSRawFileToQrlFileAbstract::AddColumn(int column, const __QRLPoint2* cells, int rows)
{
    const bool rawRecords = options_ & kRawToGridRawRecords;
    bool written = true;
    for (int row = 0; row < rows && written; ++row)
        written = rawRecords ? AddPoint2(row, column, cells[row]) : AddPoint0(row, column, cells[row].coords);
    return written;
}

bool QLSRawFileToQrlFileAbstract::writeRows()
{
    const bool written = AddColumn(gridColumn_, rows_.data(), int(rows_.size()));
    std::fill(rows_.begin(), rows_.end(), kEmptyCell);
    receivedMask_ = 0;
    ++gridColumn_;
    return written;
}
