// Raw scan to grid file: the grid operations on a grid file writer, and the three forms of the
// conversion (onto a writer, onto a stream, between files).
#include "grid/raw_to_grid.h"

#include <cmath>

namespace {

// Writes of 1 MiB keep the disk streaming. A buffer the size of a whole grid (hundreds of MiB)
// would be touched page by page and copied out cold at the end, which measured as long again
// as the conversion itself.
constexpr uint64_t kDestinationBufferSize = 0x100000;

// The descriptor's GPS values truncated to the header's integers; absent when they do not fit.
int64_t gpsInteger(double value)
{
    return std::fabs(value) < 0x1p63 ? int64_t(value) : kQrlAbsent64;
}

} // namespace

QLSRawFileToQrlFile::QLSRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSQrlFileWriter* writer,
                                         unsigned options)
    : QLSRawFileToQrlFileAbstract(workers, source, options), writer_(writer)
{
}

const char* QLSRawFileToQrlFile::_classname() { return "QLSRawFileToQrlFile"; }

bool QLSRawFileToQrlFile::kept(bool accepted)
{
    // A byte the stream refused spoils the grid file: there is no use reading on.
    if (writer_->WriteError() != 0)
        StopRead(kRawReadOutputFailed);
    return accepted;
}

bool QLSRawFileToQrlFile::AddPoint0(int, int, const __QRLPointCoords& point)
{
    return kept(writer_->AddPoint0(point) == kQrlWriterOk);
}

bool QLSRawFileToQrlFile::AddPoint2(int, int, const __QRLPoint2& point)
{
    return kept(writer_->AddPoint2(point) == kQrlWriterOk);
}

bool QLSRawFileToQrlFile::AddColumn(int, const __QRLPoint2* cells, int rows)
{
    if (GetOptions() & kRawToGridRawRecords)
        return kept(writer_->AddPoints2({cells, size_t(rows)}) == kQrlWriterOk);
    coords_.resize(size_t(rows));
    for (int row = 0; row < rows; ++row)
        coords_[size_t(row)] = cells[row].coords;
    return kept(writer_->AddPoints0(coords_) == kQrlWriterOk);
}

void QLSRawFileToQrlFile::SetScannerModel(const char* text) { writer_->SetScannerModel(text); }

void QLSRawFileToQrlFile::SetScannerName(const char* text) { writer_->SetScannerName(text); }

void QLSRawFileToQrlFile::SetSerialNumber(const char* text) { writer_->SetSerialNumber(text); }

void QLSRawFileToQrlFile::SetModelNumber(unsigned modelNumber) { writer_->SetModelNumber(modelNumber); }

void QLSRawFileToQrlFile::SetScanFirmware(const char* text) { writer_->SetScanFirmware(text); }

void QLSRawFileToQrlFile::SetEdmFirmware(const char* text) { writer_->SetEdmFirmware(text); }

int QLSRawFileToQrlFile::SetGridParameters(unsigned columns, unsigned rows, uint16_t parameter)
{
    return writer_->SetGridParameters(columns, rows, parameter);
}

int QLSRawFileToQrlFile::SetTimeInfo(int64_t start, int64_t end) { return writer_->SetTimeInfo(start, end); }

int QLSRawFileToQrlFile::SetGridDimensions(double horizontalStart, double horizontalSecond, double verticalStart,
                                           double verticalSpan)
{
    return writer_->SetGridDimensions(horizontalStart, horizontalSecond, verticalStart, verticalSpan);
}

int QLSRawFileToQrlFile::SetGPSLocation(double first, double second, double altitude)
{
    return writer_->SetGPSLocation(gpsInteger(first), gpsInteger(second), gpsInteger(altitude));
}

int QLSRawFileToQrlFile::SetCompensator(double x, double y, double z) { return writer_->SetCompensator(x, y, z); }

bool QLSRawFileToQrlFile::StartFormat()
{
    const unsigned type = (GetOptions() & kRawToGridRawRecords) ? kQrlTypePoint2 : kQrlTypeCoords;
    return kept(writer_->BeginFormat(type) >= 0);
}

bool QLSRawFileToQrlFile::EndFormat() { return kept(writer_->EndFormat() == kQrlWriterOk); }

int convertRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSQrlFileWriter* writer, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog)
{
    QLSRawFileToQrlFile converter(workers, source, writer, options);
    rawApplyConverterSettings(converter,
                              flags & ~(QLSRawFileReader::rfPulseWidthIntensity | QLSRawFileReader::rfScale255 |
                                        QLSRawFileReader::rfScale65535),
                              gamma, observer, verticalAngleCorrection, pulseWidthOverride);
    converter.temperatureLog = temperatureLog;
    const int result = converter.Read(false);
    return converter.RowsRefused() ? kRawToGridRowsOutOfRange : result;
}

int convertRawFileToQrlFile(platform::Workers& workers, QLSStream* source, QLSStream* destination, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog)
{
    int result;
    {
        QLSQrlFileWriter writer(destination);
        result = convertRawFileToQrlFile(workers, source, &writer, flags, options, gamma, observer, verticalAngleCorrection,
                                         pulseWidthOverride, temperatureLog);
    }
    // The header and trailer go out as the writer ends; any refused byte fails the file.
    return result >= 0 && destination->WriteError() != 0 ? kRawReadOutputFailed : result;
}

int convertRawFileToQrlFile(platform::Workers& workers, const char* sourcePath, const char* destinationPath, unsigned flags, unsigned options,
                            double gamma, QLSRawToQrlObserver* observer, double verticalAngleCorrection,
                            QrlPWFnCoeffsOverrideInfo* pulseWidthOverride, QLSFileStream* temperatureLog)
{
    QLSFileStream source;
    if (source.Open(sourcePath, QLSFileStream::ofRead) != 0)
        return kRawToGridSourceNotOpened;
    QLSFileStream destination(kDestinationBufferSize);
    if (destination.Open(destinationPath, QLSFileStream::ofCreateNew | QLSFileStream::ofWrite) != 0)
        return kRawToGridDestinationNotCreated;
    int result = convertRawFileToQrlFile(workers, &source, &destination, flags, options, gamma, observer,
                                         verticalAngleCorrection, pulseWidthOverride, temperatureLog);
    if (destination.Close() != 0 && result >= 0)
        result = kRawReadOutputFailed;
    // The file was made by this call, so a failed one goes entirely.
    if (result < 0)
        QLSFileStream::remove(destinationPath);
    return result;
}
