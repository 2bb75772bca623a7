// SIGINT and SIGTERM through sigaction.
#include "platform/interruption.h"

#include <csignal>

namespace platform {

void onInterruption(void (*note)(int signal))
{
    struct sigaction action = {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace platform
