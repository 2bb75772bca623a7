// Threads for tests that only need an owner of them: two, so that every parallel path runs on
// more than the caller's thread. Tests that compare thread counts make their own.
#pragma once

#include "platform/workers.h"

namespace testing_support {

inline platform::Workers& twoWorkers()
{
    static platform::Workers workers(2);
    return workers;
}

} // namespace testing_support
