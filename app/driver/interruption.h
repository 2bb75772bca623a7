// Ctrl-C (SIGINT) and SIGTERM during a run of QrlManager's batch mode or of qrlconvert: the
// handler only notes the signal; qrlconvert's pool, its workers (which inherit the handler) and
// the driver stop at their next check, so that every temporary file and folder is removed on
// the way out.
#pragma once

// Installs the handler for SIGINT and SIGTERM; system calls it interrupts are restarted.
void watchInterruptions();
// The first signal that asked the run to stop, 0 while none did.
int interruptionSignal();
// How many such signals arrived; a second one asks for an end without waiting.
int interruptionCount();
// The exit status of a run a signal ended: 128 and the signal's number (130, 143).
int interruptedExitStatus(int signal);
// "SIGINT" or "SIGTERM", for the line that says why a run stopped.
const char* interruptionName(int signal);
