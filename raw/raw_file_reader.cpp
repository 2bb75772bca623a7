// The raw scan reader: header and instrument block, the pulse-width function of a read, the
// equalization pass, the column loop with its callbacks and the preview image.
#include "raw/raw_file_reader.h"

#include "core/debug.h"
#include "core/qls_progress.h"
#include "geometry/rotations.h"
#include "geometry/scalars.h"
#include "platform/byte_range.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int kDebugContext = 3040;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Equalization histogram: reflectance x 32767.5, counted in bins of 16.
constexpr double kReflectanceToHistogram = 32767.5;
constexpr int kHistogramBins = 4096;
constexpr int kHistogramBinWidth = 16;
constexpr double kHistogramCeiling = 65535;
// The lowest vertical start before any column has been seen: above every real one.
constexpr uint32_t kNoVerticalStart = 0x8000000;

constexpr unsigned kWeakEchoPulseWidth = 3072;
constexpr double kDefaultGamma = 2.2;

} // namespace

QLSRawFileReader::QLSRawFileReader(platform::Workers& workers, QLSStream* stream)
    : workers_(workers), stream_(stream)
{
    std::fill(std::begin(savedCoefficients_), std::end(savedCoefficients_), kNaN);
}

const char* QLSRawFileReader::_classname() { return "QLSRawFileReader"; }

QLSRawFileReader::~QLSRawFileReader()
{
    if (ownsStream_)
        delete stream_;
}

uint32_t QLSRawFileReader::CalcPointFlags(const __QLSRawFilePoint& point)
{
    return psGetDataFlags(point.pulseWidth, point.distance, (flags_ & rfWeakBelow3072) ? kWeakEchoPulseWidth : 0);
}

bool QLSRawFileReader::OnDescriptorRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&) { return false; }

bool QLSRawFileReader::OnInstrumentRead(const __QLSRawFileInstrument&) { return false; }

bool QLSRawFileReader::OnColumnHeaderRead(const __QLSRawFileColumnHeader&) { return false; }

bool QLSRawFileReader::OnColumnRead(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&,
                                    const __QLSRawFileColumnHeader&, int, const __QLSRawFilePoint*)
{
    return false;
}

bool QLSRawFileReader::OnColumnRead2(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&,
                                     const __QLSRawFileColumnHeader&, int, const __QLSRawFilePoint*,
                                     const __QLSConvertedPoint*)
{
    return false;
}

bool QLSRawFileReader::OnPointRead(uint32_t, const __QLSRawFilePoint&) { return false; }

bool QLSRawFileReader::OnPhaseChanging(__QLSReadingPhase, __QLSReadingPhase) { return false; }

bool QLSRawFileReader::OnMeasure(const __QLSRawFileDescriptor&, const __QLSRawFileColumnHeader&, uint32_t,
                                 const __QLSRawFilePoint&, const __QLSConvertedPoint&)
{
    return false;
}

bool QLSRawFileReader::OnReadEnd(const __QLSRawFileDescriptor&, const __QLSRawAdvInfo&) { return false; }

bool QLSRawFileReader::DoDescriptorRead() { return OnDescriptorRead(descriptor_, advInfo_); }

bool QLSRawFileReader::DoInstrumentRead() { return OnInstrumentRead(instrument_); }

bool QLSRawFileReader::DoColumnHeaderRead() { return OnColumnHeaderRead(columnHeader_); }

bool QLSRawFileReader::DoColumnRead()
{
    return OnColumnRead(descriptor_, advInfo_, columnHeader_, passIndex_, columnPoints_);
}

bool QLSRawFileReader::DoColumnRead2()
{
    return OnColumnRead2(descriptor_, advInfo_, columnHeader_, passIndex_, columnPoints_, columnConverted_);
}

bool QLSRawFileReader::DoPointRead(uint32_t flags, const __QLSRawFilePoint& point)
{
    return OnPointRead(flags, point);
}

bool QLSRawFileReader::DoMeasure(uint32_t flags, const __QLSRawFilePoint& point,
                                 const __QLSConvertedPoint& converted)
{
    return OnMeasure(descriptor_, columnHeader_, flags, point, converted);
}

bool QLSRawFileReader::DoReadEnd() { return OnReadEnd(descriptor_, advInfo_); }

