// The monotonic millisecond tick, the processor yield/sleep, and the small timing classes built
// on them: an attempt counter, a count-down timer and a lap/stop chronometer.
#pragma once

#include "core/root.h"

#include <cstdint>

// Milliseconds of the monotonic clock; never goes back and is never 0 on a running system.
int64_t qlsGetTickCountMS();
// Sleeps max(ms, 0) milliseconds; 0 only yields the processor.
void qlsSleepMS(int ms);

class QLSFailCounter : public QLSRootClass {
public:
    QLSFailCounter() = default;
    explicit QLSFailCounter(int attempts) : attempts_(attempts) {}
    const char* _classname() override;

    // Uses one attempt and yields; true once no attempts remain.
    bool Check();

private:
    int32_t attempts_ = 0;
};

class QLSCountDownTimer : public QLSRootClass {
public:
    QLSCountDownTimer();
    explicit QLSCountDownTimer(long ms);
    const char* _classname() override;

    // A negative ms keeps the current duration.
    void Reset(long ms);
    bool Check();
    int Remaining(int minimum);

private:
    int32_t durationMS_ = 0;
    int64_t startMS_ = 0;
    int64_t deadlineMS_ = 0;
};

// Times are nanoseconds of the millisecond tick (0 = not set), so one millisecond is the
// resolution. A stopped chronometer must be reset before it starts again.
class QLSChronometer : public QLSRootClass {
public:
    const char* _classname() override;

    void Reset();
    bool Start();
    int64_t LapNS();
    int64_t StopNS();

private:
    int64_t startNS_ = 0;
    int64_t lapNS_ = 0;
    int64_t stopNS_ = 0;
};
