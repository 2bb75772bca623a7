// The buffered writer with its sticky first error, and its file and memory sinks.
#include "platform/buffered_writer.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace platform {

int64_t FileSink::put(const void* bytes, int64_t count) { return writeFile(file_, bytes, count); }

int64_t FileSink::putAt(uint64_t offset, const void* bytes, int64_t count)
{
    return writeFileAt(file_, bytes, count, offset);
}

int64_t MemorySink::put(const void* bytes, int64_t count)
{
    const uint64_t room = limit_ - std::min<uint64_t>(limit_, bytes_.size());
    const auto taken = static_cast<int64_t>(std::min<uint64_t>(room, static_cast<uint64_t>(count)));
    bytes_.append(static_cast<const char*>(bytes), static_cast<size_t>(taken));
    if (taken < count)
        errno = ENOSPC;
    return taken > 0 || count == 0 ? taken : -1;
}

int64_t MemorySink::putAt(uint64_t offset, const void* bytes, int64_t count)
{
    if (offset > bytes_.size() || static_cast<uint64_t>(count) > bytes_.size() - offset) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(bytes_.data() + offset, bytes, static_cast<size_t>(count));
    return count;
}

BufferedWriter::BufferedWriter(ByteSink& sink, size_t capacity) : sink_(sink), capacity_(capacity) {}

bool BufferedWriter::hand(const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    errno = 0;
    const int64_t taken = sink_.put(bytes, static_cast<int64_t>(count));
    if (taken > 0)
        written_ += static_cast<uint64_t>(taken);
    if (taken != static_cast<int64_t>(count))
        fail(errno != 0 ? errno : EIO);
    return !failed();
}

bool BufferedWriter::write(const void* bytes, size_t count)
{
    if (failed())
        return false;
    if (capacity_ == 0)
        return hand(bytes, count);
    const auto* data = static_cast<const char*>(bytes);
    while (count > 0) {
        char* room = reserve(1);
        if (room == nullptr)
            return false;
        const size_t taken = std::min(count, capacity_ - pending_);
        std::memcpy(room, data, taken);
        pending_ += taken;
        data += taken;
        count -= taken;
        if (pending_ == capacity_ && !flush())
            return false;
    }
    return true;
}

bool BufferedWriter::handOver(const void* bytes, size_t count)
{
    if (count < capacity_)
        return write(bytes, count);
    return flush() && hand(bytes, count);
}

char* BufferedWriter::reserve(size_t size)
{
    if (failed() || size > capacity_)
        return nullptr;
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) char[capacity_]);
        if (!buffer_) {
            fail(ENOMEM);
            return nullptr;
        }
    }
    if (capacity_ - pending_ < size && !flush())
        return nullptr;
    return buffer_.get() + pending_;
}

bool BufferedWriter::flush()
{
    if (failed()) {
        pending_ = 0;
        return false;
    }
    const size_t count = pending_;
    pending_ = 0;
    return hand(buffer_.get(), count);
}

bool BufferedWriter::writeAt(uint64_t offset, const void* bytes, size_t count)
{
    if (!flush())
        return false;
    errno = 0;
    if (sink_.putAt(offset, bytes, static_cast<int64_t>(count)) != static_cast<int64_t>(count))
        fail(errno != 0 ? errno : EIO);
    return !failed();
}

void BufferedWriter::fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

void BufferedWriter::reset()
{
    error_ = 0;
    pending_ = 0;
    written_ = 0;
}

std::string errorText(int error)
{
    char text[256];
#ifdef _WIN32
    return ::strerror_s(text, sizeof text, error) == 0 ? text : "unknown error";
#else
    // The GNU form answers a pointer, to its own text or to a static one.
    return ::strerror_r(error, text, sizeof text);
#endif
}

} // namespace platform
