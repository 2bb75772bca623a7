// The workspace's buffers: grown when a larger picture comes, never shrunk, never cleared.
#include "camera/development_workspace.h"

#include <new>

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

WorkspaceInUse::WorkspaceInUse(DevelopmentWorkspace* given) : workspace_(given)
{
    if (workspace_ == nullptr) {
        ownWorkers_ = std::make_unique<platform::Workers>(1);
        own_ = std::make_unique<DevelopmentWorkspace>(*ownWorkers_);
        workspace_ = own_.get();
    }
}
