// Previews built from a stream, apart from the views that show them: a raw scan's grey
// picture, a camera picture (developed at a quarter size, or a stored JPEG as it is) and a
// calibration file's text. A null image means there is nothing to show.
#pragma once

#include "app/driver/progress_state.h"
#include "app/driver/raw_progress_observer.h"
#include "core/qls_stream.h"
#include "raw/raw_file_reader.h"

#include <QImage>
#include <QString>

// Lets pending events through while a raw scan preview is read, so the stop button works;
// the stop request cancels the read.
class QLSQ4RPreviewObserver_ : public QLSRawProgressOnlyObserver {
public:
    static constexpr int kEventsEveryColumns = 8192;

    explicit QLSQ4RPreviewObserver_(ProgressState& progress) : progress_(progress) {}

    bool Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total) override;

private:
    ProgressState& progress_;
    int counter_ = 0;
};

// Reader flags and gamma of the raw scan preview: equalized, gamma 1 / 2.2, columns reversed.
constexpr uint32_t kRawPreviewFlags = 0x188;
constexpr double kRawPreviewGamma = 1.0 / 2.2;

QImage rawScanPreview(QLSStream* stream, QLSRawFileReaderObserver* observer);

// Camera pictures larger than this are not previewed.
constexpr int64_t kMaxPreviewPictureBytes = int64_t(512) << 20;

QImage cameraImagePreview(QLSStream* stream);

// The whole stream as text in the local encoding.
QString calibrationText(QLSStream* stream);
