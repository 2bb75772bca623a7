// The independent LAS and E57 readers are Node programs of the build machine, which a Windows test
// program under Wine cannot start; there the same outputs are compared byte for byte with the
// Linux build's instead (scripts/windows-test.sh). A test reading back through them begins with
// this skip.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define SKIP_WHERE_INDEPENDENT_READERS_CANNOT_RUN() \
    GTEST_SKIP() << "the independent readers run on the build machine only"
#else
#define SKIP_WHERE_INDEPENDENT_READERS_CANNOT_RUN() static_cast<void>(0)
#endif
