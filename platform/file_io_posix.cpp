// POSIX implementation of the file calls.
#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int accessFlags(Access access)
{
    switch (access) {
    case Access::Read: return O_RDONLY;
    case Access::Write: return O_WRONLY;
    case Access::ReadWrite: break;
    }
    return O_RDWR;
}

int creationFlags(Creation creation)
{
    switch (creation) {
    case Creation::CreateNew: return O_CREAT | O_EXCL;
    case Creation::OpenAlways: return O_CREAT;
    case Creation::CreateAlways: return O_CREAT | O_TRUNC;
    case Creation::OpenExisting: break;
    }
    return 0;
}

// One system call never moves more than this, so a single step always fits ssize_t.
constexpr int64_t maxStep = SSIZE_MAX;

int64_t step(int64_t remaining) { return remaining < maxStep ? remaining : maxStep; }

} // namespace

int openFile(const char* path, Access access, Creation creation)
{
    if (path == nullptr) {
        errno = EINVAL;
        return invalidFile;
    }
    int file;
    do
        file = ::open(path, accessFlags(access) | creationFlags(creation) | O_CLOEXEC, 0666);
    while (file < 0 && errno == EINTR);
    if (file < 0)
        return invalidFile;
    // Linux opens folders for reading; a file stream over one is never wanted.
    struct stat status;
    if (::fstat(file, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(file);
        errno = EISDIR;
        return invalidFile;
    }
    return file;
}

FILE* openStream(const char* path, const char* mode) { return std::fopen(path, mode); }

int closeFile(int file)
{
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    return ::close(file) == 0 ? 0 : -1;
}

int64_t readFile(int file, void* buffer, int64_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    int64_t moved = 0;
    while (moved < count) {
        const ssize_t got = ::read(file, bytes + moved, static_cast<size_t>(step(count - moved)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return moved > 0 ? moved : -1;
        if (got == 0)
            break;
        moved += got;
    }
    return moved;
}

int64_t writeFile(int file, const void* buffer, int64_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    int64_t moved = 0;
    while (moved < count) {
        const ssize_t put = ::write(file, bytes + moved, static_cast<size_t>(step(count - moved)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return moved > 0 ? moved : -1;
        // A full disk can answer 0 without an error; stop rather than spin, and say why.
        if (put == 0) {
            errno = ENOSPC;
            break;
        }
        moved += put;
    }
    return moved;
}

int64_t writeFileAt(int file, const void* buffer, int64_t count, uint64_t offset)
{
    const auto* data = static_cast<const char*>(buffer);
    int64_t moved = 0;
    while (moved < count) {
        const ssize_t put = ::pwrite(file, data + moved, static_cast<size_t>(step(count - moved)),
                                     static_cast<off_t>(offset + static_cast<uint64_t>(moved)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return moved > 0 ? moved : -1;
        }
        moved += put;
    }
    return moved;
}

int syncFile(int file) { return ::fsync(file) == 0 ? 0 : -1; }

int64_t seekFile(int file, int64_t offset, SeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == SeekOrigin::End)
        whence = SEEK_END;
    const off_t position = ::lseek(file, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t fileSize(int file)
{
    struct stat status;
    if (::fstat(file, &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

} // namespace platform
