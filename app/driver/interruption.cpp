// The signal handler of the batch runs (QrlManager, qrlconvert and its workers), and what it noted.
#include "app/driver/interruption.h"

#include "platform/interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t firstSignal = 0;
volatile std::sig_atomic_t signalCount = 0;

void noteSignal(int signal)
{
    if (firstSignal == 0)
        firstSignal = signal;
    signalCount = signalCount + 1;
}

} // namespace

void watchInterruptions() { platform::onInterruption(noteSignal); }

int interruptionSignal() { return firstSignal; }

int interruptionCount() { return signalCount; }

int interruptedExitStatus(int signal) { return 128 + signal; }

const char* interruptionName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }
