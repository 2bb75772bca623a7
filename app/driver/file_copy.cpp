// Moves and copies of finished outputs through a temporary name beside them.
#include "app/driver/file_copy.h"

#include "platform/file_system.h"
#include "platform/pending_output.h"

#include <cerrno>
#include <filesystem>

namespace Utility {

namespace {

// Links (on one file system: no bytes to copy) or copies from into the temporary file of output;
// 0 or the errno.
int fillFrom(const std::string& from, const platform::PendingOutput& output)
{
    const std::string& temporary = output.temporaryPath();
    if (platform::deleteFile(temporary.c_str()) == 0 && platform::linkFile(from.c_str(), temporary.c_str()) == 0)
        return 0;
    std::error_code failure;
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, failure);
    return failure ? failure.value() : 0;
}

// The source name goes only once the output is in place, so a failure keeps it.
int putInPlace(const std::string& from, const std::string& to, bool move, platform::Replace replace)
{
    platform::PendingOutput output;
    int error = output.create(to);
    if (error == 0)
        error = fillFrom(from, output);
    if (error == 0)
        error = output.commit(replace);
    if (error == 0 && move)
        platform::deleteFile(from.c_str());
    return error;
}

} // namespace

bool utFileExists(const std::string& path)
{
    platform::PathKind kind = platform::PathKind::Missing;
    return platform::examinePath(path.c_str(), kind) == 0 && kind != platform::PathKind::Missing;
}

int utCopyFile(const std::string& from, const std::string& to, bool backup)
{
    return putInPlace(from, to, true, backup ? platform::Replace::KeepBackup : platform::Replace::Overwrite);
}

int utCopyFileReplacing(const std::string& from, const std::string& to)
{
    return putInPlace(from, to, false, platform::Replace::Overwrite);
}

} // namespace Utility