QLSStream* QLSRawFileReader::SetStream(QLSStream* stream)
{
    if (stream_ == nullptr) {
        if (phase_ == rpIdle)
            stream_ = stream;
        return nullptr;
    }
    QLSStream* previous = stream_;
    if (ownsStream_) {
        delete previous;
        previous = nullptr;
    }
    stream_ = stream;
    ownsStream_ = false;
    return previous;
}

uint32_t QLSRawFileReader::SetFlags(uint32_t flags)
{
    const uint32_t previous = flags_;
    flags_ = flags;
    return previous;
}

bool QLSRawFileReader::GetDescriptor(__QLSRawFileDescriptor& descriptor) const
{
    descriptor = descriptor_;
    return phase_ != rpHeader;
}

bool QLSRawFileReader::GetAdvancedInfo(__QLSRawAdvInfo& passes) const
{
    passes = advInfo_;
    return phase_ != rpHeader;
}

bool QLSRawFileReader::GetInstrument(__QLSRawFileInstrument& instrument) const
{
    instrument = instrument_;
    return phase_ != rpHeader;
}

int QLSRawFileReader::Read(bool headerOnly) { return readFile(headerOnly, nullptr); }

int QLSRawFileReader::ReadPreview(__QLSRawFilePreview& preview)
{
    preview = {0, 0, nullptr};
    const int result = readFile(false, &preview);
    preview_ = nullptr;
    if (result < 0) {
        delete[] preview.pixels;
        preview = {0, 0, nullptr};
    }
    return result;
}

double QLSRawFileReader::convertPulseWidthToReflectance(const __QLSRawFilePoint& point) const
{
    const double reflectance = (flags_ & rfFixedReflectance)
                                   ? sqr(point.distance * (point.pulseWidth / 10000.0) / 3000000.0)
                                   : pulseWidthUnits_(point.pulseWidth, point.distance);
    if (reflectance < 0)
        dbg::show1(kDebugContext, "- Strange corrected pulse width: %0.4f\n", reflectance);
    return reflectance;
}

int QLSRawFileReader::readFile(bool headerOnly, __QLSRawFilePreview* preview)
{
    failure_.reset();
    const int result = readWhole(headerOnly, preview);
    if (result < 0 && failure_ && observer != nullptr)
        observer->ReadFailed(*failure_);
    return result;
}

int QLSRawFileReader::readWhole(bool headerOnly, __QLSRawFilePreview* preview)
{
    const int savedMinimumRange = RezAV90::MinimumRange();
    const int savedMaximumRange = RezAV90::MaximumRange();
    if (stream_ == nullptr)
        return kRawReadNoStream;
    stopCode_ = 0;
    theProgress.Progress(0);

    uint8_t header[kRawFileHeaderSize];
    if (const auto why = qlsCore::readRange(*stream_, header, sizeof header, {"the file header"}))
        return failed(why, kRawReadFileHeader);
    rawDecodeFileHeader(header, fileHeader_);
    int result = readDescriptor();
    if (result < 0)
        return result;
    result = readInstrument();
    if (result < 0)
        return result;
    if (!progress(phase_, 0))
        return kRawReadCancelled;

    installPulseWidthFunction();
    changePhase(rpHeader);
    DoDescriptorRead();
    DoInstrumentRead();
    if (headerOnly)
        return 1;

    RezAV90::MinimumRange(instrument_.minimumRange);
    RezAV90::MaximumRange(instrument_.maximumRange);
    preview_ = preview;
    // Made for the function in force now, after the callbacks that could have changed it; a small
    // scan computes each measure instead (the same doubles), as a table costs more than it saves.
    const int64_t measures = int64_t{descriptor_.columnCount} * descriptor_.pointsPerColumn;
    pulseWidthUnits_ = measures >= PulseWidthUnits::kTableSize ? PulseWidthUnits::ofFunctionInForce() : PulseWidthUnits();
    result = readColumns();
    if (!(flags_ & rfKeepPulseWidthFunction))
        restorePulseWidthFunction();
    changePhase(rpIdle);
    // A refusal at the very end still fails a read that succeeded; a failure keeps its own code.
    if (!progress(rpIdle, descriptor_.columnCount) && result >= 0)
        result = kRawReadCancelled;
    theProgress.Progress(0);
    RezAV90::MinimumRange(savedMinimumRange);
    RezAV90::MaximumRange(savedMaximumRange);
    return result;
}

