// QLSStringArray: item array growth and shrinking by whole steps, name=value lookups.
#include "core/qls_string_array.h"

#include "core/debug.h"

#include <climits>
#include <new>

namespace qlsCore {

namespace {

// The position of the '=' that ends a name, -1 when the text has none (or starts with it).
int nameEnd(const QLSString& text)
{
    // Only a position above zero counts, so a leading '=' gives -1 just like a missing one: "=abc"
    // has no name and no value.
    const int equals = text.Find('=');
    return equals > 0 ? equals : -1;
}

} // namespace

// A step of zero or less becomes 1, so the growth loop in Add always advances and Delete's shrink
// loop never divides the array into empty steps.
QLSStringArray::QLSStringArray(int growthStep) : growthStep_(growthStep > 0 ? growthStep : 1) {}

// Each item is re-added as a new heap string, so the two arrays never share QLSString objects. The
// capacity is rebuilt step by step, not copied.
QLSStringArray::QLSStringArray(const QLSStringArray& other) : QLSRootClass(other), growthStep_(other.growthStep_)
{
    for (int i = 0; i < other.count_; ++i)
        Add(other[i]);
}

QLSStringArray& QLSStringArray::operator=(const QLSStringArray& other)
{
    if (this != &other) {
        // Clear runs only after the self-check, so assigning an array to itself does not delete
        // the items it is about to copy.
        Clear();
        growthStep_ = other.growthStep_;
        for (int i = 0; i < other.count_; ++i)
            Add(other[i]);
    }
    return *this;
}

QLSStringArray::~QLSStringArray()
{
    Clear();
}

void QLSStringArray::Clear()
{
    // The array owns every string it points to, so each one is deleted here before the pointer
    // array itself.
    for (int i = 0; i < count_; ++i)
        delete items_[i];
    delete[] items_;
    items_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

bool QLSStringArray::Reallocate(int capacity)
{
    // Only the first count_ pointers move to the fresh array and the rest are nulled. The strings
    // themselves stay where they are. On allocation failure the old array is kept untouched.
    // Capacity never drops below count_ from Add or Delete.
    auto* items = new (std::nothrow) QLSString*[capacity];
    if (!items)
        return false;
    for (int i = 0; i < capacity; ++i)
        items[i] = i < count_ ? items_[i] : nullptr;
    delete[] items_;
    items_ = items;
    capacity_ = capacity;
    return true;
}

int QLSStringArray::Add(const QLSString& text)
{
    bool stored = count_ < capacity_;
    if (!stored) {
        int capacity = capacity_;
        // Grows from the current capacity until it passes count_, stopping before INT_MAX would
        // overflow. With step 16, capacity 32 and count 32, capacity becomes 48. If it cannot pass
        // count_, stored stays false and Add returns -1.
        while (capacity <= count_ && capacity <= INT_MAX - growthStep_)
            capacity += growthStep_;
        stored = capacity > count_ && Reallocate(capacity);
    }
    // No string is allocated when the array could not grow, so both failures reach the one error
    // path.
    QLSString* item = stored ? new (std::nothrow) QLSString(text) : nullptr;
    if (!item) {
        dbg::show1(100, "    ERROR! Data allocation failed.");
        return -1;
    }
    items_[count_] = item;
    return count_++;
}

int QLSStringArray::Add(const char* text)
{
    return Add(QLSString(text));
}

int QLSStringArray::Add(const QLSString& name, const QLSString& value)
{
    // The text goes through Format, so it is cut at QLSString::kMaxFormatted characters. A '='
    // inside the name moves where later lookups split it.
    return Add(QLSString::Format("%s=%s", name.getCString(), value.getCString()));
}

int QLSStringArray::Delete(int index)
{
    if (index < 0 || index >= count_)
        return -1;
    delete items_[index];
    // Later pointers shift down one slot to keep the order, and the vacated last slot is nulled.
    for (int i = index; i + 1 < count_; ++i)
        items_[i] = items_[i + 1];
    items_[--count_] = nullptr;
    // Shrink only while more than one step would still be free, so that one add after a
    // delete never reallocates.
    int capacity = capacity_;
    // With step 16, capacity 64 and count falling to 31: 64-16-31=17 is more than 16, so capacity
    // becomes 48. Then 48-16-31=1, and the loop stops. Capacity never goes below one step.
    while (capacity - growthStep_ >= growthStep_ && capacity - growthStep_ - count_ > growthStep_)
        capacity -= growthStep_;
    // If the shrink fails, the larger array simply stays in use.
    if (capacity != capacity_)
        Reallocate(capacity);
    return count_;
}

int QLSStringArray::IndexOfName(const QLSString& name) const
{
    if (name.IsEmpty())
        return -1;
    // The first item whose name matches through CompareIC wins, so a repeated name hides the later
    // entries.
    for (int i = 0; i < count_; ++i)
        if (GetNameByIndex(i).CompareIC(name) == 0)
            return i;
    return -1;
}

QLSString QLSStringArray::GetNameByIndex(int index) const
{
    const QLSString& text = Get(index);
    const int equals = nameEnd(text);
    return equals > 0 ? text.Left(equals) : QLSString();
}

QLSString QLSStringArray::GetValueByIndex(int index) const
{
    const QLSString& text = Get(index);
    const int equals = nameEnd(text);
    // The value is everything after the first '=', further '=' included. An item with no name,
    // such as "=x", gives an empty value.
    return equals > 0 ? text.Copy(equals + 1, -1) : QLSString();
}

QLSString QLSStringArray::GetValueByName(const QLSString& name) const
{
    const int index = IndexOfName(name);
    // A missing name and a name with an empty value both return an empty string.
    return index >= 0 ? GetValueByIndex(index) : QLSString();
}

} // namespace qlsCore
