// Entry of the q4sim program, the synthetic scanner that makes test data, demos and benchmarks.
#include "tools/q4sim/lib/command_line.h"

#include <iostream>

int main(int argc, char** argv) { return q4sim::runCommandLine(argc, argv, std::cout, std::cerr); }
