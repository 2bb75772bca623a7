// The run's threads: the count and its override, every part run once, failures carried back to
// the caller, parts really running at once, loops nested and run from two threads, and loans.
#include "platform/workers.h"

#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::Workers;

// Spins until count reaches target or 20 s pass; whether it was reached.
bool awaitCount(const std::atomic<int>& count, int target)
{
    // The deadline bounds the spin so a count that is never reached fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Read once more after the loop, so a count reached right at the deadline still counts as
    // reached.
    return count.load() >= target;
}

TEST(Workers, ConfiguredCountFollowsTheVariableAndFallsBackToTheCores)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    struct Case {
        const char* value;
        int expected;
    };
    for (const Case& c : {Case{"3", 3}, Case{"1", 1}, Case{"0", cores}, Case{"-2", cores}, Case{"two", cores},
                          Case{"2x", cores}, Case{"", cores}, Case{nullptr, cores}}) {
        const testing_support::ScopedVariable threads("QRL_THREADS", c.value);
        // The configured count comes from the variable alone, unlike a Workers object, which is
        // given its count directly.
        EXPECT_EQ(platform::configuredThreads(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(Workers, EveryPartRunsExactlyOnceWhateverTheThreadCountAndLoopsReuseTheHelpers)
{
    for (const int count : {1, 2, 5}) {
        Workers workers(count);
        // threads() reports the count passed to the constructor.
        EXPECT_EQ(workers.threads(), count);
        for (int loop = 0; loop < 50; ++loop) {
            // Sizes 1, 8, 15 and so on up to 344 give uneven shares for every thread count while
            // the same helpers serve all 50 loops.
            std::vector<std::atomic<int>> runs(size_t(1 + loop * 7));
            workers.parallelFor(int(runs.size()), [&](int part) { ++runs[size_t(part)]; });
            for (size_t part = 0; part < runs.size(); ++part)
                ASSERT_EQ(runs[part].load(), 1) << "part " << part << ", loop " << loop << ", " << count << " threads";
        }
        workers.parallelFor(0, [](int) { FAIL() << "no part to run"; });
    }
}

TEST(Workers, OneThreadOrALimitOfOneRunsEveryPartOnTheCallersThreadInOrder)
{
    Workers one(1), five(5);
    struct Case {
        Workers* workers;
        int limit;
    };
    // A one-thread owner stays on the caller even with limit 8; a five-thread owner does so with
    // any limit of one or less.
    for (const Case& c : {Case{&one, 1}, Case{&one, 8}, Case{&five, 1}, Case{&five, 0}, Case{&five, -3}}) {
        std::vector<int> order;
        std::set<std::thread::id> runners;
        // order and runners are filled without a lock, which holds only because all parts run on
        // the calling thread.
        c.workers->parallelFor(100, c.limit, [&](int part) {
            order.push_back(part);
            runners.insert(std::this_thread::get_id());
        });
        ASSERT_EQ(order.size(), 100u) << c.workers->threads() << " threads, limit " << c.limit;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "limit " << c.limit;
        EXPECT_EQ(runners, std::set<std::thread::id>{std::this_thread::get_id()}) << "limit " << c.limit;
    }
}

TEST(Workers, AFailingPartReachesTheCallerAfterTheOthersStopped)
{
    for (const int count : {1, 2}) {
        Workers workers(count);
        std::atomic<int> running = 0;
        EXPECT_THROW(workers.parallelFor(64,
                                         [&](int part) {
                                             ++running;
                                             std::this_thread::sleep_for(std::chrono::microseconds(200));
                                             --running;
                                             if (part == 3)
                                                 throw std::runtime_error("part 3");
                                         }),
                     std::runtime_error);
        // Zero shows the others had left the body before the exception was rethrown.
        EXPECT_EQ(running.load(), 0) << count << " threads";
        // The owner is still whole after a failure.
        std::atomic<int> runs = 0;
        // Ten parts all running after the failure shows the exception left no helper stuck or
        // lost.
        workers.parallelFor(10, [&](int) { ++runs; });
        EXPECT_EQ(runs.load(), 10);
    }
}

TEST(Workers, TwoThreadsRunTwoPartsAtOnce)
{
    Workers workers(2);
    // Each part waits for the other to have started: both finish in time only when they run at once.
    std::atomic<int> started = 0;
    std::atomic<bool> together = true;
    workers.parallelFor(2, [&](int) {
        ++started;
        // Each part returns false after 20 s if the other never started alongside it.
        if (!awaitCount(started, 2))
            together = false;
    });
    EXPECT_TRUE(together.load());
}

TEST(Workers, NestedLoopsAndLoopsFromALentThreadFinishWithEveryPart)
{
    for (const int count : {1, 2, 3}) {
        Workers workers(count);
        std::vector<std::atomic<int>> runs(40 * 30);
        std::vector<std::atomic<int>> besideRuns(500);
        // The lent task itself runs a loop from the helper's thread while the caller runs its own
        // loops below.
        Workers::Loan loan = workers.lend([&] {
            workers.parallelFor(int(besideRuns.size()), [&](int part) { ++besideRuns[size_t(part)]; });
        });
        // With one thread there is no helper to lend, so the loan is empty and its task never
        // runs; that is why besideRuns stays at zero for count 1.
        EXPECT_EQ(bool(loan), count > 1) << count << " threads";
        workers.parallelFor(40, [&](int outer) {
            // A loop started from inside a part must finish; cell outer * 30 + inner is distinct
            // for each pair, so each of the 1200 cells is hit once.
            workers.parallelFor(30, [&](int inner) { ++runs[size_t(outer * 30 + inner)]; });
        });
        // Joined before checking, so the lent task's counts are complete.
        loan.join();
        if (count == 1)
            EXPECT_TRUE(std::all_of(besideRuns.begin(), besideRuns.end(), [](const auto& r) { return r == 0; }));
        else
            EXPECT_TRUE(std::all_of(besideRuns.begin(), besideRuns.end(), [](const auto& r) { return r == 1; }));
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r == 1; })) << count;
    }
}

