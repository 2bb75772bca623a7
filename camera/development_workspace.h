// What a run of camera developments reuses from one picture to the next: the working buffers,
// which keep the largest size asked for, and the run's threads each development works on.
#pragma once

#include "platform/picture_files.h"
#include "platform/workers.h"

#include <cstddef>
#include <memory>

// Owned by whoever develops a run of pictures, one per thread that develops: a development
// uses its buffers from start to end, so two at once may not share one.
class DevelopmentWorkspace {
public:
    // Each development works on the threads of workers (not owned), which must outlive it.
    explicit DevelopmentWorkspace(platform::Workers& workers) : workers_(workers) {}
    DevelopmentWorkspace(const DevelopmentWorkspace&) = delete;
    DevelopmentWorkspace& operator=(const DevelopmentWorkspace&) = delete;

    platform::Workers& workers() const { return workers_; }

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

    platform::Workers& workers_;
    Buffer storedMosaic_, workingMosaic_, developed_, turned_;
    platform::RgbImage picture_;
};

// The workspace a development uses: the caller's, or else one of its own whose buffers last the
// one picture, developed on the caller's thread alone.
class WorkspaceInUse {
public:
    explicit WorkspaceInUse(DevelopmentWorkspace* given);
    DevelopmentWorkspace& get() { return *workspace_; }

private:
    std::unique_ptr<platform::Workers> ownWorkers_;
    std::unique_ptr<DevelopmentWorkspace> own_;
    DevelopmentWorkspace* workspace_;
};
