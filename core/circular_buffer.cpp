// Ring logic: every copy into or out of the ring is done in at most two pieces, up to the end
// of the storage and then from its beginning.
#include "core/circular_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

const char* QLSCircularBuffer0::_classname() { return "QLSCircularBuffer0"; }

int QLSCircularBuffer0::storageIndex(int offset) const
{
    const int64_t length = GetBufferLength();
    const int64_t index = (static_cast<int64_t>(start_) + offset) % length;
    return static_cast<int>(index < 0 ? index + length : index);
}

void QLSCircularBuffer0::copyOut(int offset, void* out, int n) const
{
    const int index = storageIndex(offset);
    const int first = std::min(n, GetBufferLength() - index);
    std::memcpy(out, GetBuffer() + index, static_cast<size_t>(first));
    std::memcpy(static_cast<char*>(out) + first, GetBuffer(), static_cast<size_t>(n - first));
}

void QLSCircularBuffer0::remove(int n)
{
    if (n <= 0)
        return;
    start_ = storageIndex(n);
    count_ -= n;
}

void QLSCircularBuffer0::resetStored(int count)
{
    start_ = 0;
    count_ = count;
}

int QLSCircularBuffer0::Add(const void* data, int n)
{
    const int length = GetBufferLength();
    if (data == nullptr || n <= 0 || length <= 0)
        return 0;
    const int added = std::min(n, length - count_);
    if (added <= 0)
        return 0;
    const int index = storageIndex(count_);
    const int first = std::min(added, length - index);
    std::memcpy(GetBuffer() + index, data, static_cast<size_t>(first));
    std::memcpy(GetBuffer(), static_cast<const char*>(data) + first, static_cast<size_t>(added - first));
    count_ += added;
    return added;
}

int QLSCircularBuffer0::Peek(int offset, void* out, int n)
{
    if (out == nullptr || n <= 0 || offset < 0 || offset >= count_)
        return 0;
    const int copied = std::min(n, count_ - offset);
    copyOut(offset, out, copied);
    return copied;
}

int QLSCircularBuffer0::Peek(void* out, int n) { return Peek(0, out, n); }

int QLSCircularBuffer0::Read(void* out, int n)
{
    const int copied = Peek(0, out, n);
    remove(copied);
    if (count_ == 0)
        start_ = 0;
    return copied;
}

int QLSCircularBuffer0::ReadAll(void* out, int n)
{
    Peek(0, out, n);
    if (n <= 0 || count_ < n)
        return 0;
    remove(n);
    if (count_ == 0)
        start_ = 0;
    return n;
}

int QLSCircularBuffer0::Skip(int n)
{
    if (n < 0 || count_ < n)
        return -1;
    remove(n);
    return n;
}

int QLSCircularBuffer0::Clear()
{
    start_ = count_ = 0;
    return GetBufferLength();
}

int QLSCircularBuffer0::GetAt(int i)
{
    if (GetBufferLength() <= 0)
        return -1;
    return static_cast<unsigned char>(GetBuffer()[storageIndex(i)]);
}

int QLSCircularBuffer0::PeekChar(int offset)
{
    if (offset < 0 || offset >= count_)
        return -1;
    return GetAt(offset);
}

int QLSCircularBuffer0::PeekUInt8(int offset, unsigned char& value)
{
    const int byte = PeekChar(offset);
    if (byte < 0)
        return -1;
    value = static_cast<unsigned char>(byte);
    return 1;
}

int QLSCircularBuffer0::PeekUInt16(int offset, unsigned short& value)
{
    return Peek(offset, &value, sizeof value);
}

int QLSCircularBuffer0::PeekUInt32(int offset, unsigned int& value)
{
    return Peek(offset, &value, sizeof value);
}

int QLSCircularBuffer0::SkipUInt8() { return Skip(1); }
int QLSCircularBuffer0::SkipUInt16() { return Skip(2); }
int QLSCircularBuffer0::SkipUInt32() { return Skip(4); }

int QLSCircularBuffer0::ReadUInt8(unsigned char& value) { return ReadAll(&value, sizeof value); }
int QLSCircularBuffer0::ReadUInt16(unsigned short& value) { return ReadAll(&value, sizeof value); }
int QLSCircularBuffer0::ReadUInt32(unsigned int& value) { return ReadAll(&value, sizeof value); }

int QLSCircularBuffer0::ReadChar()
{
    unsigned char byte = 0;
    return ReadAll(&byte, 1) == 1 ? byte : -1;
}

QLSCircularBuffer::QLSCircularBuffer(int size) { SetBufferSize(size); }

const char* QLSCircularBuffer::_classname() { return "QLSCircularBuffer"; }

int QLSCircularBuffer::GetBufferLength() const { return length_; }

char* QLSCircularBuffer::GetBuffer() const { return storage_.get(); }

int QLSCircularBuffer::SetBufferSize(int size)
{
    if (size <= 0)
        size = 1024;
    std::unique_ptr<char[]> block(new (std::nothrow) char[static_cast<size_t>(size)]());
    if (!block)
        return -1;
    const int moved = Peek(0, block.get(), size);
    storage_ = std::move(block);
    length_ = size;
    resetStored(moved);
    return size;
}
