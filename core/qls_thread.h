// Worker thread base class: a subclass supplies Run(), which polls Terminated() and returns.
#pragma once

#include "core/root.h"

#include <cstdint>
#include <memory>

class QLSThread : public QLSRootClass {
public:
    static constexpr int kCreateSuspended = 0x1;
    static constexpr int kFreeOnTerminate = 0x2;

    // The platform thread is created here, but Run() begins only when Start() is called,
    // whatever the options: a base constructor cannot safely reach a subclass's Run().
    explicit QLSThread(int options = 0);
    // Requests termination, waits at most 20 x 2 ms for the body to return and never kills it;
    // a body still running then is left detached. The subclass part is already gone here, so a
    // subclass whose Run() uses its own members stops and awaits it in its own destructor.
    ~QLSThread() override;
    QLSThread(const QLSThread&) = delete;
    QLSThread& operator=(const QLSThread&) = delete;

    const char* _classname() override;

    virtual void Run() = 0;
    // Called once, from the thread that first calls Terminate().
    virtual void TerminationRequested();

    // Lets the body run. For a suspended thread the first call answers 1 (the previous suspend
    // count), or -1 without a platform thread; otherwise it answers the options value.
    int Start();
    void Terminate();
    bool Terminated() const;
    bool Finished() const;
    bool Created() const;

    static void Sleep(int ms);
    static int64_t GetCurrTickNS();
    static int __threadStandardFunction(void* thread);

protected:
    // The body's result, handed back as the thread's exit code.
    int exitCode_ = 0;

private:
    struct Control;

    // Shared with the running thread so that its last steps stay valid even when the owner
    // gave up waiting and destroyed the object.
    std::shared_ptr<Control> control_;
    int options_;
};
