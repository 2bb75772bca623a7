// Windows workers: the program started again through CreateProcessW with the write end of an
// anonymous pipe inherited; the parent polls the pipes and waits on the process handles.
#include "platform/worker_process.h"

#include "platform/windows_text.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <optional>
#include <windows.h>

namespace platform {

namespace {

// One argument quoted as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::optional<std::wstring> environmentValue(const std::wstring& name)
{
    const DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

// The child's settings put into this process's environment for the start, and taken back after.
class BorrowedEnvironment {
public:
    explicit BorrowedEnvironment(const std::vector<EnvironmentSetting>& settings)
    {
        for (const EnvironmentSetting& setting : settings) {
            const std::wstring name = widen(setting.name);
            std::optional<std::wstring> earlier = environmentValue(name);
            if (earlier && !setting.replace)
                continue;
            ::SetEnvironmentVariableW(name.c_str(), widen(setting.value).c_str());
            earlier_.emplace_back(name, std::move(earlier));
        }
    }
    ~BorrowedEnvironment()
    {
        for (const auto& [name, value] : earlier_)
            ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> earlier_;
};

} // namespace

int startWorker(const WorkerStart& start, WorkerProcess& worker)
{
    std::wstring program(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size())
        return errnoFromSystemError(::GetLastError());
    program.resize(length);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (::CreatePipe(&readEnd, &writeEnd, &inheritable, 0) == 0)
        return errnoFromSystemError(::GetLastError());
    // Only the write end goes to the child.
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = quoted(program);
    const std::string report = std::to_string(reinterpret_cast<uintptr_t>(writeEnd));
    for (const std::string& argument : start.arguments)
        commandLine += L" " + quoted(widen(argument == "{report}" ? report : argument));

    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    {
        const BorrowedEnvironment environment(start.environment);
        started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process);
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(writeEnd);
    if (started == 0) {
        ::CloseHandle(readEnd);
        return errnoFromSystemError(error);
    }
    ::CloseHandle(process.hThread);
    const int output = ::_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY | _O_BINARY);
    if (output < 0) {
        ::TerminateProcess(process.hProcess, 1);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(readEnd);
        return EMFILE;
    }
    worker.process = reinterpret_cast<intptr_t>(process.hProcess);
    worker.id = static_cast<int>(process.dwProcessId);
    worker.output = output;
    return 0;
}

std::vector<size_t> waitForReports(const std::vector<WorkerProcess>& workers, int milliseconds)
{
    // Anonymous pipes cannot be waited on; they are looked at every few milliseconds.
    std::vector<size_t> ready;
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        for (size_t i = 0; i < workers.size(); ++i) {
            DWORD available = 0;
            const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(workers[i].output));
            // A broken pipe (the worker ended) is ready too: the read then answers its end.
            if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0)
                ready.push_back(i);
        }
        if (!ready.empty() || ::GetTickCount64() >= until)
            return ready;
        ::Sleep(5);
    }
}

int64_t readReport(const WorkerProcess& worker, void* buffer, int64_t size)
{
    const int got = ::_read(worker.output, buffer, static_cast<unsigned>(std::min<int64_t>(size, 1 << 20)));
    // The write end closed: the end of the reports, not an error.
    if (got < 0 && ::GetLastError() == ERROR_BROKEN_PIPE)
        return 0;
    return got;
}

std::string finishWorker(WorkerProcess& worker)
{
    ::_close(worker.output);
    worker.output = -1;
    const auto process = reinterpret_cast<HANDLE>(worker.process);
    ::WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    worker.process = 0;
    if (status >= 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(status));
        return std::string("the conversion ended abnormally (") + text + ")";
    }
    if (status != 0)
        return "the conversion ended with status " + std::to_string(status);
    return {};
}

void stopWorker(const WorkerProcess& worker, bool force)
{
    // A console's Ctrl-C reaches every process attached to it, the workers included, so only
    // the forced end has something to do.
    if (force)
        ::TerminateProcess(reinterpret_cast<HANDLE>(worker.process), 1);
}

int openReportArgument(const std::string& argument)
{
    uintptr_t handle = 0;
    const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), handle);
    if (error != std::errc() || end != argument.data() + argument.size())
        return -1;
    return ::_open_osfhandle(static_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
}

} // namespace platform
