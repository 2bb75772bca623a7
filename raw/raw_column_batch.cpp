// The raw scan reader's main pass: columns are read in batches on the caller's thread, their
// measures converted on the operation's threads, and the callbacks of each column run in order
// on the caller's thread afterwards, exactly as if every column had been read and converted in turn.
#include "raw/raw_file_reader.h"

#include "core/qls_progress.h"
#include "geometry/rotations.h"
#include "geometry/scalars.h"
#include "platform/thread_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Scan mode 5 stores its passes at vertical starts closer together than they were taken.
constexpr int32_t kScanModeSplitPasses = 5;
// Columns of these scan modes taken at these vertical starts carry the horizontal angle that
// the following columns are converted with.
constexpr int32_t kScanModeReferenceColumns = 6;
constexpr uint32_t kReferenceVerticalStart = 45000;
constexpr uint32_t kReferenceVerticalStartSplitPasses = 45046;

// The pass of a column from its vertical start above the lowest one, millidegrees.
int passOfOffset(int64_t offset)
{
    switch (offset) {
    case 23:
    case 45:
        return 1;
    case 46:
    case 90:
        return 2;
    case 69:
    case 135:
        return 3;
    default:
        return 0;
    }
}

// The vertical start offset a scan mode 5 pass was really taken at.
int64_t splitPassOffset(int64_t offset)
{
    switch (offset) {
    case 69:
        return 135;
    case 46:
        return 90;
    case 23:
        return 46;
    default:
        return offset;
    }
}

} // namespace

void QLSRawFileReader::prepareBatches()
{
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    const int perBatch = std::max(1, std::min(kBatchMeasures / pointsPerColumn, descriptor_.columnCount));
    const size_t batchMeasures = size_t(perBatch) * size_t(pointsPerColumn);
    jobs_.resize(size_t(perBatch));
    batchCounts_.resize(size_t(perBatch));
    batchPoints_.resize(batchMeasures);
    batchConverted_.resize(batchMeasures);
    batchPointFlags_.resize(batchMeasures);
    batchMeasureFlags_.resize(batchMeasures);
}

int QLSRawFileReader::readMainPass(int progressBase)
{
    const int32_t columnCount = descriptor_.columnCount;
    const int perBatch = int(jobs_.size());
    for (int64_t first = 0; first < columnCount; first += perBatch) {
        const int count = readBatch(int(first), int(std::min<int64_t>(perBatch, columnCount - first)));
        convertBatch(int(first), count);
        if (const int result = deliverBatch(int(first), count, progressBase); result != 0)
            return result;
    }
    if (flags_ & rfReverseColumns)
        stream_->SetPosition(firstColumn_ + int64_t(columnCount) * recordSize_);
    DoReadEnd();
    return stopCode_;
}

int QLSRawFileReader::readBatch(int first, int count)
{
    // Reading ends at a failed column: its failure is reported when the columns before it are delivered.
    for (int slot = 0; slot < count; ++slot) {
        readJob(first + slot, slot);
        const ColumnJob::Status status = jobs_[size_t(slot)].status;
        if (status == ColumnJob::failedBeforeHeader || status == ColumnJob::failedAfterHeader)
            return slot + 1;
    }
    return count;
}

void QLSRawFileReader::readJob(int index, int slot)
{
    ColumnJob& job = jobs_[size_t(slot)];
    const uint32_t version = fileHeader_.version;
    const int headerError = version < kRawVersionWithDescriptorMagic ? kRawReadColumnHeaderV1 : kRawReadColumnHeader;
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    job.status = ColumnJob::failedBeforeHeader;
    job.error = headerError;
    job.angles.reset();
    if ((flags_ & rfReverseColumns) &&
        stream_->SetPosition(firstColumn_ + int64_t(descriptor_.columnCount - 1 - index) * recordSize_) < 0)
        return;
    const int result = nextColumnHeader(headerError, kRawReadColumnPoints);
    if (result != 0) {
        job.status = result > 0 ? ColumnJob::passedOver : ColumnJob::failedBeforeHeader;
        job.error = result;
        return;
    }
    job.header = columnHeader_;
    const int64_t offset = int64_t(columnHeader_.verticalStart) - lowestVerticalStart_;
    const int pass = passOfOffset(offset);
    job.passIndex = pass % int(advInfo_.passes);
    // Decoded where they are converted: the bytes stay in place until then.
    if (!readExactly(&batchPoints_[size_t(slot) * size_t(pointsPerColumn)], int64_t(pointsPerColumn) * kRawPointSize)) {
        job.status = ColumnJob::failedAfterHeader;
        job.error = kRawReadColumnPoints;
        return;
    }
    job.status = ColumnJob::read;
    const double startAngle = descriptor_.scanMode == kScanModeSplitPasses
                                  ? double(splitPassOffset(offset) + lowestVerticalStart_)
                                  : double(columnHeader_.verticalStart) + instrument_.passVerticalStartOffset[pass];
    job.startAngle = startAngle * kPi / 180000;
    job.step = columnHeader_.verticalSpan * kPi / 180000 / pointsPerColumn;

    const uint32_t start = columnHeader_.verticalStart;
    const bool referenceColumn =
        (descriptor_.scanMode == kScanModeReferenceColumns && start == kReferenceVerticalStart) ||
        (descriptor_.scanMode == kScanModeSplitPasses &&
         (start == kReferenceVerticalStart || start == kReferenceVerticalStartSplitPasses));
    if (preview_ == nullptr && referenceColumn)
        capturedHorizontalAngle_ = columnHeader_.horizontalAngle;
    job.turningAngle = capturedHorizontalAngle_ != 0 ? capturedHorizontalAngle_ : columnHeader_.horizontalAngle;
    if (!previewSkipsColumn(index))
        job.angles = verticalAngles_.rowsFor(job.startAngle, job.step, pointsPerColumn,
                                             version >= kRawVersionWithFreeSpan);
}