int QLSRawFileReader::readDescriptor()
{
    const uint32_t version = fileHeader_.version;
    const RawDescriptorLayout layout = rawDescriptorLayout(version);
    std::memset(&descriptor_, 0, sizeof descriptor_);
    uint8_t bytes[kRawDescriptorSize];
    const bool clearGps = flags_ & rfClearGps;
    if (layout.singleBlock) {
        if (const auto why = qlsCore::readRange(*stream_, bytes, rawDescriptorFileSize(version), {"the descriptor"}))
            return failed(why, kRawReadDescriptorBlock);
        const uint8_t* field = bytes;
        for (const RawFieldSpan& span : layout.fields) {
            rawDecodeSpan(&descriptor_, span, field);
            field += span.fileSize();
        }
        if (clearGps)
            descriptor_.gpsFirst = descriptor_.gpsSecond = descriptor_.gpsAltitude = 0;
    } else {
        for (size_t n = 0; n < layout.fields.size(); ++n) {
            const RawFieldSpan& span = layout.fields[n];
            const qlsCore::RangeName name = n == 0 ? qlsCore::RangeName{"the descriptor's magic"}
                                                   : qlsCore::RangeName{"the descriptor's field", int64_t(n)};
            if (const auto why = qlsCore::readRange(*stream_, bytes, span.fileSize(), name))
                return failed(why, n == 0 ? kRawReadDescriptorMagic : kRawReadDescriptorField - int(n));
            rawDecodeSpan(&descriptor_, span, bytes);
            if (clearGps && span.offset == offsetof(__QLSRawFileDescriptor, gpsAltitude))
                descriptor_.gpsFirst = descriptor_.gpsSecond = descriptor_.gpsAltitude = 0;
        }
        for (uint32_t n = 1; n <= layout.reservedBytes; ++n)
            if (const auto why = qlsCore::readRange(*stream_, bytes, 1, {"the descriptor's reserved byte", n}))
                return failed(why, kRawReadDescriptorReserved - int(n));
    }
    rawAdjustDescriptor(version, descriptor_);
    advInfo_ = rawMakeAdvInfo(descriptor_);
    return 0;
}

int QLSRawFileReader::readInstrument()
{
    const uint32_t version = fileHeader_.version;
    if (!rawHasInstrumentBlock(version)) {
        rawDefaultInstrument(instrument_);
    } else {
        uint8_t bytes[kRawInstrumentDataSize];
        const qlsCore::RangeName name{"the instrument block's header"};
        if (const auto why = qlsCore::readRange(*stream_, bytes, kRawInstrumentHeaderSize, name))
            return failed(why, kRawReadInstrumentHeader);
        std::memset(&instrument_, 0, sizeof instrument_);
        rawDecodeInstrumentHeader(bytes, instrument_);
        if (instrument_.blockType != 1 && instrument_.blockType != 2)
            return kRawReadInstrumentType;
        if (instrument_.dataSize > kRawInstrumentDataSize)
            return kRawReadInstrumentSize;
        if (const auto why = qlsCore::readRange(*stream_, bytes, instrument_.dataSize, {"the instrument block"}))
            return failed(why, kRawReadInstrumentData);
        rawDecodeInstrumentData(bytes, instrument_.dataSize, instrument_);
    }
    rawAdjustInstrument(version, instrument_);
    return 0;
}

void QLSRawFileReader::installPulseWidthFunction()
{
    savedValid_ = psPulseWidthGetParameters(savedOrder_, savedCoefficients_);
    int order = 0;
    const double* coefficients = nullptr;
    if (pulseWidthOverride.use) {
        order = pulseWidthOverride.order;
        coefficients = pulseWidthOverride.coefficients;
    } else if (!(flags_ & rfKeepPulseWidthFunction)) {
        order = instrument_.pulseWidthOrder;
        coefficients = instrument_.pulseWidthCoefficients;
    }
    if (coefficients != nullptr && order >= 2) {
        psPulseWidthSetParameters(order, coefficients);
    } else {
        order = savedOrder_;
        coefficients = savedCoefficients_;
    }
    if (observer != nullptr)
        observer->UsingPulseWidthParameters(order, coefficients);
}

