// An output written under a temporary name in its final folder and moved into place only once
// complete: a failed or cancelled write never leaves a partial file under the final name and
// never touches an earlier file of that name.
#pragma once

#include <string>

namespace platform {

enum class Replace {
    Overwrite,   // an earlier file of the final name is replaced
    // An earlier file of the final name is kept under a backup name that replaces nothing:
    // "<stem>.bak" where that is free, else "<name>.bak", else "<name> (2).bak", (3) ...
    KeepBackup,
};

class PendingOutput {
public:
    PendingOutput() = default;
    // Removes the temporary file unless it was committed.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates an empty file under a fresh hidden name beside finalPath, for the caller to open
    // and write. 0, or the errno of the failed creation.
    [[nodiscard]] int create(const std::string& finalPath);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& finalPath() const { return final_; }

    // Moves the complete, closed temporary file to the final name. 0, or the errno of what
    // failed; then the temporary file is removed and an earlier file keeps its name.
    [[nodiscard]] int commit(Replace replace = Replace::Overwrite);
    // Removes the temporary file (a failed or cancelled output).
    void discard();

private:
    std::string final_;
    std::string temporary_;
};

// path with its extension (from the last '.' of its file name) replaced by extension.
std::string withExtension(const std::string& path, const std::string& extension);

} // namespace platform
