// POSIX implementation of the file-system calls.
#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Errors of renameat2 that mean "this file system cannot refuse a replacement for you".
bool noReplaceUnsupported(int error)
{
    // Any other errno, such as EEXIST for a present target, is a real failure and goes back to the
    // caller unchanged.
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// Reads a folder, keeping the entries that accept() takes.
template <typename Accept>
FolderListing readFolder(const std::string& folder, Accept accept)
{
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    // An unopenable folder gives an empty listing marked Open with the errno of opendir.
    if (dir == nullptr) {
        listing.failure = ListFailure::Open;
        listing.error = errno;
        return listing;
    }
    for (;;) {
        // readdir tells the end from an error only through errno.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // A read error keeps the names collected so far. A null entry with errno still 0 is
            // the normal end.
            if (errno != 0) {
                listing.failure = ListFailure::Read;
                listing.error = errno;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && accept(name))
            listing.names.push_back(name);
    }
    ::closedir(dir);
    return listing;
}

} // namespace

int moveFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // RENAME_NOREPLACE makes the check for an existing target and the rename one step, with no gap
    // for another file to appear at the target.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!noReplaceUnsupported(errno))
        return -1;
    // link() refuses an existing target by itself; the source name goes once the target exists.
    if (::link(from, to) != 0)
        return -1;
    // Between link and unlink both names lead to the file. When the source cannot be removed, the
    // new name is taken away again, and unlink's errno is restored after that cleanup.
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        errno = error;
        return -1;
    }
    return 0;
}

int replaceFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // rename replaces an existing target in one step, so other openers of the target name find
    // either the old file or the new one.
    return ::rename(from, to) == 0 ? 0 : -1;
}

int linkFile(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::link(from, to) == 0 ? 0 : -1;
}

int deleteFile(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::unlink(path) == 0 ? 0 : -1;
}

int createFolder(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return ::mkdir(path, 0777) == 0 ? 0 : -1;
}

void copyPermissions(const char* existing, int file)
{
    struct stat status;
    // The 07777 mask keeps the permission bits along with setuid, setgid and sticky, and drops the
    // file-type bits of st_mode. A failed stat or fchmod leaves the new file's mode as it was.
    if (existing != nullptr && ::stat(existing, &status) == 0)
        ::fchmod(file, status.st_mode & 07777);
}

void syncFolder(const std::string& folder)
{
    // fsync on the folder's descriptor makes its entries, such as a rename just done, durable.
    // When the folder cannot be opened, nothing happens.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

int examinePath(const char* path, PathKind& kind)
{
    struct stat status;
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // lstat does not follow a final link, so a link, even to a folder, counts as File. Only ENOENT
    // means Missing. Errors such as ENOTDIR or EACCES return -1.
    if (::lstat(path, &status) != 0) {
        if (errno != ENOENT)
            return -1;
        kind = PathKind::Missing;
        return 0;
    }
    kind = S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
    return 0;
}

int checkFolderWritable(const char* folder)
{
    // Making and renaming entries needs both write and search permission on the folder. access
    // checks them for the real user and group IDs.
    return ::access(folder, W_OK | X_OK) == 0 ? 0 : -1;
}

bool modificationTime(const char* path, int64_t& seconds)
{
    struct stat status;
    if (path == nullptr || ::stat(path, &status) != 0)
        return false;
    // Only whole seconds are kept.
    seconds = static_cast<int64_t>(status.st_mtime);
    return true;
}

std::string tempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string createTempFile(const std::string& folder, const std::string& prefix)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += prefix;
    path += "XXXXXX";
    // mkostemp fills the six X's in place and creates the file exclusively, so an existing name is
    // never taken. Folder "/tmp" and prefix "ab" give the template "/tmp/abXXXXXX". An empty
    // folder leaves the name relative to the current folder.
    const int file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0)
        return {};
    ::close(file);
    return path;
}

std::string createTempFolder(const std::string& prefix)
{
    std::string pattern = tempFolder() + "/" + prefix + "XXXXXX";
    // mkdtemp fills the X's in place the same way and creates the folder only under a name not yet
    // taken.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

int processId() { return static_cast<int>(::getpid()); }

std::string programFolder()
{
    std::string path(4096, '\0');
    // readlink writes no terminating NUL and cuts a longer target short. A length that fills the
    // whole buffer may be cut, so it counts as unknown.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/usr/bin/tool" gives "/usr/bin", while "/tool" gives "/", so the root keeps its one
    // delimiter.
    return slash == 0 ? "/" : path.substr(0, slash);
}

FolderListing listFolder(const std::string& folder)
{
    return readFolder(folder, [](const std::string&) { return true; });
}

bool matchesWildcard(const std::string& pattern, const std::string& name, bool caseSensitive)
{
    // A name with an embedded NUL would be cut short by fnmatch; no file carries one.
    if (name.find('\0') != std::string::npos)
        return false;
    // FNM_CASEFOLD compares letters without case. With no other flags, "*" and "?" also match "/"
    // and a leading ".".
    return ::fnmatch(pattern.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) == 0;
}

FolderListing findFiles(const std::string& folder, const std::string& pattern, bool caseSensitive)
{
    return readFolder(folder,
                      [&](const std::string& name) { return matchesWildcard(pattern, name, caseSensitive); });
}

} // namespace platform
