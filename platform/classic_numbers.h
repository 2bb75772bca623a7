// Numbers read and printf-formatted as the "C" locale has them, whatever the process locale is
// (a window may run with decimal commas).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

// strtoll, strtoull (base 10) and strtod in the "C" locale.
long long strtollClassic(const char* text, char** end);
unsigned long long strtoullClassic(const char* text, char** end);
double strtodClassic(const char* text, char** end);
// vsnprintf in the "C" locale, so "%f" always writes a decimal point.
int vsnprintfClassic(char* buffer, size_t size, const char* format, va_list args);

} // namespace platform
