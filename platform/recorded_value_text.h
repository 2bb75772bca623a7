// Text of a value that was recorded in whole units, cut from a real number (the GPS position,
// in 1e-9 arc-seconds and micrometres): the shortest decimal text whose number, cut to whole
// units the same way, gives the recorded units again. Latitude 8.2 recorded as 29519999999999
// nano-arc-seconds is printed 8.2, not 8.19999999999972. Locale-free.
#pragma once

#include <string>

namespace platform {

// value is the recorded units divided by unitsPerValue.
std::string recordedValueText(double value, double unitsPerValue);

} // namespace platform
