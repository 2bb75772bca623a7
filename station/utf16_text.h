// UTF-16 text from callers of the library, turned into the UTF-8 paths the platform layer takes.
#pragma once

#include <string>
#include <string_view>

// UTF-8 of a UTF-16 string; an unpaired surrogate becomes U+FFFD. May throw std::bad_alloc.
std::string nuboUtf16ToUtf8(std::u16string_view text);
// The same for a NUL-terminated string; null gives an empty string.
std::string nuboUtf16ToUtf8(const char16_t* text);
// UTF-16 of a NUL-terminated UTF-8 text (names stored in the system's code page); a byte that
// starts no valid sequence becomes U+FFFD, null gives an empty string.
std::u16string nuboUtf8ToUtf16(const char* text);
