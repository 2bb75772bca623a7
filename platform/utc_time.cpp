// gmtime_r, or gmtime_s of the Windows C runtime (its arguments the other way round).
#include "platform/utc_time.h"

#include <time.h>

namespace platform {

bool utcTime(std::time_t seconds, std::tm& fields)
{
#ifdef _WIN32
    return ::gmtime_s(&fields, &seconds) == 0;
#else
    return ::gmtime_r(&seconds, &fields) != nullptr;
#endif
}

} // namespace platform
