// The q4sim command line: makes a raw scan or a station archive from options.
#pragma once

#include <ostream>

namespace q4sim {

// Exit status: 0 written (or help shown), 1 the output could not be written, 2 bad arguments.
int runCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

} // namespace q4sim
