// Camera letter and pan position read from the end of a camera picture's file name
// (".../st01-U045000000.jpeg": minus sign, letter, nine digits before the extension).
#include "station/picture_file_name.h"

#include <string_view>

namespace {

constexpr size_t kTailLength = 11;
constexpr int32_t kMaxPanPosition = 360000000;

// The file name without folder and extension. Both separators count, so names written
// by a Windows caller decode the same.
std::u16string_view nameWithoutExtension(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
    const size_t dot = path.rfind(u'.');
    if (dot != std::u16string_view::npos) path = path.substr(0, dot);
    return path;
}

char16_t asciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Leading blanks and a sign allowed, stops at the first non-digit; -1 without any digit.
// At most nine digits arrive here, so the value cannot overflow.
int32_t readDecimal(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size() || text[i] < u'0' || text[i] > u'9') return -1;
    int32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

} // namespace

HRESULT nuboDecodePictureName(const char16_t* path, QRLNUBO_DECODEDFILENAME* out) {
    if (!out) return E_INVALIDARG;
    out->Camera = u'?';
    out->PanPosition = -1;
    if (!path) return E_INVALIDARG;

    const std::u16string_view name = nameWithoutExtension(path);
    if (name.size() < kTailLength) return E_INVALIDARG;
    char16_t tail[kTailLength];
    const std::u16string_view last = name.substr(name.size() - kTailLength);
    for (size_t i = 0; i < kTailLength; ++i) tail[i] = asciiUpper(last[i]);
    if (tail[0] != u'-') return E_FAIL;

    out->Camera = tail[1];
    out->PanPosition = readDecimal(std::u16string_view(tail + 2, kTailLength - 2));
    const bool knownCamera = out->Camera == u'D' || out->Camera == u'E' || out->Camera == u'U';
    const bool panInRange = out->PanPosition >= 0 && out->PanPosition <= kMaxPanPosition;
    return knownCamera && panInRange ? S_OK : E_FAIL;
}
