// Progress of a raw scan conversion on the progress panel: the bar moves about a hundred times
// per scan, pending events run every 256 reports, and a stop request cancels the read.
#pragma once

#include "app/driver/progress_state.h"
#include "raw/raw_file_reader.h"

class QLSRawFileReaderObserver_ : public virtual QLSRawFileReaderObserver {
public:
    explicit QLSRawFileReaderObserver_(ProgressState& progress) : progress_(progress) {}

    void FileInfo(const __QLSRawFileInfo&) override {}
    bool Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total) override;
    void UsingPulseWidthParameters(int, const double*) override {}
    void EqualizationDone(double, double, double, double) override {}

private:
    ProgressState& progress_;
    int counter_ = 0;
    int step_ = 1;
};

class QLSRawToQrlObserver_ : public QLSRawFileReaderObserver_, public QLSRawToQrlObserver {
public:
    using QLSRawFileReaderObserver_::QLSRawFileReaderObserver_;

    void ColumnMissScan(int, int) override {}
};