void QLSRawFileReader::restorePulseWidthFunction()
{
    if (savedValid_)
        psPulseWidthSetParameters(savedOrder_, savedCoefficients_);
    else
        psPulseWidthResetParameters();
}

int QLSRawFileReader::readColumns()
{
    const int32_t columnCount = descriptor_.columnCount;
    const int32_t pointsPerColumn = descriptor_.pointsPerColumn;
    // The point buffers have a fixed size, so counts from the file are refused before any loop.
    if (pointsPerColumn < 1 || pointsPerColumn > kPointBufferSize)
        return kRawReadPointsPerColumn;
    if (columnCount < 0)
        return kRawReadColumnCount;
    if (observer != nullptr) {
        reportFileInfo();
        if (!progress(phase_, 0))
            return kRawReadCancelled;
    }
    firstColumn_ = stream_->GetPosition();
    if (firstColumn_ < 0)
        return kRawReadColumnHeader;
    recordSize_ = rawColumnRecordSize(fileHeader_.version, pointsPerColumn);
    if (preview_ != nullptr) {
        const int result = startPreview();
        if (result < 0)
            return result;
    }

    const bool scale255 = flags_ & rfScale255;
    const bool scale65535 = flags_ & rfScale65535;
    scale_ = scale255 == scale65535 ? 1 : scale255 ? 255 : 65535;
    lowestVerticalStart_ = kNoVerticalStart;
    equalizationLow_ = 0;
    equalizationHigh_ = kHistogramCeiling;
    prepareBatches();
    int progressBase = 0;
    if ((flags_ & rfEqualize) && !(flags_ & rfPulseWidthIntensity)) {
        const int result = equalize();
        if (result < 0)
            return result;
        progressBase = kEqualizationProgressShare;
    }
    chooseGamma();
    settleGeometry();

    return readMainPass(progressBase);
}

void QLSRawFileReader::reportFileInfo()
{
    __QLSRawFileInfo info{};
    info.fileSize = stream_->GetSize();
    info.columnCount = descriptor_.columnCount;
    info.pointsPerColumn = descriptor_.pointsPerColumn;
    // A serial filling its whole field has no terminator; the copy stops at the field's end.
    const size_t serialLength = strnlen(descriptor_.serialNumber, sizeof descriptor_.serialNumber);
    std::memcpy(info.serialNumber, descriptor_.serialNumber, std::min(serialLength, sizeof info.serialNumber - 1));
    std::memcpy(info.scanFirmware, descriptor_.scanFirmware, sizeof descriptor_.scanFirmware);
    std::memcpy(info.edmFirmware, descriptor_.edmFirmware, sizeof descriptor_.edmFirmware);
    observer->FileInfo(info);
}

int QLSRawFileReader::startPreview()
{
    previewStep_ = int(kPreviewRowStep * advInfo_.passes * advInfo_.passes);
    // The pixels are sized from counts in the file: they must describe columns the stream holds.
    if (!platform::checkedArrayRange(stream_->GetSize(), firstColumn_, descriptor_.columnCount, recordSize_))
        return kRawReadPreviewBeyondEnd;
    preview_->width = uint32_t(descriptor_.columnCount / previewStep_);
    preview_->height = uint32_t(descriptor_.pointsPerColumn / kPreviewRowStep);
    if (preview_->width > 0 && preview_->height > 0)
        preview_->pixels = new uint8_t[size_t(preview_->width) * preview_->height]();
    return 0;
}

