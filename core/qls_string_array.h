// A growable list of heap-held QLSString values with name=value lookups.
#pragma once

#include "core/qls_string.h"
#include "core/root.h"

namespace qlsCore {

class QLSStringArray : public QLSRootClass {
public:
    // The item array grows and shrinks by whole growth steps (at least 1).
    explicit QLSStringArray(int growthStep = 16);
    QLSStringArray(const QLSStringArray& other);
    QLSStringArray& operator=(const QLSStringArray& other);
    ~QLSStringArray() override;

    void Clear();
    // Index of the new element, -1 when the item array cannot grow.
    int Add(const QLSString& text);
    int Add(const char* text);
    // Adds "name=value".
    int Add(const QLSString& name, const QLSString& value);
    // The new count, -1 for an index out of range.
    int Delete(int index);

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }
    // The caller keeps index within the count.
    QLSString& operator[](int index) { return *items_[index]; }
    const QLSString& operator[](int index) const { return *items_[index]; }
    const QLSString& Get(int index) const { return *items_[index]; }

    // A name is the text before the first '=' when that is not the first character.
    int IndexOfName(const QLSString& name) const;
    QLSString GetNameByIndex(int index) const;
    QLSString GetValueByIndex(int index) const;
    QLSString GetValueByName(const QLSString& name) const;

private:
    bool Reallocate(int capacity);

    QLSString** items_ = nullptr;
    int capacity_ = 0;
    int growthStep_;
    int count_ = 0;
};

} // namespace qlsCore
