// Packing of tag characters into qrlMChar4 / qrlMChar8 and back into strings.
#include "core/multichar.h"

namespace qlsCore {

namespace {

// At most `size` characters, stopping at the text's end, first one in the lowest byte.
uint64_t packTag(const char* text, int size)
{
    uint64_t value = 0;
    for (int i = 0; text && i < size && text[i] != '\0'; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return value;
}

QLSString unpackTag(uint64_t value, int size)
{
    char bytes[8];
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    QLSString text;
    text.SetBuffer(bytes, size);
    return text;
}

} // namespace

qrlMChar4::qrlMChar4(const char* text) : value_(static_cast<uint32_t>(packTag(text, 4))) {}

qrlMChar4::qrlMChar4(const QLSString& text) : value_(static_cast<uint32_t>(packTag(text.getCString(), 4))) {}

qrlMChar8::qrlMChar8(const char* text) : value_(packTag(text, 8)) {}

qrlMChar8::qrlMChar8(const QLSString& text) : value_(packTag(text.getCString(), 8)) {}

QLSString QLSString::FromMultiChar4(const qrlMChar4& tag)
{
    return unpackTag(static_cast<uint32_t>(tag), 4);
}

QLSString QLSString::FromMultiChar8(const qrlMChar8& tag)
{
    return unpackTag(static_cast<uint64_t>(tag), 8);
}

} // namespace qlsCore