int QLSRawFileReader::equalize()
{
    const int32_t columnCount = descriptor_.columnCount;
    const bool version1 = fileHeader_.version < kRawVersionWithDescriptorMagic;
    changePhase(rpEqualization);
    if (!progress(rpEqualization, 0))
        return kRawReadCancelled;
    std::vector<uint32_t> histogram(kHistogramBins);
    const int perBatch = int(batches_[0].jobs.size());
    for (int64_t first = 0; first < columnCount; first += perBatch) {
        const int count = readEqualizationBatch(int(first), int(std::min<int64_t>(perBatch, columnCount - first)));
        examineBatch(int(first), count, histogram.data());
        if (const int result = finishEqualizationBatch(int(first), count); result != 0)
            return result;
    }
    if (stream_->SetPosition(firstColumn_) != firstColumn_)
        return version1 ? kRawReadColumnHeaderV1 : kRawReadColumnHeader;

    int high = 0;
    for (int bin = kHistogramBins - 1; bin >= 1 && high == 0; --bin)
        if (histogram[bin] != 0)
            high = bin;
    int low = high;
    for (int bin = 0; bin < high; ++bin)
        if (histogram[bin] != 0) {
            low = bin;
            break;
        }
    equalizationLow_ = double(kHistogramBinWidth) * low;
    equalizationHigh_ = double(kHistogramBinWidth) * high + (kHistogramBinWidth - 1);
    if (observer != nullptr)
        observer->EqualizationDone(equalizationLow_ / kReflectanceToHistogram,
                                   equalizationHigh_ / kReflectanceToHistogram,
                                   equalizationLow_ * scale_ / kReflectanceToHistogram,
                                   equalizationHigh_ * scale_ / kReflectanceToHistogram);
    return 0;
}

int QLSRawFileReader::readEqualizationBatch(int first, int count)
{
    const bool version1 = fileHeader_.version < kRawVersionWithDescriptorMagic;
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    for (int slot = 0; slot < count; ++slot) {
        ColumnJob& job = batches_[0].jobs[size_t(slot)];
        const int headerError = version1 ? kRawReadEqualizationHeaderV1 : kRawReadEqualizationHeader;
        const int result = nextColumnHeader(first + slot, headerError, kRawReadEqualizationPoints, job.why);
        job.status = result > 0 ? ColumnJob::passedOver : ColumnJob::failedBeforeHeader;
        job.error = result;
        if (result < 0)
            return slot + 1;
        if (result > 0)
            continue;
        job.header = columnHeader_;
        // Version 1 files keep no lowest vertical start, so all their columns are pass 0.
        const uint32_t start = columnHeader_.verticalStart;
        if (!version1 && start != 0 && start < lowestVerticalStart_)
            lowestVerticalStart_ = start;
        job.why = qlsCore::readRange(*stream_, &batches_[0].points[size_t(slot) * size_t(pointsPerColumn)],
                                     int64_t(pointsPerColumn) * kRawPointSize, {"column", slot + first});
        if (job.why) {
            job.error = kRawReadEqualizationPoints;
            return slot + 1;
        }
        job.status = ColumnJob::read;
    }
    return count;
}

void QLSRawFileReader::examineBatch(int first, int count, uint32_t* histogram)
{
    // Each part counts into its own histogram; whole numbers add up the same in any order.
    constexpr int kParts = 4;
    std::vector<uint32_t> partHistograms(size_t(kParts) * kHistogramBins);
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    workers_.parallelFor(kParts, [&](int part) {
        for (int slot = count * part / kParts; slot < count * (part + 1) / kParts; ++slot) {
            batchCounts_[size_t(slot)] = {};
            if (batches_[0].jobs[size_t(slot)].status != ColumnJob::read)
                continue;
            __QLSRawFilePoint* points = &batches_[0].points[size_t(slot) * size_t(pointsPerColumn)];
            rawDecodePoints(reinterpret_cast<const uint8_t*>(points), pointsPerColumn, points);
            if (!previewSkipsColumn(first + slot))
                examineColumn(points, batchCounts_[size_t(slot)], &partHistograms[size_t(part) * kHistogramBins]);
        }
    });
    for (int part = 0; part < kParts; ++part)
        for (int bin = 0; bin < kHistogramBins; ++bin)
            histogram[bin] += partHistograms[size_t(part) * kHistogramBins + size_t(bin)];
}

int QLSRawFileReader::finishEqualizationBatch(int first, int count)
{
    const int32_t columnCount = descriptor_.columnCount;
    for (int slot = 0; slot < count; ++slot) {
        const int column = first + slot;
        const ColumnJob& job = batches_[0].jobs[size_t(slot)];
        theProgress.Progress(int(int64_t(column) * kEqualizationProgressShare / columnCount));
        changePhase(rpColumn);
        if (job.status == ColumnJob::failedBeforeHeader)
            return failed(job);
        if (job.status == ColumnJob::passedOver)
            continue;
        if (temperatureLog != nullptr)
            writeTemperatureLine(column, job.header, batchCounts_[size_t(slot)]);
        if (!progress(rpEqualization, column + 1))
            return kRawReadCancelled;
    }
    return 0;
}