void QLSRawFileReader::convertBatch(int first, int count)
{
    platform::parallelFor(count, [this, first](int slot) { convertJob(first + slot, slot); });
}

void QLSRawFileReader::convertJob(int index, int slot)
{
    const ColumnJob& job = jobs_[size_t(slot)];
    if (job.status != ColumnJob::read)
        return;
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    const size_t base = size_t(slot) * size_t(pointsPerColumn);
    __QLSRawFilePoint* points = &batchPoints_[base];
    rawDecodePoints(reinterpret_cast<const uint8_t*>(points), pointsPerColumn, points);
    if (previewSkipsColumn(index))
        return;

    __QLSConvertedPoint* converted = &batchConverted_[base];
    uint32_t* pointFlags = &batchPointFlags_[base];
    uint32_t* measureFlags = &batchMeasureFlags_[base];
    const int step = preview_ != nullptr ? kPreviewRowStep : 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const __QLSConvertedPoint invalid = {nan, nan, nan, nan};
    // A preview converts every fourth measure; the others must not keep a former column's values.
    if (step > 1)
        std::fill(converted, converted + pointsPerColumn, invalid);
    const ColumnFrame frame = frameOf(job);
    const VerticalAngleRow* angles = job.angles->data();
    for (int j = 0; j < pointsPerColumn; j += step) {
        const __QLSRawFilePoint& point = points[j];
        uint32_t flags = CalcPointFlags(point);
        pointFlags[j] = flags;
        converted[j] = invalid;
        if (flags == 0) {
            convertMeasure(j, frame, angles[j], point, converted[j]);
            // The version 14 head path divides by the sine of half the vertical angle, so a measure
            // at an angle of zero has no coordinates; every consumer then sees an invalid point.
            if (!std::isfinite(converted[j].x) || !std::isfinite(converted[j].y) || !std::isfinite(converted[j].z)) {
                converted[j] = invalid;
                flags = psNoCoordinates;
            }
        }
        measureFlags[j] = flags;
    }
}

QLSRawFileReader::ColumnFrame QLSRawFileReader::frameOf(const ColumnJob& job) const
{
    ColumnFrame frame{};
    const uint32_t version = fileHeader_.version;
    if (version >= kRawVersionWithFreeSpan) {
        qlsSinCos(job.turningAngle * kPi / 180000000, frame.sinTheta, frame.cosTheta);
        return frame;
    }
    const uint32_t angle = job.header.horizontalAngle;
    // Encoder counts before version 9 run the other way round.
    const double theta = version < kRawVersionWithMicrodegrees ? angle * kPi * 2 / -double(kRawEncoderCountsPerTurn)
                                                               : angle * kPi / 180000000;
    qlsSinCos(theta, frame.sinTheta, frame.cosTheta);
    // The optical centre turns with the head, whose angle is counted from the y axis: hence the
    // cosine in the place of the sine.
    qlsRotate2D(frame.offsetX, frame.offsetY, instrument_.offsetX / 1e6, instrument_.offsetY / 1e6, frame.cosTheta,
                frame.sinTheta);
    frame.offsetZ = instrument_.offsetZ / 1e6;
    return frame;
}

int QLSRawFileReader::deliverBatch(int first, int count, int progressBase)
{
    const int32_t columnCount = descriptor_.columnCount;
    for (int slot = 0; slot < count; ++slot) {
        const int index = first + slot;
        const ColumnJob& job = jobs_[size_t(slot)];
        theProgress.Progress(int(int64_t(index) * kColumnProgressShare / columnCount) + progressBase);
        changePhase(rpColumn);
        if (!progress(rpColumn, index))
            return kRawReadCancelled;
        if (job.status == ColumnJob::failedBeforeHeader)
            return job.error;
        if (job.status != ColumnJob::passedOver) {
            columnHeader_ = job.header;
            passIndex_ = job.passIndex;
            DoColumnHeaderRead();
            if (job.status == ColumnJob::failedAfterHeader)
                return job.error;
            if (flags_ & rfClearTilt)
                columnHeader_.tiltX = columnHeader_.tiltY = columnHeader_.tiltZ = kRawTiltNone;
            columnPoints_ = &batchPoints_[size_t(slot) * size_t(descriptor_.pointsPerColumn)];
            DoColumnRead();
            if (!previewSkipsColumn(index))
                deliverConverted(index, slot);
        }
        if (stopCode_ != 0)
            return stopCode_;
        if (job.status == ColumnJob::passedOver)
            continue;
        if (!progress(phase_, index + 1))
            return kRawReadCancelled;
    }
    return 0;
}

void QLSRawFileReader::deliverConverted(int index, int slot)
{
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    const size_t base = size_t(slot) * size_t(pointsPerColumn);
    const __QLSRawFilePoint* points = &batchPoints_[base];
    const __QLSConvertedPoint* converted = &batchConverted_[base];
    columnConverted_ = converted;
    changePhase(rpConverting);
    const int step = preview_ != nullptr ? kPreviewRowStep : 1;
    for (int j = 0; j < pointsPerColumn; j += step) {
        DoPointRead(batchPointFlags_[base + size_t(j)], points[j]);
        DoMeasure(batchMeasureFlags_[base + size_t(j)], points[j], converted[j]);
        if (preview_ != nullptr)
            drawPreviewPixel(index / previewStep_, j / kPreviewRowStep, converted[j].intensity);
    }
    DoColumnRead2();
    changePhase(rpColumnDone);
}
