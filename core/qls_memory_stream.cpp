// The memory stream's block, grown to the needed size rather than geometrically.
#include "core/qls_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int64_t roundUpToStep(int64_t count)
{
    return (count + QLSMemoryStream::growthStep - 1) / QLSMemoryStream::growthStep * QLSMemoryStream::growthStep;
}

// a + b, held to the range an int64_t can hold.
int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

} // namespace

QLSMemoryStream::QLSMemoryStream(uint64_t initialCapacity) : QLSStream(0)
{
    if (initialCapacity > 0 && initialCapacity <= static_cast<uint64_t>(sizeLimit))
        reserve(static_cast<int64_t>(initialCapacity));
}

QLSMemoryStream::~QLSMemoryStream() { ::operator delete(data_); }

bool QLSMemoryStream::reserve(int64_t needed)
{
    if (needed > sizeLimit)
        return false;
    const int64_t capacity = roundUpToStep(needed);
    if (capacity <= capacity_)
        return true;
    auto* data = static_cast<uint8_t*>(::operator new(static_cast<size_t>(capacity), std::nothrow));
    if (data == nullptr)
        return false;
    if (size_ > 0)
        std::memcpy(data, data_, static_cast<size_t>(size_));
    std::memset(data + size_, 0, static_cast<size_t>(capacity - size_));
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
    return true;
}

int64_t QLSMemoryStream::_read(void* buffer, int64_t count)
{
    count = std::min(count, size_ - position_);
    if (count > 0) {
        std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
        position_ += count;
    }
    return count;
}

int64_t QLSMemoryStream::_write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return count;
    if (count > sizeLimit - position_ || !reserve(position_ + count))
        return -1;
    std::memcpy(data_ + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

int64_t QLSMemoryStream::_seek(QLSStreamPosition from, int64_t offset)
{
    int64_t target = offset;
    if (from == spCurrent)
        target = saturatingAdd(position_, offset);
    else if (from == spEnd)
        target = offset == INT64_MIN ? INT64_MAX : saturatingAdd(size_, -offset);
    position_ = std::clamp<int64_t>(target, 0, size_);
    return position_;
}

int64_t QLSMemoryStream::_getPosition() { return position_; }

int64_t QLSMemoryStream::_getSize() { return size_; }

int64_t QLSMemoryStream::_sync() { return 0; }
