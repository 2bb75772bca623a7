// UTF-8 paths and text to and from the UTF-16 of the Windows wide calls, and the C library's
// error numbers for the system's error codes (Windows builds only).
#pragma once

#include <string>

namespace platform {

// Empty for text that is not valid UTF-8 (the call then fails on an empty name).
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// errno's value for GetLastError()'s; EIO for codes without a counterpart.
int errnoFromSystemError(unsigned long error);
// Sets errno from GetLastError() and answers -1, the failure of the platform calls.
int failWithSystemError();

} // namespace platform
