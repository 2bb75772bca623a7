// Numbers in the reports and reasons, locale-free ("%.*f").
#pragma once

#include "platform/number_text.h"

#include <string>

namespace registration {

inline std::string fixedText(double value, int decimals)
{
    char text[64];
    const char* end = platform::formatFixed(text, text + sizeof text, value, decimals);
    return end ? std::string(text, size_t(end - text)) : std::string("nan");
}

} // namespace registration
