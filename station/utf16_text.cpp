// Conversions between the UTF-16 of the library boundary and the UTF-8 of paths and file texts.
#include "station/utf16_text.h"

namespace {

// Encodes one code point in one to four bytes, chosen by its range; for example U+00E9 gives 0xC0
// | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9. The pair arithmetic of the caller never
// yields more than 0x10FFFF, so the four-byte lead stays within 0xF0 to 0xF4.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string nuboUtf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a lower bound: each UTF-16 unit gives at least one byte, so the string may still grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // A pair joins to 0x10000 plus ten bits from each unit: 0xD83D 0xDE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600. The index then skips the low unit.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string nuboUtf16ToUtf8(const char16_t* text) {
    return text ? nuboUtf16ToUtf8(std::u16string_view(text)) : std::string();
}

std::u16string nuboUtf8ToUtf16(const char* text)
{
    if (text == nullptr)
        return {};
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        // A lead from 0x80 to 0xBF is a stray continuation byte; it gets no trailing bytes here
        // and fails the check below.
        const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask keeps the lead's payload bits: 0x1F for a two-byte lead, 0x0F for three and
        // 0x07 for four.
        char32_t cp = trailing ? lead & (0x3F >> trailing) : lead;
        int read = 0;
        // This stops at the first byte that is not 10xxxxxx, which includes the terminating NUL,
        // so a cut-off sequence never reads past the end.
        for (; read < trailing && (p[read] & 0xC0) == 0x80; ++read)
            cp = (cp << 6) | (p[read] & 0x3F);
        constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        // The shortest-form table rejects overlong encodings (C0 80 decodes to 0, below 0x80), as
        // well as surrogate values and anything above 0x10FFFF.
        const bool valid = lead < 0x80 || (lead >= 0xC0 && read == trailing && lead <= 0xF4 &&
                                           cp >= kShortest[trailing] && cp <= 0x10FFFF &&
                                           (cp < 0xD800 || cp > 0xDFFF));
        // The continuation bytes that were read are consumed even when the sequence is invalid, so
        // a broken sequence yields a single U+FFFD and decoding resumes at the next lead.
        p += read;
        if (!valid) {
            out += u'\uFFFD';
        } else if (cp >= 0x10000) {
            // For example, 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and the
            // low ten bits 0x200 give 0xDE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}
