// The run's helper threads: each waits for a lent task or a loop that wants help, loops hand out
// their parts through one counter, and exceptions are carried back to whoever waits.
#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {

// The whole text must parse, so "4x", " 4", "0" and values beyond int are refused: QRL_THREADS=6
// gives 6, while "abc" falls back to the cores. hardware_concurrency may answer 0, hence the max
// with 1.
int configuredThreads()
{
    if (const char* text = std::getenv("QRL_THREADS"); text != nullptr && *text != '\0') {
        int count = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, count);
        if (error == std::errc() && stop == end && count >= 1)
            return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Shared by the loan and the helper that runs it, so either may be gone first; done is set under
// mutex and announced through finished.
struct Workers::Loan::Task {
    std::function<void()> run;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
};

// Lives on the stack of parallelFor and is reached by helpers only through loops_. The owner waits
// for helping to fall to 0 before returning, which keeps the pointer valid while any helper holds
// it.
struct Workers::Loop {
    const std::function<void(int part)>* work;
    int parts;
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::exception_ptr failure;  // the first, kept under failureMutex
    std::mutex failureMutex;
    int helpersWanted = 0;  // under Workers::mutex_
    int helping = 0;        // under Workers::mutex_
    std::condition_variable helpersLeft;

    // Each thread claims a part by an atomic increment, so every part runs once. With 3 parts and
    // two threads, claims 0, 1 and 2 run and the next two claims end both threads. After a
    // failure, no thread claims more parts.
    void takeParts()
    {
        try {
            for (int part = next++; part < parts && !failed; part = next++)
                (*work)(part);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    }
};

// This loan's own task is waited for before the other's is taken, so no task is left without a
// waiter.
Workers::Loan& Workers::Loan::operator=(Loan&& other) noexcept
{
    if (this != &other) {
        wait();
        task_ = std::move(other.task_);
    }
    return *this;
}

Workers::Loan::~Loan() { wait(); }

void Workers::Loan::wait() noexcept
{
    if (task_ == nullptr)
        return;
    std::unique_lock lock(task_->mutex);
    task_->finished.wait(lock, [&] { return task_->done; });
}

// Dropping the task makes a second join, or the destructor, do nothing, so its exception is thrown
// only once.
void Workers::Loan::join()
{
    wait();
    if (task_ == nullptr)
        return;
    const std::exception_ptr failure = task_->failure;
    task_.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// Workers(4) starts three helpers; threads_ keeps the number asked for even when fewer start.
Workers::Workers(int threads) : threads_(std::max(1, threads))
{
    helpers_.reserve(size_t(threads_ - 1));
    // Threads the system refuses leave the work to those that started.
    try {
        for (int i = 1; i < threads_; ++i)
            helpers_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
    }
}

// ending_ is set under the mutex so that no helper can miss it between its check and its wait. A
// helper still runs queued tasks and helps listed loops before it returns.
Workers::~Workers()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

Workers::Loop* Workers::loopWantingHelp()
{
    for (Loop* loop : loops_) {
        if (loop->helpersWanted > 0)
            return loop;
    }
    return nullptr;
}

void Workers::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        Loop* loop = nullptr;
        // The predicate runs again on every wake-up and leaves in loop the one found, if any.
        wake_.wait(lock, [&] {
            loop = loopWantingHelp();
            return ending_ || !tasks_.empty() || loop != nullptr;
        });
        // A lent task goes first: its loan was promised a helper.
        if (!tasks_.empty()) {
            const std::shared_ptr<Loan::Task> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            try {
                task->run();
            } catch (...) {
                task->failure = std::current_exception();
            }
            // The helper is free again before the loan's holder learns the task is done, so that
            // a loan asked for right after a join is never refused for this one.
            lock.lock();
            --lent_;
            lock.unlock();
            {
                const std::lock_guard taskLock(task->mutex);
                task->done = true;
            }
            task->finished.notify_all();
            lock.lock();
        } else if (loop != nullptr) {
            // One of the wanted places is taken; helping is counted so that the owner waits for
            // this thread to leave.
            --loop->helpersWanted;
            ++loop->helping;
            lock.unlock();
            loop->takeParts();
            lock.lock();
            // The last helper to leave wakes the owner waiting in parallelFor.
            if (--loop->helping == 0)
                loop->helpersLeft.notify_all();
        } else {
            return;
        }
    }
}

void Workers::parallelFor(int parts, int threadLimit, const std::function<void(int part)>& work)
{
    if (parts <= 0)
        return;
    // With threadLimit 8, parts 3 and 5 helpers, min(8, 3, 6) - 1 asks for 2 helpers. With none
    // wanted, the parts run here without the mutex, and an exception passes straight out.
    const int wanted = std::min({threadLimit, parts, int(helpers_.size()) + 1}) - 1;
    if (wanted <= 0) {
        for (int part = 0; part < parts; ++part)
            work(part);
        return;
    }
    Loop loop;
    loop.work = &work;
    loop.parts = parts;
    loop.helpersWanted = wanted;
    std::list<Loop*>::iterator listed;
    {
        const std::lock_guard lock(mutex_);
        listed = loops_.insert(loops_.end(), &loop);
    }
    wake_.notify_all();
    loop.takeParts();
    {
        std::unique_lock lock(mutex_);
        // Erasing the loop before the wait keeps new helpers away; those already in find no parts
        // left and leave.
        loops_.erase(listed);
        loop.helpersLeft.wait(lock, [&] { return loop.helping == 0; });
    }
    if (loop.failure)
        std::rethrow_exception(loop.failure);
}

// With 3 helpers and 3 loans outstanding the answer is an empty loan; the task was moved in and is
// dropped unrun.
Workers::Loan Workers::lend(std::function<void()> task)
{
    auto lent = std::make_shared<Loan::Task>();
    lent->run = std::move(task);
    {
        const std::lock_guard lock(mutex_);
        if (lent_ >= int(helpers_.size()))
            return {};
        ++lent_;
        tasks_.push_back(lent);
    }
    wake_.notify_all();
    return Loan(std::move(lent));
}

} // namespace platform
