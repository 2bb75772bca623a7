// The batch run's output folder check.
#include "app/driver/output_folder.h"

#include "platform/buffered_writer.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

#include <cerrno>
#include <filesystem>

namespace {

// The errno of a path that cannot be the output folder; 0 when it can. created tells whether
// it was made.
int usableFolder(const std::string& folder, bool& created)
{
    if (folder.empty())
        return ENOENT;
    platform::PathKind kind = platform::PathKind::Missing;
    if (platform::examinePath(folder.c_str(), kind) != 0)
        return platform::lastError();
    if (kind == platform::PathKind::Missing) {
        std::error_code failure;
        std::filesystem::create_directories(platform::utf8Path(folder), failure);
        if (failure)
            return failure.value();
        created = true;
    } else if (kind != platform::PathKind::Folder) {
        return ENOTDIR;
    }
    // Outputs are made and renamed inside it.
    return platform::checkFolderWritable(folder.c_str()) == 0 ? 0 : platform::lastError();
}

} // namespace

OutputFolderCheck prepareOutputFolder(const std::string& folder)
{
    OutputFolderCheck check;
    check.error = usableFolder(folder, check.created);
    if (check.error != 0)
        check.reason = platform::errorText(check.error);
    return check;
}
