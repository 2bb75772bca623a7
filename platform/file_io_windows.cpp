// Windows implementation of the file calls: C runtime descriptors opened through the wide calls,
// always in binary mode (text mode would turn line ends around and stop reading at byte 0x1A).
#include "platform/file_io.h"

#include "platform/windows_text.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

namespace {

// Any Access value other than Read and Write falls through to read-write access.
int accessFlags(Access access)
{
    switch (access) {
    case Access::Read: return _O_RDONLY;
    case Access::Write: return _O_WRONLY;
    case Access::ReadWrite: break;
    }
    return _O_RDWR;
}

// OpenExisting adds no flag, so a missing file makes the open fail with ENOENT. CreateNew adds
// _O_EXCL, so an existing file fails with EEXIST. CreateAlways cuts an existing file to zero
// length.
int creationFlags(Creation creation)
{
    switch (creation) {
    case Creation::CreateNew: return _O_CREAT | _O_EXCL;
    case Creation::OpenAlways: return _O_CREAT;
    case Creation::CreateAlways: return _O_CREAT | _O_TRUNC;
    case Creation::OpenExisting: break;
    }
    return 0;
}

// _read and _write move at most INT_MAX bytes a call.
constexpr int64_t maxStep = INT_MAX;

// Clamps the bytes left to what one call can move. For example, 3,000,000,000 remaining gives
// 2,147,483,647, and the loops in readFile and writeFile come back for the rest.
unsigned step(int64_t remaining) { return static_cast<unsigned>(remaining < maxStep ? remaining : maxStep); }

} // namespace

int openFile(const char* path, Access access, Creation creation)
{
    if (path == nullptr) {
        errno = EINVAL;
        return invalidFile;
    }
    const std::wstring wide = widen(path);
    if (wide.empty()) {
        // An empty path is reported as a missing name. A non-empty path that widens to an empty
        // string is reported as EINVAL.
        errno = *path == '\0' ? ENOENT : EINVAL;
        return invalidFile;
    }
    // Windows refuses to open a folder as a file with EACCES; the callers expect EISDIR.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // When the attributes cannot be read, for example for a missing name, the open goes ahead so
    // that _wsopen_s reports its own error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return invalidFile;
    }
    int file = invalidFile;
    // _O_NOINHERIT keeps the descriptor out of child processes.
    const int flags = accessFlags(access) | creationFlags(creation) | _O_BINARY | _O_NOINHERIT;
    // _SH_DENYNO lets other opens read and write the file meanwhile. The permission bits only
    // count when this call creates the file, and _S_IWRITE keeps a new file from being read-only.
    const errno_t error = ::_wsopen_s(&file, wide.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        // _wsopen_s gives its failure as its return value, so the code is copied into errno for
        // the callers.
        errno = error;
        return invalidFile;
    }
    return file;
}

FILE* openStream(const char* path, const char* mode)
{
    // A null path and one that widens to nothing are both reported as ENOENT.
    const std::wstring wide = path != nullptr ? widen(path) : std::wstring();
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return ::_wfopen(wide.c_str(), widen(mode).c_str());
}

// The C runtime's own result is folded to 0 or -1 here and in syncFile.
int closeFile(int file) { return ::_close(file) == 0 ? 0 : -1; }

// Reads until count bytes are in or a zero read marks the end of the file, so a short result means
// the end was reached. A count of zero or less returns 0 without reading.
int64_t readFile(int file, void* buffer, int64_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    int64_t moved = 0;
    while (moved < count) {
        const int got = ::_read(file, bytes + moved, step(count - moved));
        // An error after some bytes arrived returns the bytes already in the buffer. The result is
        // -1 only when none were read.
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
        const int put = ::_write(file, bytes + moved, step(count - moved));
        if (put < 0)
            return moved > 0 ? moved : -1;
        // A zero-byte write makes no progress. It is reported as ENOSPC with the short count
        // rather than looping forever.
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
    // No positioned write on descriptors: the position is kept and put back.
    const int64_t position = ::_lseeki64(file, 0, SEEK_CUR);
    // An offset above INT64_MAX turns negative in the cast, and the seek fails before anything is
    // written.
    if (position < 0 || ::_lseeki64(file, static_cast<int64_t>(offset), SEEK_SET) < 0)
        return -1;
    const int64_t moved = writeFile(file, buffer, count);
    // The write's errno is kept so that the seek back cannot overwrite the reason the write
    // stopped.
    const int error = errno;
    // Even after a successful write, a failed seek back reports -1, because the descriptor is not
    // at its old position.
    if (::_lseeki64(file, position, SEEK_SET) < 0)
        return -1;
    errno = error;
    return moved;
}

int syncFile(int file) { return ::_commit(file) == 0 ? 0 : -1; }

int64_t seekFile(int file, int64_t offset, SeekOrigin origin)
{
    // Any origin other than Current and End counts from the start of the file.
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == SeekOrigin::End)
        whence = SEEK_END;
    const int64_t position = ::_lseeki64(file, offset, whence);
    return position < 0 ? -1 : position;
}

int64_t fileSize(int file)
{
    struct _stat64 status;
    if (::_fstat64(file, &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

} // namespace platform
