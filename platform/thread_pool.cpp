// The operation's threads: parts handed out through one counter, exceptions carried back.
#include "platform/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Keeps the first exception of any thread.
class FirstFailure {
public:
    void keep(std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(failure);
        failed_ = true;
    }
    bool failed() const { return failed_; }
    void rethrow() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::atomic<bool> failed_ = false;
};

} // namespace

int threadCount()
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

void parallelFor(int parts, const std::function<void(int part)>& work) { parallelFor(parts, threadCount(), work); }

void parallelFor(int parts, int threadLimit, const std::function<void(int part)>& work)
{
    if (parts <= 0)
        return;
    const int threads = std::clamp(threadLimit, 1, parts);
    if (threads == 1) {
        for (int part = 0; part < parts; ++part)
            work(part);
        return;
    }
    std::atomic<int> next = 0;
    FirstFailure failure;
    const auto takeParts = [&] {
        try {
            for (int part = next++; part < parts && !failure.failed(); part = next++)
                work(part);
        } catch (...) {
            failure.keep(std::current_exception());
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(size_t(threads - 1));
        // Threads the system refuses leave the parts to those that started.
        try {
            for (int i = 1; i < threads; ++i)
                helpers.emplace_back(takeParts);
        } catch (const std::system_error&) {
        }
        takeParts();
    }
    failure.rethrow();
}

} // namespace platform
