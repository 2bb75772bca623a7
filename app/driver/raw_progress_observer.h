// Progress of a raw scan conversion on the progress panel: the bar moves about a hundred times
// per scan, pending events run every 256 reports, and a stop request cancels the read.
#pragma once

#include "app/driver/progress_state.h"
#include "raw/raw_file_reader.h"

#include <string>

// An observer that follows only the read's progress; the other reports are not wanted.
class QLSRawProgressOnlyObserver : public virtual QLSRawFileReaderObserver {
public:
    void FileInfo(const __QLSRawFileInfo&) override {}
    void UsingPulseWidthParameters(int, const double*) override {}
    void EqualizationDone(double, double, double, double) override {}
};

class QLSRawFileReaderObserver_ : public QLSRawProgressOnlyObserver {
public:
    explicit QLSRawFileReaderObserver_(ProgressState& progress) : progress_(progress) {}

    bool Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total) override;
    void ReadFailed(const qlsCore::RangeFailure& why) override { readFailure_ = why.text(); }
    // Why the read failed, in words, when a range of the scan could not be read; empty otherwise.
    const std::string& readFailure() const { return readFailure_; }

private:
    ProgressState& progress_;
    std::string readFailure_;
    int counter_ = 0;
    int step_ = 1;
};

class QLSRawToQrlObserver_ : public QLSRawFileReaderObserver_, public QLSRawToQrlObserver {
public:
    using QLSRawFileReaderObserver_::QLSRawFileReaderObserver_;

    void ColumnMissScan(int, int) override {}
};
