// Percent-escaping of URL text: upper-case hexadecimal escapes for every byte outside
// '!'..'~' and for the characters of "%:?$=+"; decoding reads '+' as a space.
#pragma once

#include "core/qls_string.h"

namespace qlsCore {

// 0..15 for a hexadecimal digit of either case, -1 for any other character.
int hexValueOf(char c);
bool urlMustEncodeCharacter(char c);
// The character itself, or its "%XX" escape when it must be encoded.
QLSString urlEncodeCharacter(char c);
QLSString urlEncode(const QLSString& text);
// "%XX" gives the byte, "%%" a percent sign and '+' a space; a '%' that starts neither is
// kept as it is.
QLSString urlDecode(const QLSString& text);

} // namespace qlsCore
