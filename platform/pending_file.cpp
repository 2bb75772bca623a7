// Outputs under a temporary name beside their final one, the move into place with the ".bak"
// rule, and the removal of whatever was not finished.
#include "platform/pending_file.h"

#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Moves the finished file to its final name; on failure the earlier output keeps its name.
int moveIntoPlace(const std::string& temporary, const std::string& final, Replace replace)
{
    errno = 0;
    std::string backup;
    if (replace == Replace::KeepBackup && exists(final)) {
        backup = withExtension(final, ".bak");
        if ((::unlink(backup.c_str()) != 0 && errno != ENOENT) || ::rename(final.c_str(), backup.c_str()) != 0)
            return errorOr(EIO);
    }
    if (::rename(temporary.c_str(), final.c_str()) == 0)
        return 0;
    const int error = errorOr(EIO);
    if (!backup.empty())
        ::rename(backup.c_str(), final.c_str());
    return error;
}

// The move into place lasts only once the folder is flushed; a failure here loses nothing now.
void syncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file >= 0) {
        ::fsync(file);
        ::close(file);
    }
}

} // namespace

std::string withExtension(const std::string& path, const std::string& extension)
{
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    const size_t stemEnd = dot == std::string::npos || dot < nameStart ? path.size() : dot;
    return path.substr(0, stemEnd) + extension;
}

PendingFile::PendingFile(size_t capacity) : sink_(invalidFile), writer_(sink_, capacity) {}

PendingFile::~PendingFile() { discard(); }

int PendingFile::create(const std::string& finalPath)
{
    static std::atomic<unsigned> counter{0};
    discard();
    writer_.reset();
    final_ = finalPath;
    const size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
        const int file = openFile(candidate.c_str(), Access::Write, Creation::CreateNew);
        if (file != invalidFile) {
            file_ = file;
            sink_ = FileSink(file);
            temporary_ = std::move(candidate);
            return 0;
        }
        if (lastError() != EEXIST)
            return errorOr(EIO);
    }
    return EEXIST;
}

int PendingFile::fillFrom(const std::string& source)
{
    if (temporary_.empty())
        return ENOENT;
    close();
    if (::unlink(temporary_.c_str()) == 0 && ::link(source.c_str(), temporary_.c_str()) == 0)
        return 0;
    std::error_code failure;
    std::filesystem::copy_file(source, temporary_, std::filesystem::copy_options::overwrite_existing, failure);
    return failure ? failure.value() : 0;
}

bool PendingFile::close()
{
    if (file_ == invalidFile)
        return true;
    const bool closed = closeFile(file_) == 0;
    if (!closed)
        writer_.fail(lastError());
    file_ = invalidFile;
    sink_ = FileSink(invalidFile);
    return closed;
}

int PendingFile::finish(Replace replace, Durability durability)
{
    if (temporary_.empty())
        return ENOENT;
    writer_.flush();
    if (durability == Durability::Synced && file_ != invalidFile) {
        struct stat earlier;
        if (::stat(final_.c_str(), &earlier) == 0)
            ::fchmod(file_, earlier.st_mode & 07777);
        if (!writer_.failed() && ::fsync(file_) != 0)
            writer_.fail(lastError());
    }
    close();
    int error = writer_.error();
    if (error == 0)
        error = moveIntoPlace(temporary_, final_, replace);
    if (error != 0) {
        discard();
        return error;
    }
    temporary_.clear();
    if (durability == Durability::Synced)
        syncFolderOf(final_);
    return 0;
}

void PendingFile::discard()
{
    close();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace platform
