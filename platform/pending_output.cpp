// Temporary names beside an output and the move into place, with the backup naming rule.
#include "platform/pending_output.h"

#include "platform/file_io.h"
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>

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

} // namespace

std::string withExtension(const std::string& path, const std::string& extension)
{
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    const size_t stemEnd = dot == std::string::npos || dot < nameStart ? path.size() : dot;
    return path.substr(0, stemEnd) + extension;
}

PendingOutput::~PendingOutput() { discard(); }

int PendingOutput::create(const std::string& finalPath)
{
    static std::atomic<unsigned> counter{0};
    discard();
    final_ = finalPath;
    const size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            folder + "." + name + "." + std::to_string(processId()) + "-" + std::to_string(counter++) + ".part";
        const int file = openFile(candidate.c_str(), Access::Write, Creation::CreateNew);
        if (file != invalidFile) {
            closeFile(file);
            temporary_ = std::move(candidate);
            return 0;
        }
        if (lastError() != EEXIST)
            return errorOr(EIO);
    }
    return EEXIST;
}

int PendingOutput::commit(Replace replace)
{
    if (temporary_.empty())
        return ENOENT;
    errno = 0;
    int error = 0;
    std::string backup;
    if (replace == Replace::KeepBackup && exists(final_))
        error = moveToBackup(final_, backup);
    if (error == 0 && replaceFile(temporary_.c_str(), final_.c_str()) != 0) {
        error = errorOr(EIO);
        // The earlier output goes back under its name.
        if (!backup.empty())
            replaceFile(backup.c_str(), final_.c_str());
    }
    if (error != 0) {
        discard();
        return error;
    }
    temporary_.clear();
    return 0;
}

void PendingOutput::discard()
{
    if (!temporary_.empty())
        deleteFile(temporary_.c_str());
    temporary_.clear();
}

} // namespace platform
