// Outputs under a temporary name beside their final one, the move into place with the backup
// naming rule, and the removal of whatever was not finished.
#include "platform/pending_file.h"

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace platform {

namespace {

bool exists(const std::string& path)
{
    PathKind kind = PathKind::Missing;
    return examinePath(path.c_str(), kind) != 0 || kind != PathKind::Missing;
}

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Backups of one name beyond these are refused rather than searched for without end.
constexpr int kMaxBackupNames = 1000;

// The candidates for the backup of path, in order: "<stem>.bak", "<name>.bak" (several outputs
// of one stem back up side by side), then "<name> (2).bak", "<name> (3).bak", ...
std::string backupCandidate(const std::string& path, int attempt)
{
    if (attempt == 0)
        return withExtension(path, ".bak");
    if (attempt == 1)
        return path + ".bak";
    return path + " (" + std::to_string(attempt) + ").bak";
}

// Moves path to the first free backup name (the move refuses to replace anything); 0 or the errno.
int moveToBackup(const std::string& path, std::string& backup)
{
    for (int attempt = 0; attempt < kMaxBackupNames; ++attempt) {
        backup = backupCandidate(path, attempt);
        errno = 0;
        if (moveFile(path.c_str(), backup.c_str()) == 0)
            return 0;
        if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR)
            break;
    }
    backup.clear();
    return errorOr(EEXIST);
}

// Moves the finished file to its final name; on failure the earlier output keeps its name.
int moveIntoPlace(const std::string& temporary, const std::string& final, Replace replace)
{
    errno = 0;
    std::string backup;
    if (replace == Replace::KeepBackup && exists(final)) {
        if (const int error = moveToBackup(final, backup); error != 0)
            return error;
    }
    if (replaceFile(temporary.c_str(), final.c_str()) == 0)
        return 0;
    const int error = errorOr(EIO);
    if (!backup.empty())
        replaceFile(backup.c_str(), final.c_str());
    return error;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int writeWholeFile(const std::string& path, const void* bytes, size_t count)
{
    PendingFile file;
    if (const int error = file.create(path); error != 0)
        return error;
    file.writer().write(bytes, count);
    return file.finish();
}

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
            folder + "." + name + "." + std::to_string(processId()) + "-" + std::to_string(counter++) + ".part";
        const int file = openFile(candidate.c_str(), Access::Write, Creation::CreateNew);
        if (file != invalidFile) {
            file_ = file;
            sink_ = FileSink(file);
            temporary_ = std::move(candidate);
            return 0;
        }
        if (lastError() != EEXIST)
            return lastError() != 0 ? lastError() : EIO;
    }
    return EEXIST;
}

int PendingFile::fillFrom(const std::string& source)
{
    if (temporary_.empty())
        return ENOENT;
    close();
    // On one file system a second name is enough: no bytes to copy.
    if (deleteFile(temporary_.c_str()) == 0 && linkFile(source.c_str(), temporary_.c_str()) == 0)
        return 0;
    std::error_code failure;
    std::filesystem::copy_file(utf8Path(source), utf8Path(temporary_), std::filesystem::copy_options::overwrite_existing,
                               failure);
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
        copyPermissions(final_.c_str(), file_);
        if (!writer_.failed() && syncFile(file_) != 0)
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
    // The move lasts only once the folder is flushed; a failure here loses nothing now.
    if (durability == Durability::Synced)
        syncFolder(folderOf(final_));
    return 0;
}

void PendingFile::discard()
{
    close();
    if (!temporary_.empty())
        deleteFile(temporary_.c_str());
    temporary_.clear();
}

} // namespace platform
