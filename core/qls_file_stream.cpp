// The file stream over the platform's file calls.
#include "core/qls_file_stream.h"

#include "core/debug.h"
#include "platform/file_io.h"

#include <cstring>

namespace {

constexpr int openHandlesBalance = 1111;

platform::Access accessOf(unsigned flags)
{
    switch (flags & QLSFileStream::ofReadWrite) {
    case QLSFileStream::ofRead: return platform::Access::Read;
    case QLSFileStream::ofWrite: return platform::Access::Write;
    default: return platform::Access::ReadWrite;
    }
}

platform::Creation creationOf(unsigned flags)
{
    if (flags & QLSFileStream::ofCreateAlways)
        return platform::Creation::CreateAlways;
    if (flags & QLSFileStream::ofCreateNew)
        return platform::Creation::CreateNew;
    if (flags & QLSFileStream::ofOpenAlways)
        return platform::Creation::OpenAlways;
    return platform::Creation::OpenExisting;
}

} // namespace

QLSFileStream::QLSFileStream(uint64_t bufferCapacity) : QLSStream(bufferCapacity) {}

QLSFileStream::~QLSFileStream()
{
    // The base only frees the buffer, so pending bytes must reach the file here.
    if (_bufWrite() == 0)
        _sync();
    if (isOpen()) {
        const int handle = handle_;
        handle_ = -1;
        dbg::balanceSub(openHandlesBalance);
        platform::closeFile(handle);
    }
}

int QLSFileStream::Open(const char* path, unsigned flags)
{
    if (isOpen())
        return -1;
    handle_ = platform::openFile(path, accessOf(flags), creationOf(flags));
    if (!isOpen()) {
        handle_ = -1;
        const int error = platform::lastError();
        return error > 0 ? -error : error;
    }
    dbg::balanceAdd(openHandlesBalance, "QLSFileStream");
    _strCopyLimited(path_, path, pathSize);
    return 0;
}

int QLSFileStream::Close()
{
    int result = _bufWrite();
    if (result == 0)
        result = static_cast<int>(_sync());
    if (!isOpen())
        return result < 0 ? result : -1;
    const int handle = handle_;
    handle_ = -1;
    dbg::balanceSub(openHandlesBalance);
    return platform::closeFile(handle) == 0 ? 0 : -1;
}

int QLSFileStream::Stat(struct stat* out)
{
    if (out == nullptr || !isOpen())
        return -1;
    const int64_t size = platform::fileSize(handle_);
    if (size < 0)
        return -1;
    std::memset(out, 0, sizeof *out);
    out->st_size = static_cast<off_t>(static_cast<uint32_t>(size));
    return 0;
}

int64_t QLSFileStream::_read(void* buffer, int64_t count)
{
    if (!isOpen() || count < 0)
        return -1;
    return platform::readFile(handle_, buffer, count);
}

int64_t QLSFileStream::_write(const void* buffer, int64_t count)
{
    if (!isOpen() || count < 0)
        return -1;
    return platform::writeFile(handle_, buffer, count);
}

int64_t QLSFileStream::_seek(QLSStreamPosition from, int64_t offset)
{
    if (!isOpen())
        return -1;
    switch (from) {
    case spCurrent: return platform::seekFile(handle_, offset, platform::SeekOrigin::Current);
    case spEnd:
        if (offset == INT64_MIN)
            return -1;
        return platform::seekFile(handle_, -offset, platform::SeekOrigin::End);
    default: return platform::seekFile(handle_, offset, platform::SeekOrigin::Begin);
    }
}

int64_t QLSFileStream::_getPosition()
{
    if (!isOpen())
        return -1;
    return platform::seekFile(handle_, 0, platform::SeekOrigin::Current);
}

int64_t QLSFileStream::_getSize()
{
    if (!isOpen())
        return -1;
    return platform::fileSize(handle_);
}

int64_t QLSFileStream::_sync() { return 0; }
