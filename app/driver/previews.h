// Previews built from a stream as plain pixels and text, for any display: a raw scan's grey
// panorama, a camera picture (developed at a reduced size, or a stored JPEG as it is) and a
// calibration file's text. An empty picture means there is nothing to show.
#pragma once

#include "app/driver/progress_state.h"
#include "app/driver/raw_progress_observer.h"
#include "camera/image_process_options.h"
#include "platform/picture_files.h"
#include "platform/workers.h"

#include <cstdint>
#include <functional>
#include <string>

class QLSStream;

using PreviewPicture = platform::RgbImage;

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
constexpr uint32_t kRawPreviewFlags =
    QLSRawFileReader::rfEqualize | QLSRawFileReader::rfGamma | QLSRawFileReader::rfReverseColumns;
constexpr double kRawPreviewGamma = 1.0 / 2.2;

// The grey panorama the scanner stored for previews, every channel equal.
PreviewPicture rawScanPreview(platform::Workers& workers, QLSStream* stream, QLSRawFileReaderObserver* observer);

// Camera pictures larger than this are not previewed.
constexpr int64_t kMaxPreviewPictureBytes = int64_t(512) << 20;

// A stored JPEG at its size, a raw camera image developed with the given binning (a quarter
// of its width and height by default) on the threads of workers.
PreviewPicture cameraImagePreview(platform::Workers& workers, QLSStream* stream, uint32_t binning = ipBinning4);

// The whole stream's bytes, unchanged.
std::string calibrationText(QLSStream* stream);

// Runs use on the file opened for reading; false when it cannot be opened.
bool withFileStream(const std::string& path, const std::function<void(QLSStream*)>& use);
// Runs use on entry entryIndex of the archive; false when the archive cannot be read or holds
// no such entry.
bool withArchiveEntry(const std::string& archivePath, int entryIndex, const std::function<void(QLSStream*)>& use);
