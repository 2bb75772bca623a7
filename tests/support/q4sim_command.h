// Runs the q4sim command line in the test's own process, as the program would with these
// arguments, and keeps its exit status and both outputs.
#pragma once

#include "tools/q4sim/lib/command_line.h"

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct Q4simOutcome {
    int status;
    std::string out, err;
};

inline Q4simOutcome runQ4sim(std::vector<std::string> args)
{
    args.insert(args.begin(), "q4sim");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = q4sim::runCommandLine(int(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

} // namespace testing_support
