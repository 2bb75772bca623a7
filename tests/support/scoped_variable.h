// An environment variable set (or unset, with a null value) for one scope, and put back after.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old, hadValue_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { hadValue_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool hadValue_ = false;
};

} // namespace testing_support
