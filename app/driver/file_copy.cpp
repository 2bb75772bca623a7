// Moves and copies of finished outputs.
#include "app/driver/file_copy.h"

#include "app/driver/output_names.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace Utility {

bool utFileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool utCopyFile(const std::string& from, const std::string& to, bool backup)
{
    if (utFileExists(to)) {
        if (backup) {
            const std::string backupPath = changeFileExt(to, ".bak");
            if (utFileExists(backupPath)) {
                std::remove(backupPath.c_str());
                if (utFileExists(backupPath))
                    return false;
            }
            std::rename(to.c_str(), backupPath.c_str());
            if (!utFileExists(backupPath))
                return false;
        } else {
            std::remove(to.c_str());
            if (utFileExists(to))
                return false;
        }
    }
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    return utCopyFileReplacing(from, to);
}

bool utCopyFileReplacing(const std::string& from, const std::string& to)
{
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) && !error;
}

} // namespace Utility
