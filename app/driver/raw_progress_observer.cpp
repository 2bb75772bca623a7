// The raw scan observers' progress reports.
#include "app/driver/raw_progress_observer.h"

bool QLSRawFileReaderObserver_::Progress(QLSRawFileReader::__QLSReadingPhase phase, int current, int total)
{
    if (phase == QLSRawFileReader::rpHeader) {
        counter_ = 0;
        // A scan without columns would give a step of 0; every report then moves the bar.
        step_ = total > 0 ? (total + 99) / 100 : 1;
        return true;
    }
    if (phase != QLSRawFileReader::rpColumn)
        return true;
    bool keepGoing = true;
    if (counter_ % step_ == 0) {
        const int position = total > 0 ? static_cast<int>(static_cast<int64_t>(current) * 100 / total) : 0;
        keepGoing = progress_.progressStep(position);
    }
    if (counter_ % 256 == 0)
        progress_.processPendingEvents();
    ++counter_;
    return keepGoing;
}
