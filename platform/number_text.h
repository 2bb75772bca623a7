// Numbers as text, byte for byte as the C library prints them in the "C" locale ("%.*f",
// "%lld") whatever the process locale, and several times faster than printf.
#pragma once

namespace platform {

// Writes value as snprintf("%.*f", decimals, value) does, without a terminating zero, into
// [out, end). The end of the text; null when it does not fit or decimals is negative.
char* formatFixed(char* out, char* end, double value, int decimals);

// Writes value as snprintf("%lld", value) does, without a terminating zero, into [out, end).
// The end of the text; null when it does not fit.
char* formatInteger(char* out, char* end, long long value);

} // namespace platform
