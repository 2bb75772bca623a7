// The exact conversion that the inline fixed-point text leaves its rare cases to.
#include "platform/number_text.h"

#include <charconv>

namespace platform::number_text_detail {

char* exactFixed(char* out, char* end, double value, int decimals)
{
    const std::to_chars_result result = std::to_chars(out, end, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

} // namespace platform::number_text_detail
