// Worker thread over std::thread: a start gate, the termination and finished flags, and the
// hand-over of the thread handle between the owner and the thread itself.
#include "core/qls_thread.h"

#include "core/debug.h"
#include "core/timers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// The mutex guards gateOpen, runBody, ownerGone and the handle. The two atomic flags are also read
// without the lock.
struct QLSThread::Control {
    std::mutex mutex;
    std::condition_variable gate;
    std::thread handle;
    bool gateOpen = false;
    // runBody stays false when the destructor opens the gate, so a released thread exits without
    // calling Run().
    bool runBody = false;
    // Once this is set, the thread no longer reads exitCode_ or options_ of the destroyed object.
    bool ownerGone = false;
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
};

QLSThread::QLSThread(int options) : control_(std::make_shared<Control>()), options_(options)
{
    dbg::show3(110, "QLSThread creating...");
    try {
        // The new thread gets this and blocks at the gate straight away. If creation throws, the
        // handle stays empty and Created() returns false.
        control_->handle = std::thread(__threadStandardFunction, this);
        dbg::show3(110, "QLSThread created.");
    } catch (const std::system_error&) {
        dbg::show1(110, "Unable to create QLSThread (CreateThread failed) !!.");
    }
}

QLSThread::~QLSThread()
{
    if (Created()) {
        // The flag is set directly rather than through Terminate(), so TerminationRequested() is
        // never called on the destroyed subclass.
        control_->terminated = true;
        {
            // A body that never started is released without running: the subclass is gone.
            std::lock_guard lock(control_->mutex);
            if (!control_->gateOpen) {
                control_->gateOpen = true;
                control_->gate.notify_all();
            }
        }
        // Polls finished up to 20 times, sleeping 2 ms between checks.
        for (int wait = 0; wait < 20 && !control_->finished; ++wait)
            Sleep(2);
    }
    std::lock_guard lock(control_->mutex);
    control_->ownerGone = true;
    // Whichever side takes the lock first detaches the handle; the other then finds it no longer
    // joinable.
    if (control_->handle.joinable())
        control_->handle.detach();
}

const char* QLSThread::_classname() { return "QLSThread"; }

void QLSThread::TerminationRequested() {}

int QLSThread::Start()
{
    std::lock_guard lock(control_->mutex);
    // A later Start returns the options, now without the suspended bit, and changes nothing.
    if (control_->gateOpen)
        return options_;
    // Without a platform thread the gate is never opened: a suspended request gets -1, and
    // otherwise the options are returned.
    if (!control_->handle.joinable())
        return (options_ & kCreateSuspended) != 0 ? -1 : options_;
    const bool suspended = (options_ & kCreateSuspended) != 0;
    options_ &= ~kCreateSuspended;
    control_->gateOpen = true;
    control_->runBody = true;
    control_->gate.notify_all();
    return suspended ? 1 : options_;
}

void QLSThread::Terminate()
{
    // exchange shows false only to the first caller, so TerminationRequested runs once even when
    // callers race.
    if (!control_->terminated.exchange(true))
        TerminationRequested();
}

bool QLSThread::Terminated() const { return control_->terminated; }

bool QLSThread::Finished() const { return control_->finished; }

bool QLSThread::Created() const
{
    std::lock_guard lock(control_->mutex);
    return control_->handle.joinable();
}

void QLSThread::Sleep(int ms) { qlsSleepMS(ms); }

// The millisecond tick is scaled up, so the resolution stays whole milliseconds.
int64_t QLSThread::GetCurrTickNS() { return qlsGetTickCountMS() * 1000000; }

int QLSThread::__threadStandardFunction(void* thread)
{
    auto* self = static_cast<QLSThread*>(thread);
    // The thread keeps its own reference to Control, so the mutex and flags outlive the object if
    // the owner destroys it first.
    const std::shared_ptr<Control> control = self->control_;
    dbg::show3(110, "QLSThread::__threadStandardFunction: BEGIN...");
    bool runBody;
    {
        std::unique_lock lock(control->mutex);
        control->gate.wait(lock, [&] { return control->gateOpen; });
        runBody = control->runBody;
    }
    if (runBody) {
        dbg::show3(110, "QLSThread::__threadStandardFunction: Starting code...");
        self->Run();
    }

    int exitCode = 0;
    bool freeOnTerminate = false;
    {
        // The thread lets go of its own handle, so no join is owed and a self-deleting object
        // finds no handle in its destructor.
        std::lock_guard lock(control->mutex);
        if (!control->ownerGone) {
            exitCode = self->exitCode_;
            freeOnTerminate = (self->options_ & kFreeOnTerminate) != 0;
        }
        if (control->handle.joinable())
            control->handle.detach();
        // finished is set last, under the lock and after the detach; the destructor's wait polls
        // exactly this flag.
        control->finished = true;
    }
    dbg::show3(110, "QLSThread::__threadStandardFunction: Code finished...");
    if (freeOnTerminate) {
        dbg::show3(110, "Freeing on terminate: %s...", self->_classname());
        // Deleting self runs ~QLSThread on this thread. Finished is already true and the handle is
        // detached, so that destructor neither waits nor detaches. Only locals are used after
        // this.
        _delete(self);
        dbg::show3(110, "Free on terminate succeeded.");
    }
    dbg::show3(110, "QLSThread::__threadStandardFunction: Terminated.");
    return exitCode;
}
