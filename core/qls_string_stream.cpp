// The string stream's back end over the copy-on-write library string.
#include "core/qls_string_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

QLSStringStream::QLSStringStream(uint64_t n) : QLSStream(0)
{
    // Sizes of zero or above INT_MAX leave the content empty, because string lengths are int.
    if (n > 0 && n <= INT_MAX)
        content_.SetString(' ', static_cast<int>(n));
}

int64_t QLSStringStream::_read(void* buffer, int64_t count)
{
    const int64_t length = content_.GetLength();
    // Reads stop at the content's end, so reading at or past it returns 0 rather than an error.
    if (count > length - position_)
        count = length - position_;
    if (count <= 0)
        return 0;
    std::memcpy(buffer, content_.getCString() + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t QLSStringStream::_write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return count;
    // Library strings measure themselves in int.
    if (count > INT_MAX - position_)
        return -1;
    // The check above keeps position_ + count within int.
    const int end = static_cast<int>(position_ + count);
    const int length = content_.GetLength();
    if (end > length) {
        // The gap is padded with spaces first. If the string did not reach the needed length, -1
        // is returned before any byte of buffer is stored.
        content_.Append(qlsCore::QLSString(' ', end - length));
        if (content_.GetLength() != end)
            return -1;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    // Bytes are stored one at a time with SetChar, and position_ moves on with each one.
    for (int64_t i = 0; i < count; ++i)
        content_.SetChar(static_cast<int>(position_++), bytes[i]);
    return count;
}

int64_t QLSStringStream::_seek(QLSStreamPosition from, int64_t offset)
{
    const int64_t length = content_.GetLength();
    int64_t target = position_;
    // Offsets beyond the int range of a string land outside [0, length] and clamp.
    const int64_t bounded = std::clamp<int64_t>(offset, -int64_t{INT_MAX} - 1, INT_MAX);
    // From the end, a positive offset moves backwards: offset 3 on length 10 lands at 7.
    if (from == spEnd)
        target = length - bounded;
    else if (from == spCurrent)
        target = position_ + bounded;
    else if (from == spBegin)
        target = bounded;
    // Out-of-range targets clamp rather than fail, so the position always stays within the
    // content.
    position_ = std::clamp<int64_t>(target, 0, length);
    return position_;
}

int64_t QLSStringStream::_getPosition() { return position_; }

int64_t QLSStringStream::_getSize() { return content_.GetLength(); }

int64_t QLSStringStream::_sync() { return 0; }
