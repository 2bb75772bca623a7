// Moves and copies of finished outputs through a temporary name beside them.
#include "app/driver/file_copy.h"

#include "platform/file_system.h"
#include "platform/pending_file.h"

namespace Utility {

namespace {

// The source name goes only once the output is in place, so a failure keeps it.
int putInPlace(const std::string& from, const std::string& to, bool move, platform::Replace replace)
{
    platform::PendingFile output;
    int error = output.create(to);
    if (error == 0)
        error = output.fillFrom(from);
    if (error == 0)
        error = output.finish(replace);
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
