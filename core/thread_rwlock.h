// Reader/writer lock of the core library: many readers or one writer, not recursive.
#pragma once

#include "core/root.h"

#include <atomic>
#include <shared_mutex>

class QLSThreadRWLock : public QLSRootClass {
public:
    const char* _classname() override;

    void RdLock();
    void RdUnlock();
    void WrLock();
    void WrUnlock();
    bool RdTryLock();
    bool WrTryLock();

    // How many writers and readers hold the lock; they only feed the traces.
    int WriterCount() const { return writers_; }
    int ReaderCount() const { return readers_; }

private:
    std::shared_mutex mutex_;
    std::atomic<int> writers_{0};
    std::atomic<int> readers_{0};
};
