// Calendar fields of a moment in UTC, safe to call from several threads.
#pragma once

#include <ctime>

namespace platform {

// False when the moment cannot be represented.
bool utcTime(std::time_t seconds, std::tm& fields);

} // namespace platform
