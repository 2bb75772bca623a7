// Small helpers shared by the benchmark programs: best-of-N wall-clock timing, a scratch
// folder, sizes from the environment, and a baseline disk write of a given byte count.
#pragma once

#include "platform/workers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// The shortest of several runs: the figure least disturbed by other work on a shared machine.
inline double bestSeconds(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

inline long environmentNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// A folder under $TMPDIR (else /tmp) removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qrlbench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes count bytes from memory into a new file in 64 KiB blocks, then removes it: what the
// disk and the system take for the same amount of output, with no work to produce it.
inline void writeBytesToDisk(const std::string& path, int64_t count)
{
    static const std::vector<char> block(65536, 'x');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    for (int64_t left = count; left > 0;) {
        const ssize_t wrote = ::write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, 65536)));
        if (wrote <= 0) {
            std::perror("write");
            std::exit(1);
        }
        left -= wrote;
    }
    ::close(fd);
    ::unlink(path.c_str());
}

inline int64_t fileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// The run's threads, as the converter makes them: from the cores or QRL_THREADS.
inline platform::Workers& workers()
{
    static platform::Workers runWorkers(platform::configuredThreads());
    return runWorkers;
}

} // namespace bench
