// Collects string parts and joins them once: `a % b % c` then combine().
#pragma once

#include "core/qls_string.h"
#include "core/qls_string_array.h"
#include "core/root.h"

namespace qlsCore {

// Parts are kept in order until combine(). Copying a builder copies its parts through the array's
// deep copy.
class QLSStringBuilder : public QLSRootClass {
public:
    QLSStringBuilder() = default;
    // Builds the builder used by the free % operators, with first and second as its first two
    // parts.
    QLSStringBuilder(const QLSString& first, const QLSString& second);

    QLSStringBuilder& add(const QLSString& part);
    // Each operator appends and returns the same builder, so calls chain. The % and + forms behave
    // the same.
    QLSStringBuilder& operator%(const QLSString& part) { return add(part); }
    QLSStringBuilder& operator%(const char* part) { return add(QLSString(part)); }
    // A single char becomes a one-character string.
    QLSStringBuilder& operator%(char part) { return add(QLSString(part, 1)); }
    QLSStringBuilder& operator+(const QLSString& part) { return add(part); }
    QLSStringBuilder& operator+(const char* part) { return add(QLSString(part)); }
    QLSStringBuilder& operator+(char part) { return add(QLSString(part, 1)); }

    // All parts in order; empty when there are none.
    QLSString combine() const;

private:
    // The pointer array grows 16 slots at a time.
    QLSStringArray parts_{16};
};

QLSStringBuilder operator%(const QLSString& first, const QLSString& second);
QLSStringBuilder operator%(const QLSString& first, const char* second);
QLSStringBuilder operator%(const QLSString& first, char second);
QLSStringBuilder operator%(const char* first, const QLSString& second);
QLSStringBuilder operator%(char first, const QLSString& second);

} // namespace qlsCore
