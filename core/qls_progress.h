// Progress reporting of long core operations: the progress interface a user interface can
// implement, the state-keeping progress object that forwards to it, and the process-wide instance.
#pragma once

#include "core/qls_interface.h"
#include "core/root.h"

class QIFProgressInterface : public virtual QLSInterface {
public:
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual int Abort() = 0;
    virtual int Started() = 0;
    virtual int SetTitle(const char* text) = 0;
    virtual int GetTitle(char* buffer, int size) = 0;
    virtual int SetDescription(const char* text) = 0;
    virtual int GetDescription(char* buffer, int size) = 0;
    virtual void Progress(int percent) = 0;
    virtual int Progress() = 0;
    virtual void ErrorStatus(int status) = 0;
    virtual int ErrorStatus() = 0;
    virtual bool IsWorking() = 0;
    virtual void Interruptible(bool interruptible) = 0;
    virtual bool Interruptible() = 0;
    virtual bool Interrupted() = 0;
};

// Keeps the progress state itself and passes every call on to a delegate (not owned) while
// that delegate reports itself started.
class QLSProgress : public QLSRootClass, public QIFProgressInterface {
public:
    static constexpr int kTitleSize = 32;
    static constexpr int kDescriptionSize = 256;

    const char* _classname() override;

    void Delegate(QIFProgressInterface* delegate) { delegate_ = delegate; }
    QIFProgressInterface* Delegate() const { return delegate_; }

    int Start() override;
    int Stop() override;
    int Abort() override;
    int Started() override;
    // A null text is refused with -1; a null buffer or a size below 1 with -1 as well.
    int SetTitle(const char* text) override;
    int GetTitle(char* buffer, int size) override;
    int SetDescription(const char* text) override;
    int GetDescription(char* buffer, int size) override;
    void Progress(int percent) override;
    int Progress() override;
    void ErrorStatus(int status) override;
    int ErrorStatus() override;
    bool IsWorking() override;
    void Interruptible(bool interruptible) override;
    bool Interruptible() override;
    bool Interrupted() override;

private:
    bool forwarding();

    QIFProgressInterface* delegate_ = nullptr;
    int startCount_ = 0;
    int percent_ = 0;
    int errorStatus_ = 0;
    bool interruptible_ = false;
    bool interrupted_ = false;
    char title_[kTitleSize] = {};
    char description_[kDescriptionSize] = {};
};

extern QLSProgress theProgress;
