// Reader/writer lock with the holder counts that the traces of a debugging build show.
#include "core/thread_rwlock.h"

#include "core/debug.h"

const char* QLSThreadRWLock::_classname() { return "QLSThreadRWLock"; }

void QLSThreadRWLock::RdLock()
{
    dbg::show3(110, "Locking QLSThreadRWLock mutex [RD] (W:%i / R:%i)...", writers_.load(), readers_.load());
    mutex_.lock_shared();
    ++readers_;
    dbg::show3(110, "QLSThreadRWLock mutex [RD] locked (W:%i / R:%i).", writers_.load(), readers_.load());
}

void QLSThreadRWLock::RdUnlock()
{
    dbg::show3(110, "Unlocking QLSThreadRWLock mutex [RD] (W:%i / R:%i)...", writers_.load(), readers_.load());
    --readers_;
    mutex_.unlock_shared();
    dbg::show3(110, "QLSThreadRWLock mutex [RD] unlocked (W:%i / R:%i).", writers_.load(), readers_.load());
}

void QLSThreadRWLock::WrLock()
{
    dbg::show3(110, "Locking QLSThreadRWLock mutex [WR] (W:%i / R:%i)...", writers_.load(), readers_.load());
    mutex_.lock();
    ++writers_;
    dbg::show3(110, "QLSThreadRWLock mutex [WR] locked (W:%i / R:%i).", writers_.load(), readers_.load());
}

void QLSThreadRWLock::WrUnlock()
{
    dbg::show3(110, "Unlocking QLSThreadRWLock mutex [WR] (W:%i / R:%i)...", writers_.load(), readers_.load());
    --writers_;
    mutex_.unlock();
    dbg::show3(110, "QLSThreadRWLock mutex [WR] unlocked (W:%i / R:%i).", writers_.load(), readers_.load());
}

bool QLSThreadRWLock::RdTryLock() { return mutex_.try_lock_shared(); }

bool QLSThreadRWLock::WrTryLock() { return mutex_.try_lock(); }