void QLSRawFileReader::examineColumn(const __QLSRawFilePoint* points, EchoCounts& counts, uint32_t* histogram)
{
    const int step = preview_ != nullptr ? kPreviewRowStep : 1;
    for (int j = 0; j < descriptor_.pointsPerColumn; j += step) {
        const uint32_t flags = CalcPointFlags(points[j]);
        if (flags != 0) {
            counts.noEcho += (flags & psNoEcho) != 0;
            counts.lowEcho += (flags & psLowEcho) != 0;
            counts.wrongPulse += (flags & psWrongPulse) != 0;
            counts.distShort += (flags & psDistShort) != 0;
            counts.distLong += (flags & psDistLong) != 0;
            continue;
        }
        const double reflectance = convertPulseWidthToReflectance(points[j]);
        const double scaled = reflectance * kReflectanceToHistogram;
        if (reflectance > 0 && scaled < kHistogramCeiling)
            ++histogram[int(scaled) / kHistogramBinWidth];
    }
}

void QLSRawFileReader::writeTemperatureLine(int column, const __QLSRawFileColumnHeader& header,
                                            const EchoCounts& counts)
{
    // The temperature goes through to_chars so that the log never takes the locale's decimal comma.
    char temperature[32];
    *std::to_chars(temperature, temperature + sizeof temperature - 1, header.edmTemperature / 10.0,
                   std::chars_format::fixed, 1)
         .ptr = '\0';
    char line[256];
    std::snprintf(line, sizeof line,
                  "Column #%05d    EDM Temp: %s  TotPt: %5d  NoEcho: %5d  LowEcho: %5d  WrongPulse: %5d  "
                  "DistShort: %5d  DistLong: %5d",
                  column, temperature, descriptor_.pointsPerColumn, counts.noEcho, counts.lowEcho,
                  counts.wrongPulse, counts.distShort, counts.distLong);
    temperatureLog->WriteLn(line);
}

void QLSRawFileReader::chooseGamma()
{
    double exponent = gammaExponent;
    if (exponent < 0) {
        exponent = instrument_.gamma < 0 ? kDefaultGamma : instrument_.gamma;
        exponent = exponent > 0 ? 1 / exponent : 0;
    }
    // An exponent never set by the owner (NaN) means no gamma rather than NaN intensities.
    applyGamma_ = (flags_ & rfGamma) && exponent > 0;
    gamma_ = exponent;
}

void QLSRawFileReader::settleGeometry()
{
    capturedHorizontalAngle_ = 0;
    correctionStep_ = kRawCorrectionTableSize / descriptor_.pointsPerColumn;
    const double correction =
        verticalAngleCorrection * kPi / 180 - instrument_.verticalZeroOffset * kPi / 180000;
    qlsSinCos(correction, correctionSin_, correctionCos_);
}

void QLSRawFileReader::drawPreviewPixel(int column, int row, double intensity)
{
    if (uint32_t(column) >= preview_->width || uint32_t(row) >= preview_->height)
        return;
    uint8_t grey = 0;
    if (intensity >= 1)
        grey = 255;
    else if (intensity > 0)
        grey = uint8_t(intensity * 255);
    preview_->pixels[size_t(row) * preview_->width + size_t(column)] = grey;
}

