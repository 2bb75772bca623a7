// Recursive mutex with the traces of a debugging build.
#include "core/thread_mutex.h"

#include "core/debug.h"

const char* QLSThreadMutex::_classname() { return "QLSThreadMutex"; }

void QLSThreadMutex::Lock()
{
    dbg::show3(110, "Locking QLSThreadMutex mutex...");
    mutex_.lock();
    dbg::show3(110, "QLSThreadMutex mutex locked.");
}

void QLSThreadMutex::Unlock()
{
    dbg::show3(110, "Unlocking QLSThreadMutex mutex...");
    mutex_.unlock();
    dbg::show3(110, "QLSThreadMutex mutex unlocked.");
}

bool QLSThreadMutex::TryLock()
{
    dbg::show3(110, "Trying to lock QLSThreadMutex mutex...");
    const bool locked = mutex_.try_lock();
    dbg::show3(110, locked ? "QLSThreadMutex mutex locked." : "Unable to lock QLSThreadMutex mutex.");
    return locked;
}
