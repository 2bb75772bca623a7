// Recursive mutual-exclusion lock of the core library (the string block pool's lock).
#pragma once

#include "core/root.h"

#include <mutex>

class QLSThreadMutex : public QLSRootClass {
public:
    const char* _classname() override;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    std::recursive_mutex mutex_;
};
