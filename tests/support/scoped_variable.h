// An environment variable set (or unset, with a null value) for one scope, and put back after.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

// Sets (or, with a null value, removes) a variable of this process's environment. Windows has
// no setenv; an empty value given to _putenv_s removes the variable there.
inline void setVariable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    value ? setenv(name, value, 1) : unsetenv(name);
#endif
}

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old, hadValue_ = true;
        setVariable(name, value);
    }
    ~ScopedVariable() { setVariable(name_, hadValue_ ? saved_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool hadValue_ = false;
};

} // namespace testing_support
