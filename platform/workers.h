// The one owner of a run's threads: made once, sized by the cores or QRL_THREADS, and handed to
// every stage that works in parallel. Its helper threads are started once and wait between loops.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// QRL_THREADS when it holds a whole number from 1, else the cores the system reports (at least 1).
// Read where a run's owner is made, never per loop.
int configuredThreads();

class Workers {
public:
    // A loan of one helper thread for a long task beside the caller's own work. Joining (or
    // destroying the loan) waits for the task; an exception of the task is thrown again by join.
    class Loan {
    public:
        Loan() = default;
        Loan(Loan&& other) noexcept = default;
        Loan& operator=(Loan&& other) noexcept;
        ~Loan();
        // Whether a thread was lent; without one the caller does the work itself.
        explicit operator bool() const { return task_ != nullptr; }
        void join();

    private:
        friend class Workers;
        struct Task;
        explicit Loan(std::shared_ptr<Task> task) : task_(std::move(task)) {}
        void wait() noexcept;
        std::shared_ptr<Task> task_;
    };

    // threads in all, the caller's among them (at least 1): threads - 1 helpers start here.
    explicit Workers(int threads);
    // Waits for every loan's task, then ends the helpers.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The threads of the run, the caller's among them.
    int threads() const { return threads_; }

    // Runs work(part) for every part from 0 to parts - 1 and returns when all have run. Parts are
    // handed out in turn to the caller and whichever helpers are free, at most threadLimit threads
    // in all, so work must not depend on which thread runs a part nor on the order parts finish in.
    // The first exception a part throws is thrown again here once every thread has left the loop;
    // the parts not yet started are then left undone. Loops may be nested and may run from several
    // threads at once: the caller always takes parts itself, so a loop never waits for a helper.
    void parallelFor(int parts, const std::function<void(int part)>& work) { parallelFor(parts, threads_, work); }
    void parallelFor(int parts, int threadLimit, const std::function<void(int part)>& work);

    // Lends a free helper for task, which then runs beside the caller until it returns; an empty
    // loan (the task not run) when every helper is already lent. Loops started meanwhile share
    // the helpers that remain.
    [[nodiscard]] Loan lend(std::function<void()> task);

private:
    struct Loop;

    void serve();
    // Under mutex_: a loop that still wants a helper, else null.
    Loop* loopWantingHelp();

    const int threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    int lent_ = 0;  // helpers promised to loans, running or about to
    std::deque<std::shared_ptr<Loan::Task>> tasks_;
    std::list<Loop*> loops_;
    std::vector<std::thread> helpers_;  // last: started once the rest is in place
};

} // namespace platform
