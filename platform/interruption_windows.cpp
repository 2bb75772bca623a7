// The console's control events through SetConsoleCtrlHandler.
#include "platform/interruption.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace platform {

namespace {

std::atomic<void (*)(int)> noted{nullptr};

BOOL WINAPI controlEvent(DWORD event)
{
    void (*note)(int) = noted.load();
    if (note == nullptr)
        return FALSE;
    note(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

} // namespace

void onInterruption(void (*note)(int signal))
{
    noted.store(note);
    ::SetConsoleCtrlHandler(controlEvent, TRUE);
}

} // namespace platform
