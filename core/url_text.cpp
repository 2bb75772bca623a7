// URL percent-escaping and its reverse.
#include "core/url_text.h"

#include <cstring>
#include <string>

namespace qlsCore {

namespace {

void appendEncoded(std::string& out, char c)
{
    if (!urlMustEncodeCharacter(c)) {
        out += c;
        return;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += "0123456789ABCDEF"[byte >> 4];
    out += "0123456789ABCDEF"[byte & 0x0F];
}

QLSString fromBytes(const std::string& bytes)
{
    QLSString text;
    text.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
    return text;
}

} // namespace

int hexValueOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool urlMustEncodeCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < '!' || byte > '~' || std::strchr("%:?$=+", c) != nullptr;
}

QLSString urlEncodeCharacter(char c)
{
    std::string out;
    appendEncoded(out, c);
    return fromBytes(out);
}

QLSString urlEncode(const QLSString& text)
{
    std::string out;
    for (const char* p = text.getCString(); *p; ++p)
        appendEncoded(out, *p);
    return fromBytes(out);
}

QLSString urlDecode(const QLSString& text)
{
    std::string out;
    const char* p = text.getCString();
    while (*p) {
        if (*p == '+') {
            out += ' ';
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            p += 2;
        } else if (p[0] == '%' && hexValueOf(p[1]) >= 0 && hexValueOf(p[2]) >= 0) {
            out += static_cast<char>(hexValueOf(p[1]) * 16 + hexValueOf(p[2]));
            p += 3;
        } else {
            out += *p++;
        }
    }
    return fromBytes(out);
}

} // namespace qlsCore
