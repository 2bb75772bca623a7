// Numbers and directions in the reports and reasons, locale-free ("%.*f").
#pragma once

#include "platform/number_text.h"

#include <Eigen/Core>

#include <string>

namespace registration {

inline std::string fixedText(double value, int decimals)
{
    char text[64];
    const char* end = platform::formatFixed(text, text + sizeof text, value, decimals);
    return end ? std::string(text, size_t(end - text)) : std::string("nan");
}

// "(x, y, z)" to two decimals: a direction in a reason.
inline std::string directionText(const Eigen::Vector3d& d)
{
    return "(" + fixedText(d.x(), 2) + ", " + fixedText(d.y(), 2) + ", " + fixedText(d.z(), 2) + ")";
}

} // namespace registration
