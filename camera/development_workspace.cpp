// The workspace's buffers: grown when a larger picture comes, never shrunk, never cleared.
#include "camera/development_workspace.h"

#include "platform/thread_pool.h"

#include <new>

DevelopmentWorkspace::DevelopmentWorkspace() : DevelopmentWorkspace(platform::threadCount()) {}

DevelopmentWorkspace::DevelopmentWorkspace(int threads) : threads_(threads) {}

unsigned char* DevelopmentWorkspace::Buffer::get(size_t bytes)
{
    if (bytes > size_) {
        // The old buffer goes first, so a picture never holds two of one purpose.
        data_.reset();
        size_ = 0;
        data_.reset(new (std::nothrow) unsigned char[bytes]);
        if (data_)
            size_ = bytes;
    }
    return data_.get();
}
