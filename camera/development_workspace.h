// What a run of camera developments reuses from one picture to the next: the working buffers,
// which keep the largest size asked for, and how many threads each development may use.
#pragma once

#include "platform/picture_files.h"

#include <cstddef>
#include <memory>

// Owned by whoever develops a run of pictures, one per thread that develops: a development
// uses its buffers from start to end, so two at once may not share one.
class DevelopmentWorkspace {
public:
    // By default each development uses the operation's thread count.
    DevelopmentWorkspace();
    explicit DevelopmentWorkspace(int threads);
    DevelopmentWorkspace(const DevelopmentWorkspace&) = delete;
    DevelopmentWorkspace& operator=(const DevelopmentWorkspace&) = delete;

    int threads() const { return threads_; }
    void setThreads(int threads) { threads_ = threads; }

    // At least bytes of uninitialised memory for each purpose, or null when it cannot be had;
    // what an earlier picture left there means nothing.
    unsigned char* storedMosaic(size_t bytes) { return storedMosaic_.get(bytes); }
    unsigned char* workingMosaic(size_t bytes) { return workingMosaic_.get(bytes); }
    unsigned char* developed(size_t bytes) { return developed_.get(bytes); }
    unsigned char* turned(size_t bytes) { return turned_.get(bytes); }
    // The finished picture as it is handed to the picture files.
    platform::RgbImage& picture() { return picture_; }

private:
    class Buffer {
    public:
        unsigned char* get(size_t bytes);

    private:
        std::unique_ptr<unsigned char[]> data_;
        size_t size_ = 0;
    };

    int threads_;
    Buffer storedMosaic_, workingMosaic_, developed_, turned_;
    platform::RgbImage picture_;
};