void QLSRawFileReader::convertMeasure(int row, const ColumnFrame& frame, const VerticalAngleRow& angle,
                                      const __QLSRawFilePoint& point, __QLSConvertedPoint& converted) const
{
    if (fileHeader_.version < kRawVersionWithFreeSpan) {
        const int64_t micrometres = int64_t(point.distance) * 100 - instrument_.distanceOffset -
                                    instrument_.distanceCorrection[correctionStep_ * row];
        const double distance = micrometres / 1e6;
        converted.x = distance * angle.cosine * frame.sinTheta + frame.offsetX;
        converted.y = distance * angle.cosine * frame.cosTheta + frame.offsetY;
        converted.z = distance * angle.sine + frame.offsetZ;
    } else {
        const double range = double(point.distance) * 100;  // micrometres
        // The beam's way through the head adds a length that depends on half the vertical angle.
        const double along = range * angle.sine + instrument_.secondOffsetY;
        const double across = range * angle.cosine + angle.headPath;
        const double e = along * correctionCos_ - across * correctionSin_ + instrument_.offsetY;
        const double b = double(instrument_.offsetX) + instrument_.secondOffsetX;
        converted.x = (b * frame.cosTheta + e * frame.sinTheta) / 1e6;
        converted.y = (e * frame.cosTheta - b * frame.sinTheta) / 1e6;
        converted.z = (instrument_.offsetZ + along * correctionSin_ + across * correctionCos_) / 1e6;
    }
    converted.intensity = intensityOf(point);
}

double QLSRawFileReader::intensityOf(const __QLSRawFilePoint& point) const
{
    if (flags_ & rfPulseWidthIntensity)
        return point.pulseWidth;
    const double reflectance = convertPulseWidthToReflectance(point);
    double intensity;
    if (flags_ & rfEqualize) {
        const double scaled = reflectance * kReflectanceToHistogram;
        if (scaled < equalizationLow_)
            intensity = 0;
        else if (scaled > equalizationHigh_)
            intensity = 1;
        else
            intensity = (scaled - equalizationLow_) / (equalizationHigh_ - equalizationLow_);
    } else {
        intensity = reflectance > 0 ? std::min(reflectance, 1.0) : 0;
    }
    if (applyGamma_)
        intensity = std::pow(intensity, gamma_);
    return intensity * scale_;
}

int QLSRawFileReader::nextColumnHeader(int column, int headerError, int pointsError,
                                       std::optional<qlsCore::RangeFailure>& why)
{
    const uint32_t version = fileHeader_.version;
    uint8_t bytes[kRawColumnHeaderSize];
    why = qlsCore::readRange(*stream_, bytes, rawColumnHeaderFileSize(version), {"the header of column", column});
    if (why)
        return headerError;
    rawDecodeColumnHeader(version, bytes, columnHeader_);
    if (columnHeader_.magic != kRawColumnMagic) {
        // Its points are passed over too: reading on from among them would misalign every later column.
        if (stream_->SeekForward(int64_t(descriptor_.pointsPerColumn) * kRawPointSize) < 0)
            return pointsError;
        return 1;
    }
    columnHeader_.verticalStart =
        rawCorrectVerticalStart(version, columnHeader_.verticalStart, instrument_.verticalZeroOffset);
    if (version < kRawVersionWithFreeSpan && columnHeader_.verticalSpan != kRawFullVerticalSpan)
        return kRawReadVerticalSpan;
    return 0;
}

int QLSRawFileReader::failed(const std::optional<qlsCore::RangeFailure>& why, int code)
{
    failure_ = why;
    return code;
}

int QLSRawFileReader::fileColumn(int index) const
{
    return flags_ & rfReverseColumns ? descriptor_.columnCount - 1 - index : index;
}

void QLSRawFileReader::changePhase(__QLSReadingPhase to)
{
    if (to == phase_)
        return;
    OnPhaseChanging(phase_, to);
    phase_ = to;
}

bool QLSRawFileReader::progress(__QLSReadingPhase phase, int current)
{
    return observer == nullptr || observer->Progress(phase, current, descriptor_.columnCount);
}

bool QLSRawFileReader::previewSkipsColumn(int column) const
{
    return preview_ != nullptr && column % previewStep_ != 0;
}

void rawApplyConverterSettings(QLSRawFileReader& reader, uint32_t flags, double gamma,
                               QLSRawFileReaderObserver* observer, double verticalAngleCorrection,
                               const QrlPWFnCoeffsOverrideInfo* pulseWidthOverride)
{
    reader.SetFlags(flags);
    reader.observer = observer;
    if (gamma > 0)
        reader.gammaExponent = 1 / gamma;
    reader.verticalAngleCorrection = verticalAngleCorrection;
    if (pulseWidthOverride != nullptr)
        reader.pulseWidthOverride = *pulseWidthOverride;
}
