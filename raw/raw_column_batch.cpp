// The raw scan reader's main pass: columns are read in batches on the caller's thread, their
// measures converted on the operation's threads while the batch before is delivered, and the
// callbacks of each column run in order on the caller's thread, as if every column had been read
// and converted in turn.
#include "raw/raw_file_reader.h"

#include "core/qls_progress.h"
#include "geometry/rotations.h"
#include "geometry/scalars.h"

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
    batchCounts_.resize(size_t(perBatch));
    for (ColumnBatch& batch : batches_) {
        batch.jobs.resize(size_t(perBatch));
        batch.points.resize(batchMeasures);
        batch.converted.resize(batchMeasures);
        batch.pointFlags.resize(batchMeasures);
        batch.measureFlags.resize(batchMeasures);
    }
}

int QLSRawFileReader::readMainPass(int progressBase)
{
    const int32_t columnCount = descriptor_.columnCount;
    const int perBatch = int(batches_[0].jobs.size());
    int count = readBatch(batches_[0], 0, int(std::min<int64_t>(perBatch, columnCount)));
    convertBatch(batches_[0], 0, count);
    for (int64_t first = 0, turn = 0; first < columnCount; first += perBatch, ++turn) {
        const ColumnBatch& current = batches_[turn % 2];
        ColumnBatch& next = batches_[(turn + 1) % 2];
        // The next batch is read now and converted while this one is delivered; after a failed
        // column this one's delivery ends the read, so nothing more is read.
        const int64_t nextFirst = first + perBatch;
        const bool failed = count > 0 && current.jobs[size_t(count - 1)].failed();
        int nextCount = 0;
        platform::Workers::Loan converter;
        if (nextFirst < columnCount && !failed) {
            nextCount = readBatch(next, int(nextFirst), int(std::min<int64_t>(perBatch, columnCount - nextFirst)));
            converter = convertAlongside(next, int(nextFirst), nextCount);
        }
        const int result = deliverBatch(current, int(first), count, progressBase);
        converter.join();
        if (result != 0)
            return result;
        count = nextCount;
    }
    if (flags_ & rfReverseColumns)
        stream_->SetPosition(firstColumn_ + int64_t(columnCount) * recordSize_);
    DoReadEnd();
    return stopCode_;
}

platform::Workers::Loan QLSRawFileReader::convertAlongside(ColumnBatch& batch, int first, int count)
{
    platform::Workers::Loan loan = workers_.lend([this, &batch, first, count] { convertBatch(batch, first, count); });
    if (!loan)
        convertBatch(batch, first, count);
    return loan;
}

int QLSRawFileReader::readBatch(ColumnBatch& batch, int first, int count)
{
    // Reading ends at a failed column: its failure is reported when the columns before it are delivered.
    for (int slot = 0; slot < count; ++slot) {
        readJob(batch, first + slot, slot);
        if (batch.jobs[size_t(slot)].failed())
            return slot + 1;
    }
    return count;
}

void QLSRawFileReader::readJob(ColumnBatch& batch, int index, int slot)
{
    ColumnJob& job = batch.jobs[size_t(slot)];
    const uint32_t version = fileHeader_.version;
    const int headerError = version < kRawVersionWithDescriptorMagic ? kRawReadColumnHeaderV1 : kRawReadColumnHeader;
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    job.status = ColumnJob::failedBeforeHeader;
    job.error = headerError;
    job.angles.reset();
    job.why.reset();
    if ((flags_ & rfReverseColumns) &&
        stream_->SetPosition(firstColumn_ + int64_t(descriptor_.columnCount - 1 - index) * recordSize_) < 0)
        return;
    const int result = nextColumnHeader(fileColumn(index), headerError, kRawReadColumnPoints, job.why);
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
    job.why = qlsCore::readRange(*stream_, &batch.points[size_t(slot) * size_t(pointsPerColumn)],
                                 int64_t(pointsPerColumn) * kRawPointSize, {"column", fileColumn(index)});
    if (job.why) {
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

void QLSRawFileReader::convertBatch(ColumnBatch& batch, int first, int count)
{
    workers_.parallelFor(count, [this, &batch, first](int slot) { convertJob(batch, first + slot, slot); });
}

void QLSRawFileReader::convertJob(ColumnBatch& batch, int index, int slot)
{
    const ColumnJob& job = batch.jobs[size_t(slot)];
    if (job.status != ColumnJob::read)
        return;
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    const size_t base = size_t(slot) * size_t(pointsPerColumn);
    __QLSRawFilePoint* points = &batch.points[base];
    rawDecodePoints(reinterpret_cast<const uint8_t*>(points), pointsPerColumn, points);
    if (previewSkipsColumn(index))
        return;

    __QLSConvertedPoint* converted = &batch.converted[base];
    uint32_t* pointFlags = &batch.pointFlags[base];
    uint32_t* measureFlags = &batch.measureFlags[base];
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

int QLSRawFileReader::deliverBatch(const ColumnBatch& batch, int first, int count, int progressBase)
{
    const int32_t columnCount = descriptor_.columnCount;
    for (int slot = 0; slot < count; ++slot) {
        const int index = first + slot;
        const ColumnJob& job = batch.jobs[size_t(slot)];
        theProgress.Progress(int(int64_t(index) * kColumnProgressShare / columnCount) + progressBase);
        changePhase(rpColumn);
        if (!progress(rpColumn, index))
            return kRawReadCancelled;
        if (job.status == ColumnJob::failedBeforeHeader)
            return failed(job);
        if (job.status != ColumnJob::passedOver) {
            columnHeader_ = job.header;
            passIndex_ = job.passIndex;
            DoColumnHeaderRead();
            if (job.status == ColumnJob::failedAfterHeader)
                return failed(job);
            if (flags_ & rfClearTilt)
                columnHeader_.tiltX = columnHeader_.tiltY = columnHeader_.tiltZ = kRawTiltNone;
            columnPoints_ = &batch.points[size_t(slot) * size_t(descriptor_.pointsPerColumn)];
            DoColumnRead();
            if (!previewSkipsColumn(index))
                deliverConverted(batch, index, slot);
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

void QLSRawFileReader::deliverConverted(const ColumnBatch& batch, int index, int slot)
{
    const int pointsPerColumn = descriptor_.pointsPerColumn;
    const size_t base = size_t(slot) * size_t(pointsPerColumn);
    const __QLSRawFilePoint* points = &batch.points[base];
    const __QLSConvertedPoint* converted = &batch.converted[base];
    columnConverted_ = converted;
    changePhase(rpConverting);
    const int step = preview_ != nullptr ? kPreviewRowStep : 1;
    for (int j = 0; j < pointsPerColumn; j += step) {
        DoPointRead(batch.pointFlags[base + size_t(j)], points[j]);
        DoMeasure(batch.measureFlags[base + size_t(j)], points[j], converted[j]);
        if (preview_ != nullptr)
            drawPreviewPixel(index / previewStep_, j / kPreviewRowStep, converted[j].intensity);
    }
    columnPointFlags_ = preview_ == nullptr ? &batch.pointFlags[base] : nullptr;
    DoColumnRead2();
    columnPointFlags_ = nullptr;
    changePhase(rpColumnDone);
}
