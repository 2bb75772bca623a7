// Worker threads (start gate, termination, self-freeing, destruction while running) and the
// reader/writer lock. Waits are bounded generously and never assume a short duration.
#include "core/qls_thread.h"
#include "core/thread_rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

// Polls until the condition holds or ten seconds pass; the result says which.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts its runs; with stopOnRequest it loops until termination is requested.
class Worker : public QLSThread {
public:
    Worker(int options, bool stopOnRequest = false) : QLSThread(options), stopOnRequest_(stopOnRequest) {}
    void Run() override
    {
        ++runs;
        while (stopOnRequest_ && !Terminated())
            Sleep(1);
        exitCode_ = 7;
    }
    void TerminationRequested() override { ++terminationCalls; }

    std::atomic<int> runs{0};
    std::atomic<int> terminationCalls{0};

private:
    const bool stopOnRequest_;
};

TEST(Thread, BodyRunsOnceOnlyAfterStart)
{
    struct Case {
        int options;
        int firstStart;
    };
    // A suspended thread answers the resume result; the other the options value.
    const Case cases[] = {{QLSThread::kCreateSuspended, 1}, {0, 0}};
    for (const Case& c : cases) {
        Worker worker(c.options);
        ASSERT_TRUE(worker.Created());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(worker.runs, 0) << "options " << c.options;
        EXPECT_FALSE(worker.Finished());

        EXPECT_EQ(worker.Start(), c.firstStart);
        ASSERT_TRUE(eventually([&] { return worker.Finished(); }));
        EXPECT_EQ(worker.runs, 1);
        EXPECT_FALSE(worker.Created()) << "the handle is let go once the body returned";
        EXPECT_EQ(worker.Start(), 0) << "later starts answer the options, suspended bit cleared";
    }
}

TEST(Thread, TerminateNotifiesOnceAndEndsPollingBody)
{
    Worker worker(QLSThread::kCreateSuspended, true);
    worker.Start();
    ASSERT_TRUE(eventually([&] { return worker.runs == 1; }));
    EXPECT_FALSE(worker.Terminated());
    worker.Terminate();
    worker.Terminate();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_EQ(worker.terminationCalls, 1);
    EXPECT_TRUE(eventually([&] { return worker.Finished(); }));
}

// Counts its runs outside itself, so the count can be read after the object is gone.
class CountsElsewhere : public QLSThread {
public:
    explicit CountsElsewhere(std::atomic<int>* runs) : QLSThread(kCreateSuspended), runs_(runs) {}
    void Run() override { ++*runs_; }

private:
    std::atomic<int>* runs_;
};

TEST(Thread, DestroyingAnUnstartedThreadSkipsTheBody)
{
    std::atomic<int> runs{0};
    { CountsElsewhere thread(&runs); }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs, 0);
}

class SelfFreeing : public QLSThread {
public:
    SelfFreeing(std::atomic<int>* destroyed, std::thread::id* destroyedOn)
        : QLSThread(kCreateSuspended | kFreeOnTerminate), destroyed_(destroyed), destroyedOn_(destroyedOn)
    {
    }
    ~SelfFreeing() override
    {
        *destroyedOn_ = std::this_thread::get_id();
        ++*destroyed_;
    }
    void Run() override {}

private:
    std::atomic<int>* destroyed_;
    std::thread::id* destroyedOn_;
};

TEST(Thread, FreeOnTerminateDeletesTheObjectFromItsOwnThread)
{
    std::atomic<int> destroyed{0};
    std::thread::id destroyedOn;
    auto* thread = new SelfFreeing(&destroyed, &destroyedOn);
    EXPECT_EQ(thread->Start(), 1);
    ASSERT_TRUE(eventually([&] { return destroyed == 1; }));
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
}

// Its body uses only state outside the object, so it may outlive the object.
class Stubborn : public QLSThread {
public:
    Stubborn(std::atomic<bool>* entered, std::atomic<bool>* release, std::atomic<bool>* left)
        : QLSThread(kCreateSuspended), entered_(entered), release_(release), left_(left)
    {
    }
    void Run() override
    {
        auto* release = release_;
        auto* left = left_;
        *entered_ = true;
        while (!*release)
            Sleep(1);
        *left = true;
    }

private:
    std::atomic<bool>* entered_;
    std::atomic<bool>* release_;
    std::atomic<bool>* left_;
};

TEST(Thread, DestructorGivesUpOnABodyThatKeepsRunning)
{
    std::atomic<bool> entered{false}, release{false}, left{false};
    {
        Stubborn thread(&entered, &release, &left);
        thread.Start();
        ASSERT_TRUE(eventually([&] { return entered.load(); }));
    }
    EXPECT_FALSE(left) << "the destructor returned without killing or awaiting the body";
    release = true;
    EXPECT_TRUE(eventually([&] { return left.load(); }));
    // Room for the detached thread's last steps, which must not touch the destroyed object.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(RWLock, ReadersShareAndExcludeWriters)
{
    QLSThreadRWLock lock;
    auto tryElsewhere = [&](bool writer) {
        return std::async(std::launch::async, [&, writer] {
                   const bool got = writer ? lock.WrTryLock() : lock.RdTryLock();
                   if (got)
                       writer ? lock.WrUnlock() : lock.RdUnlock();
                   return got;
               }).get();
    };

    lock.RdLock();
    lock.RdLock();
    EXPECT_EQ(lock.ReaderCount(), 2);
    lock.RdUnlock();
    EXPECT_EQ(lock.ReaderCount(), 1);
    // The try forms leave the counts alone, while their unlocks still count down; the counts
    // only feed traces, so they are checked apart from the tries.
    EXPECT_TRUE(tryElsewhere(false));
    EXPECT_FALSE(tryElsewhere(true));
    lock.RdUnlock();

    lock.WrLock();
    EXPECT_EQ(lock.WriterCount(), 1);
    EXPECT_FALSE(tryElsewhere(false));
    EXPECT_FALSE(tryElsewhere(true));
    lock.WrUnlock();
    EXPECT_TRUE(tryElsewhere(true));
}

TEST(RWLock, WritersSerialiseUpdates)
{
    QLSThreadRWLock lock;
    int shared = 0;
    auto bump = [&] {
        for (int i = 0; i < 10000; ++i) {
            lock.WrLock();
            ++shared;
            lock.WrUnlock();
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    EXPECT_EQ(shared, 20000);
}

} // namespace
