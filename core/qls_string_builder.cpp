// QLSStringBuilder: parts kept as shared strings, joined with one allocation.
#include "core/qls_string_builder.h"

#include <string>

namespace qlsCore {

QLSStringBuilder::QLSStringBuilder(const QLSString& first, const QLSString& second)
{
    add(first);
    add(second);
}

QLSStringBuilder& QLSStringBuilder::add(const QLSString& part)
{
    // If the array cannot grow, this part is left out and the chain goes on.
    parts_.Add(part);
    return *this;
}

QLSString QLSStringBuilder::combine() const
{
    // Parts are appended through getCString, so each part counts only up to its first zero byte.
    // The joined text is then set into the result in one SetBuffer call.
    std::string joined;
    for (int i = 0; i < parts_.GetCount(); ++i)
        joined += parts_[i].getCString();
    QLSString result;
    result.SetBuffer(joined.data(), static_cast<int>(joined.size()));
    return result;
}

QLSStringBuilder operator%(const QLSString& first, const QLSString& second)
{
    // The free operators start a builder from two operands. In "a % b % c" the rest of the chain
    // then goes through the member operators.
    return QLSStringBuilder(first, second);
}

QLSStringBuilder operator%(const QLSString& first, const char* second)
{
    return QLSStringBuilder(first, QLSString(second));
}

QLSStringBuilder operator%(const QLSString& first, char second)
{
    return QLSStringBuilder(first, QLSString(second, 1));
}

QLSStringBuilder operator%(const char* first, const QLSString& second)
{
    return QLSStringBuilder(QLSString(first), second);
}

QLSStringBuilder operator%(char first, const QLSString& second)
{
    return QLSStringBuilder(QLSString(first, 1), second);
}

} // namespace qlsCore
