// Paths handed to the point cloud library, which takes them as UTF-16.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
