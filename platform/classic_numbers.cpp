// The "C" locale's number calls: POSIX locale objects, or the Windows C runtime's _l functions.
#include "platform/classic_numbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace platform {

namespace {

#ifdef _WIN32
using Locale = _locale_t;
Locale makeClassic() { return ::_create_locale(LC_ALL, "C"); }
#else
using Locale = locale_t;
Locale makeClassic() { return ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr)); }
#endif

// Made once and kept for the life of the process.
Locale classic()
{
    static const Locale locale = makeClassic();
    return locale;
}

} // namespace

#ifdef _WIN32

long long strtollClassic(const char* text, char** end) { return ::_strtoi64_l(text, end, 10, classic()); }

unsigned long long strtoullClassic(const char* text, char** end) { return ::_strtoui64_l(text, end, 10, classic()); }

double strtodClassic(const char* text, char** end) { return ::_strtod_l(text, end, classic()); }

int vsnprintfClassic(char* buffer, size_t size, const char* format, va_list args)
{
    // The MinGW formatter (exactly rounded, as glibc's) reads the locale, which a program loading
    // the DLL may have set to decimal commas: then this thread alone is in "C" for the one call.
    if (*std::localeconv()->decimal_point == '.')
        return std::vsnprintf(buffer, size, format, args);
    const int mode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    const int written = std::vsnprintf(buffer, size, format, args);
    std::setlocale(LC_NUMERIC, previous.c_str());
    ::_configthreadlocale(mode);
    return written;
}

#else

long long strtollClassic(const char* text, char** end)
{
    const Locale locale = classic();
    return locale ? ::strtoll_l(text, end, 10, locale) : std::strtoll(text, end, 10);
}

unsigned long long strtoullClassic(const char* text, char** end)
{
    const Locale locale = classic();
    return locale ? ::strtoull_l(text, end, 10, locale) : std::strtoull(text, end, 10);
}

double strtodClassic(const char* text, char** end)
{
    const Locale locale = classic();
    return locale ? ::strtod_l(text, end, locale) : std::strtod(text, end);
}

int vsnprintfClassic(char* buffer, size_t size, const char* format, va_list args)
{
    // The "C" locale for this thread only, for the one call.
    const Locale locale = classic();
    const locale_t previous = locale ? ::uselocale(locale) : locale_t(nullptr);
    const int written = std::vsnprintf(buffer, size, format, args);
    if (previous)
        ::uselocale(previous);
    return written;
}

#endif

} // namespace platform
