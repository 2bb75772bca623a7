// UTF-8 to UTF-16 for library paths.
#include "app/driver/utf16_path.h"

#include <cstdint>

namespace {

// U+FFFD, the replacement character, stands for every byte that starts no valid sequence.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence at text[i] and advances i past it (one byte for an invalid one).
char32_t decodeOne(std::string_view text, size_t& i)
{
    // Bytes are read through uint8_t so values of 0x80 and up compare as positive, whatever the
    // signedness of char.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // This is a stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and up.
        ++i;
        return kReplacement;
    }
    if (text.size() - i < static_cast<size_t>(length)) {
        // Every failure advances a single byte, so the bytes after a broken lead are decoded
        // afresh: C3 28 gives U+FFFD, then '('.
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(length);
    return value;
}

} // namespace

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string result;
    // The reservation is never too small: one byte gives at most one unit, and only four-byte
    // sequences give two.
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t value = decodeOne(text, i);
        if (value < 0x10000) {
            result += static_cast<char16_t>(value);
        } else {
            // Above the basic plane, a surrogate pair is written: U+1F600 less 0x10000 is 0xF600,
            // giving D83D and then DE00.
            result += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    return result;
}
