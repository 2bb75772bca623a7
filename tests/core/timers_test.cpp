// Attempt counter, count-down timer, chronometer and the millisecond tick. Only lower bounds of
// elapsed time are asserted: the machine may be slow, never fast.
#include "core/qls_thread.h"
#include "core/timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// One millisecond in nanoseconds, the unit the tick and the chronometer round to, so results are
// checked as multiples of it.
constexpr int64_t kNSPerMS = 1000000;

// With three allowed attempts the first two checks report "not yet exhausted", the third reports
// exhaustion, and every later check keeps reporting it.
TEST(FailCounter, ReportsExhaustionOnLastAttempt)
{
    QLSFailCounter three(3);
    EXPECT_FALSE(three.Check());
    EXPECT_FALSE(three.Check());
    EXPECT_TRUE(three.Check());
    EXPECT_TRUE(three.Check());
    // A default-constructed counter reports exhaustion on its very first check.
    EXPECT_TRUE(QLSFailCounter().Check());
}

TEST(CountDownTimer, ZeroOrNegativeDurationExpiresAtOnce)
{
    // A zero, a negative and a default duration all count as expired on the first check.
    EXPECT_TRUE(QLSCountDownTimer(0).Check());
    EXPECT_TRUE(QLSCountDownTimer(-50).Check());
    EXPECT_TRUE(QLSCountDownTimer().Check());
}

TEST(CountDownTimer, ExpiredTimerAnswersTheMinimum)
{
    QLSCountDownTimer timer(2);
    // Polls every millisecond, so the loop ends soon after the two-millisecond timer expires.
    while (!timer.Check())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Once expired, Remaining answers the minimum it is given: 5 gives 5, and -1000 gives at most
    // 0.
    EXPECT_EQ(timer.Remaining(5), 5);
    EXPECT_LE(timer.Remaining(-1000), 0);
}

TEST(CountDownTimer, LongTimerRunsAndResetKeepsOrReplacesDuration)
{
    const long hourMS = 3600000;
    // An hour cannot expire during the test, however slow the machine.
    QLSCountDownTimer timer(hourMS);
    EXPECT_FALSE(timer.Check());
    EXPECT_GT(timer.Remaining(0), 0);
    EXPECT_LE(timer.Remaining(0), hourMS);

    // Reset keeps the previous duration on a negative argument, expires at once on 0, and takes a
    // positive value as the new duration.
    timer.Reset(-1);
    EXPECT_FALSE(timer.Check()) << "a negative reset keeps the hour";
    timer.Reset(0);
    EXPECT_TRUE(timer.Check());
    timer.Reset(hourMS);
    EXPECT_FALSE(timer.Check());
}

TEST(Chronometer, StopBeforeStartAndRestartWithoutReset)
{
    QLSChronometer chrono;
    // Before any Start, both Stop and Lap answer 0.
    EXPECT_EQ(chrono.StopNS(), 0);
    EXPECT_EQ(chrono.LapNS(), 0);
    EXPECT_TRUE(chrono.Start());
    // Start succeeds only once; a second Start while running answers false.
    EXPECT_FALSE(chrono.Start());
    EXPECT_GE(chrono.StopNS(), 0);
    EXPECT_EQ(chrono.StopNS(), 0) << "already stopped";
    // Stop leaves the chronometer unable to start again until Reset, whatever time has passed.
    EXPECT_FALSE(chrono.Start()) << "a stopped chronometer needs a reset, even within one millisecond";
    chrono.Reset();
    EXPECT_TRUE(chrono.Start());
}

TEST(Chronometer, MeasuresAtLeastTheSleptTimeInWholeMilliseconds)
{
    QLSChronometer chrono;
    ASSERT_TRUE(chrono.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t lap = chrono.LapNS();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t secondLap = chrono.LapNS();
    const int64_t total = chrono.StopNS();
    // The tick truncates to whole milliseconds, so one millisecond may be lost at each end.
    EXPECT_GE(lap, 19 * kNSPerMS);
    EXPECT_GE(secondLap, 19 * kNSPerMS);
    // This holds only because each lap counts from the previous lap: laps counted from the start
    // would sum to about 60 ms, against a total of about 40 ms.
    EXPECT_GE(total, lap + secondLap);
    // The total is a whole number of milliseconds, for example 40,000,000 ns and never 40,000,500
    // ns.
    EXPECT_EQ(total % kNSPerMS, 0);
}

TEST(Tick, MonotonicAndInWholeMilliseconds)
{
    const int64_t first = qlsGetTickCountMS();
    QLSThread::Sleep(3);
    // A negative sleep must return instead of blocking; the bound below allows 2 ms for Sleep(3),
    // because the tick truncates.
    QLSThread::Sleep(-5);
    const int64_t second = qlsGetTickCountMS();
    EXPECT_GT(first, 0);
    EXPECT_GE(second, first + 2);
    // The nanosecond tick comes from the same whole-millisecond source, so it is a multiple of
    // kNSPerMS and never earlier than the later millisecond reading.
    const int64_t ns = QLSThread::GetCurrTickNS();
    EXPECT_EQ(ns % kNSPerMS, 0);
    EXPECT_GE(ns / kNSPerMS, second);
}

} // namespace
