// Monotonic tick and the attempt counter, count-down timer and chronometer.
#include "core/timers.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

constexpr int64_t kNSPerMS = 1000000;

int64_t nowNS() { return qlsGetTickCountMS() * kNSPerMS; }

int32_t clampToInt32(long value)
{
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

int64_t qlsGetTickCountMS()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void qlsSleepMS(int ms)
{
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char* QLSFailCounter::_classname() { return "QLSFailCounter"; }

bool QLSFailCounter::Check()
{
    if (attempts_ > INT32_MIN)
        --attempts_;
    qlsSleepMS(0);
    return attempts_ <= 0;
}

QLSCountDownTimer::QLSCountDownTimer() : deadlineMS_(qlsGetTickCountMS()) {}

QLSCountDownTimer::QLSCountDownTimer(long ms)
    : durationMS_(clampToInt32(std::max(ms, 0L))), startMS_(qlsGetTickCountMS()),
      deadlineMS_(startMS_ + durationMS_)
{
}

const char* QLSCountDownTimer::_classname() { return "QLSCountDownTimer"; }

void QLSCountDownTimer::Reset(long ms)
{
    if (ms >= 0)
        durationMS_ = clampToInt32(ms);
    startMS_ = qlsGetTickCountMS();
    deadlineMS_ = startMS_ + durationMS_;
}

bool QLSCountDownTimer::Check()
{
    if (durationMS_ == 0)
        return true;
    qlsSleepMS(0);
    return qlsGetTickCountMS() >= deadlineMS_;
}

int QLSCountDownTimer::Remaining(int minimum)
{
    const int64_t left = deadlineMS_ - qlsGetTickCountMS();
    return static_cast<int>(std::clamp<int64_t>(left, minimum, INT32_MAX));
}

const char* QLSChronometer::_classname() { return "QLSChronometer"; }

void QLSChronometer::Reset() { startNS_ = lapNS_ = stopNS_ = 0; }

// Started and stopped are told by the times being set rather than by comparing them, so a
// stop within the start's millisecond still counts as stopped.
bool QLSChronometer::Start()
{
    if (startNS_ != 0 || stopNS_ != 0)
        return false;
    startNS_ = lapNS_ = nowNS();
    return true;
}

int64_t QLSChronometer::LapNS()
{
    if (lapNS_ == 0)
        return 0;
    const int64_t now = nowNS();
    const int64_t lap = now - lapNS_;
    lapNS_ = now;
    return lap;
}

int64_t QLSChronometer::StopNS()
{
    if (startNS_ == 0 || stopNS_ != 0)
        return 0;
    stopNS_ = nowNS();
    return stopNS_ - startNS_;
}
