// Four- and eight-character tags held in one unsigned value, first character in the
// lowest byte and unused bytes zero.
#pragma once

#include "core/qls_string.h"

#include <cstdint>

namespace qlsCore {

class qrlMChar4 {
public:
    qrlMChar4() = default;
    qrlMChar4(uint32_t value) : value_(value) {}
    // The first four characters, zero-padded.
    qrlMChar4(const char* text);
    qrlMChar4(const QLSString& text);

    operator uint32_t() const { return value_; }
    operator QLSString() const { return QLSString::FromMultiChar4(*this); }

    bool operator==(const qrlMChar4& other) const { return value_ == other.value_; }
    bool operator==(uint32_t value) const { return value_ == value; }
    bool operator==(const char* text) const { return value_ == qrlMChar4(text).value_; }

private:
    uint32_t value_ = 0;
};

class qrlMChar8 {
public:
    qrlMChar8() = default;
    qrlMChar8(uint64_t value) : value_(value) {}
    // The first eight characters, zero-padded.
    qrlMChar8(const char* text);
    qrlMChar8(const QLSString& text);

    operator uint64_t() const { return value_; }
    operator QLSString() const { return QLSString::FromMultiChar8(*this); }

    bool operator==(const qrlMChar8& other) const { return value_ == other.value_; }
    bool operator==(uint64_t value) const { return value_ == value; }
    bool operator==(const char* text) const { return value_ == qrlMChar8(text).value_; }

private:
    uint64_t value_ = 0;
};

} // namespace qlsCore