TEST(Workers, LoansRunBesideTheCallerAndAreRefusedOnceEveryHelperIsLent)
{
    // Three threads means the caller plus two helpers, so a third loan has nothing to run on.
    Workers workers(3);
    std::atomic<int> started = 0;
    std::atomic<bool> release = false;
    // The task holds its helper by spinning until release is set.
    const auto task = [&] {
        ++started;
        while (!release.load())
            std::this_thread::yield();
    };
    Workers::Loan first = workers.lend(task);
    Workers::Loan second = workers.lend(task);
    Workers::Loan third = workers.lend(task);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(third) << "two helpers, three loans";
    // Both lent tasks run at once beside this thread, and a loop meanwhile runs on the caller alone.
    EXPECT_TRUE(awaitCount(started, 2));
    std::mutex runnersMutex;
    std::set<std::thread::id> runners;
    // The lock guards the set in case parts run on several threads; the expectation is that, with
    // both helpers lent, only the caller runs them.
    workers.parallelFor(20, [&](int) {
        const std::lock_guard lock(runnersMutex);
        runners.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(runners, std::set<std::thread::id>{std::this_thread::get_id()});
    // Set before joining; otherwise the joins would wait on tasks that never end.
    release = true;
    first.join();
    second.join();
    // A helper given back can be lent again.
    Workers::Loan again = workers.lend([] {});
    EXPECT_TRUE(again);
}

// The one helper is free again once join returns: a loan asked for right after is never refused,
// however the threads happen to be scheduled.
TEST(Workers, TheHelperIsFreeAgainAsSoonAsJoinReturns)
{
    Workers workers(2);
    int refused = 0;
    // 2000 rounds give many chances for a helper to be returned late; any refused loan would show
    // join returning before the helper is free.
    for (int round = 0; round < 2000; ++round) {
        Workers::Loan loan = workers.lend([] {});
        refused += loan ? 0 : 1;
        loan.join();
    }
    EXPECT_EQ(refused, 0);
}

TEST(Workers, ALentTaskThatThrowsHandsItsExceptionToJoin)
{
    Workers workers(2);
    Workers::Loan loan = workers.lend([] { throw std::runtime_error("lent"); });
    ASSERT_TRUE(loan);
    EXPECT_THROW(loan.join(), std::runtime_error);
    // After join has handed over the exception, the loan is empty.
    EXPECT_FALSE(loan);
}

} // namespace
