// The shared object's dynamic symbol table holds its two entry points and nothing else, read with nm
// (the DLL's export table is checked by tests/nubo_api/dll_exports_test.sh).
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

TEST(ExportedSymbols, OnlyTheTwoEntryPoints)
{
    const std::string listing =
        testing_support::runCommand("nm -D --defined-only -P '" QRL_NUBO_LIBRARY "' 2>&1");
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        names.insert(line.substr(0, line.find(' ')));
    const std::set<std::string> expected = {"qrlNuboAllocIntf", "qrlNuboDecodeFileName"};
    EXPECT_EQ(names, expected) << listing;
}

} // namespace
