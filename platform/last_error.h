// The error code left by the last failed platform call of this thread.
#pragma once

#include <cerrno>

namespace platform {

inline int lastError() { return errno; }

} // namespace platform
