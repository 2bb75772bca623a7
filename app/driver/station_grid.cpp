// A station's raw scan as a reduced grid file, and the facts of the scan met on the way.
#include "app/driver/station_grid.h"

#include "app/driver/conversion_driver.h"
#include "core/qls_file_stream.h"

#include <cmath>

QLSRawFileToReducedQrlFile::QLSRawFileToReducedQrlFile(platform::Workers& workers, QLSStream* source,
                                                       QLSQrlFileWriter* writer, int step)
    : QLSRawFileToQrlFile(workers, source, writer, 0), step_(step)
{
}

bool QLSRawFileToReducedQrlFile::OnDescriptorRead(const __QLSRawFileDescriptor& descriptor,
                                                  const __QLSRawAdvInfo& passes)
{
    facts_.scanMode = descriptor.scanMode;
    return QLSRawFileToQrlFile::OnDescriptorRead(descriptor, passes);
}

bool QLSRawFileToReducedQrlFile::AddPoint0(int row, int column, const __QRLPointCoords& point)
{
    // Cells with a measured point, as the grid writer counts them for its statistics.
    facts_.validPoints += point.x != kQrlNoPoint;
    if (row % step_ != 0 || column % step_ != 0)
        return true;
    return QLSRawFileToQrlFile::AddPoint0(row / step_, column / step_, point);
}

bool QLSRawFileToReducedQrlFile::AddColumn(int column, const __QRLPoint2* cells, int rows)
{
    return QLSRawFileToQrlFileAbstract::AddColumn(column, cells, rows);
}

void QLSRawFileToReducedQrlFile::SetSerialNumber(const char* text)
{
    facts_.serialNumber = text;
    QLSRawFileToQrlFile::SetSerialNumber(text);
}

int QLSRawFileToReducedQrlFile::SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter)
{
    facts_.columns = columns;
    facts_.rows = rows;
    const unsigned step = unsigned(step_);
    return QLSRawFileToQrlFile::SetGridParameters((columns + step - 1) / step, (rows + step - 1) / step, parameter);
}

int QLSRawFileToReducedQrlFile::SetTimeInfo(int64_t start, int64_t end)
{
    facts_.startTime = start;
    return QLSRawFileToQrlFile::SetTimeInfo(start, end);
}

int QLSRawFileToReducedQrlFile::SetGridDimensions(double horizontalStart, double horizontalSecond,
                                                  double verticalStart, double verticalSpan)
{
    // From the first horizontal angle to the second is the columns' span in the scans at hand
    // (0 to 360 degrees for a full turn).
    if (std::isfinite(horizontalStart) && std::isfinite(horizontalSecond))
        facts_.columnSpanDeg = std::fabs(horizontalSecond - horizontalStart);
    if (std::isfinite(verticalSpan))
        facts_.rowSpanDeg = std::fabs(verticalSpan);
    // The second kept column lies step columns after the first.
    const double second = horizontalStart + (horizontalSecond - horizontalStart) * step_;
    return QLSRawFileToQrlFile::SetGridDimensions(horizontalStart, second, verticalStart, verticalSpan);
}

int QLSRawFileToReducedQrlFile::SetCompensator(double x, double y, double z)
{
    facts_.hasTilt = true;
    facts_.tilt[0] = x;
    facts_.tilt[1] = y;
    facts_.tilt[2] = z;
    return QLSRawFileToQrlFile::SetCompensator(x, y, z);
}

int convertRawToReducedGrid(platform::Workers& workers, QLSStream* source, const std::string& destinationPath, int step,
                            QLSRawToQrlObserver* observer, ScanFacts& facts)
{
    QLSFileStream destination;
    if (destination.Open(destinationPath.c_str(), QLSFileStream::ofCreateNew | QLSFileStream::ofWrite) != 0)
        return kRawToGridDestinationNotCreated;
    int result;
    {
        QLSQrlFileWriter writer(&destination);
        QLSRawFileToReducedQrlFile converter(workers, source, &writer, step);
        rawApplyConverterSettings(converter, kGridFlags, kConversionGamma, observer, 0.0, nullptr);
        result = converter.Read(false);
        if (converter.RowsRefused())
            result = kRawToGridRowsOutOfRange;
        facts = converter.facts();
    }
    const int closed = destination.Close();
    return result >= 0 && closed != 0 ? kRawToGridDestinationNotCreated : result;
}
