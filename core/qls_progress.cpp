// The progress object's own state and its forwarding to a started delegate.
#include "core/qls_progress.h"

#include <algorithm>
#include <cstring>

QLSProgress theProgress;

namespace {

int textLength(const char* text) { return static_cast<int>(std::strlen(text)); }

} // namespace

const char* QLSProgress::_classname() { return "QLSProgress"; }

bool QLSProgress::forwarding() { return delegate_ != nullptr && delegate_->Started() != 0; }

int QLSProgress::Start()
{
    if (forwarding())
        return -1;
    return ++startCount_;
}

int QLSProgress::Stop()
{
    if (forwarding())
        return -1;
    if (startCount_ > 0)
        --startCount_;
    return startCount_;
}

int QLSProgress::Abort()
{
    if (forwarding())
        return delegate_->Abort();
    if (!interruptible_)
        return -1;
    if (Started() < 1)
        return -2;
    interrupted_ = true;
    return 0;
}

int QLSProgress::Started() { return delegate_ != nullptr ? delegate_->Started() : startCount_; }

int QLSProgress::SetTitle(const char* text)
{
    if (text == nullptr)
        return -1;
    _strCopyLimited(title_, text, kTitleSize);
    return forwarding() ? delegate_->SetTitle(text) : textLength(title_);
}

int QLSProgress::GetTitle(char* buffer, int size)
{
    if (buffer == nullptr || size < 1)
        return -1;
    if (forwarding())
        delegate_->GetTitle(title_, kTitleSize);
    _strCopyLimited(buffer, title_, size);
    return textLength(title_);
}

int QLSProgress::SetDescription(const char* text)
{
    if (text == nullptr)
        return -1;
    _strCopyLimited(description_, text, kDescriptionSize);
    return forwarding() ? delegate_->SetDescription(text) : textLength(description_);
}

int QLSProgress::GetDescription(char* buffer, int size)
{
    if (buffer == nullptr || size < 1)
        return -1;
    if (forwarding())
        delegate_->GetDescription(description_, kDescriptionSize);
    _strCopyLimited(buffer, description_, size);
    return textLength(description_);
}

void QLSProgress::Progress(int percent)
{
    percent_ = percent < 0 ? -1 : std::min(percent, 100);
    if (forwarding())
        delegate_->Progress(percent_);
}

int QLSProgress::Progress() { return forwarding() ? delegate_->Progress() : percent_; }

void QLSProgress::ErrorStatus(int status)
{
    errorStatus_ = status;
    if (forwarding())
        delegate_->ErrorStatus(status);
}

int QLSProgress::ErrorStatus() { return forwarding() ? delegate_->ErrorStatus() : errorStatus_; }

bool QLSProgress::IsWorking() { return forwarding() || startCount_ > 0; }

void QLSProgress::Interruptible(bool interruptible)
{
    interruptible_ = interruptible;
    if (forwarding())
        delegate_->Interruptible(interruptible);
}

bool QLSProgress::Interruptible() { return forwarding() ? delegate_->Interruptible() : interruptible_; }

bool QLSProgress::Interrupted() { return forwarding() ? delegate_->Interrupted() : interrupted_; }
