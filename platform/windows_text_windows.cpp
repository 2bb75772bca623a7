// Conversions between UTF-8 and UTF-16 and the error numbers of the Windows calls.
#include "platform/windows_text.h"

#include <cerrno>
#include <climits>
#include <windows.h>

namespace platform {

// Converts in two passes: the first call, given no buffer, answers the UTF-16 length, and the
// second fills a string of exactly that size. MB_ERR_INVALID_CHARS makes any ill-formed byte fail
// the first pass, so such text answers empty.
std::wstring widen(const std::string& utf8)
{
    // The Windows calls take the length as an int, so longer text is refused rather than cut short
    // by the cast; empty text answers empty without a call.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(utf8.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    return wide;
}

// The same two passes as widen, but with no flags the call does not refuse ill-formed UTF-16 the
// way widen refuses bad UTF-8.
std::string narrow(const std::wstring& utf16)
{
    if (utf16.empty() || utf16.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(utf16.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string text(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

// Several system codes fold into one errno; for example, a sharing or lock violation is reported
// as EACCES like a plain denial.
int errnoFromSystemError(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION: return EINVAL;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_BROKEN_PIPE: return EPIPE;
    default: return EIO;
    }
}

// GetLastError must still hold the failing call's code, so this must run before any other system
// call.
int failWithSystemError()
{
    errno = errnoFromSystemError(::GetLastError());
    return -1;
}

} // namespace platform
