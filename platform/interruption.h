// The user's request to stop a console program: SIGINT and SIGTERM on POSIX systems, the
// console's Ctrl-C (as SIGINT) and Ctrl-Break or closing (as SIGTERM) on Windows.
#pragma once

namespace platform {

// Calls note(signal) for each request. It runs in a signal handler or on the console's own
// thread, so it may only set lock-free flags; interrupted system calls are restarted.
void onInterruption(void (*note)(int signal));

} // namespace platform
