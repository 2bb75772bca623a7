// The operation's threads: the count and its override, every part run once, failures carried
// back to the caller, and parts really running at once.
#include "platform/thread_pool.h"

#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// QRL_THREADS for one test.
class ThreadsVariable : public testing_support::ScopedVariable {
public:
    // Hands the fixed name QRL_THREADS and the given value to ScopedVariable, so each test sets
    // the count the pool reads for the object's lifetime only, without repeating the name.
    explicit ThreadsVariable(const char* value) : ScopedVariable("QRL_THREADS", value) {}
};

TEST(ThreadPool, CountFollowsTheVariableAndFallsBackToTheCores)
{
    // hardware_concurrency may report 0 when it cannot tell, so the fallback is clamped to at
    // least one thread, the number expected for every rejected value below.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    struct Case {
        const char* value;
        int expected;
    };
    // Only a positive whole number is taken as given; zero, negatives, words, trailing text such
    // as "2x", the empty string and an unset variable (nullptr) all fall back to the core count.
    for (const Case& c : {Case{"3", 3}, Case{"1", 1}, Case{"0", cores}, Case{"-2", cores}, Case{"two", cores},
                          Case{"2x", cores}, Case{"", cores}, Case{nullptr, cores}}) {
        // Declared inside the loop so each case's value is restored before the next case sets its
        // own.
        const ThreadsVariable threads(c.value);
        EXPECT_EQ(platform::threadCount(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(ThreadPool, EveryPartRunsExactlyOnceWhateverTheThreadCount)
{
    for (const char* count : {"1", "2", "5"}) {
        const ThreadsVariable threads(count);
        // Atomic counters, since parts may run on several threads at once; each starts at zero.
        std::vector<std::atomic<int>> runs(1000);
        platform::parallelFor(int(runs.size()), [&](int part) { ++runs[size_t(part)]; });
        for (size_t part = 0; part < runs.size(); ++part)
            ASSERT_EQ(runs[part].load(), 1) << "part " << part << " with " << count << " threads";
        // With zero parts the body must never be called; if it were, FAIL would record the error.
        platform::parallelFor(0, [](int) { FAIL() << "no part to run"; });
    }
}

TEST(ThreadPool, AThreadLimitOfOneOrLessRunsEveryPartOnTheCallersThreadInOrder)
{
    // The variable asks for five threads, so a single-threaded run below can only come from the
    // explicit limit overriding it.
    const ThreadsVariable threads("5");
    for (const int limit : {1, 0, -3}) {
        std::vector<int> order;
        std::set<std::thread::id> runners;
        // order and runners are filled without a lock, which is only sound because every part is
        // expected on the calling thread.
        platform::parallelFor(100, limit, [&](int part) {
            order.push_back(part);
            runners.insert(std::this_thread::get_id());
        });
        ASSERT_EQ(order.size(), 100u) << "limit " << limit;
        // A sorted order of all 100 parts shows they ran one after another, from 0 to 99.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "limit " << limit;
        EXPECT_EQ(runners, std::set<std::thread::id>{std::this_thread::get_id()}) << "limit " << limit;
    }
}

TEST(ThreadPool, AFailingPartReachesTheCallerAfterTheOthersStopped)
{
    for (const char* count : {"1", "2"}) {
        const ThreadsVariable threads(count);
        std::atomic<int> running = 0;
        // Part 3 throws while other parts may still be inside the body on other threads.
        EXPECT_THROW(platform::parallelFor(64,
                                           [&](int part) {
                                               ++running;
                                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                                               --running;
                                               if (part == 3)
                                                   throw std::runtime_error("part 3");
                                           }),
                     std::runtime_error);
        // Zero means parallelFor waited for every started part to leave the body before
        // rethrowing; an early rethrow could leave a part between its increment and decrement.
        EXPECT_EQ(running.load(), 0) << count << " threads";
    }
}

TEST(ThreadPool, TwoThreadsRunTwoPartsAtOnce)
{
    const ThreadsVariable threads("2");
    // Each part waits for the other to have started: both finish in time only when they run at once.
    std::atomic<int> started = 0;
    std::atomic<bool> together = true;
    platform::parallelFor(2, [&](int) {
        ++started;
        // The deadline keeps the test from hanging when parts run one after another: the lone
        // first part spins for 20 s, then sees only itself started.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Checked again after the loop because it may have ended on the deadline rather than on
        // the count.
        if (started.load() < 2)
            together = false;
    });
    EXPECT_TRUE(together.load());
}

} // namespace
