// A fresh folder in the temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include "platform/file_system.h"

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir() : path_(platform::createTempFolder("qrltest-")) {}
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// How many entries a folder holds, files and folders alike.
inline int entriesIn(const std::string& folder)
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace testing_support
