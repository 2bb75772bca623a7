// The one way an output is written: created under a temporary name beside its final one, written
// through one buffered writer and moved into place by finish() only when every write and the
// close succeeded. A file not finished is removed, so a failed or cancelled output never leaves
// a partial file under the final name and never touches an earlier file of that name.
#pragma once

#include "platform/buffered_writer.h"

#include <cstddef>
#include <string>

namespace platform {

enum class Replace {
    Overwrite,   // an earlier file of the final name is replaced
    // An earlier file of the final name is kept under a backup name that replaces nothing:
    // "<stem>.bak" where that is free, else "<name>.bak", else "<name> (2).bak", (3) ...
    KeepBackup,
};

enum class Durability {
    Cached,  // the system writes the file out when it will
    Synced,  // settings: on disk before the move, the move itself flushed, an earlier file's permissions kept
};

class PendingFile {
public:
    // capacity: the writer's buffer; 0 hands every write to the file as it comes.
    explicit PendingFile(size_t capacity = 0);
    // Closes and removes a file that was not finished.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates and opens an empty file under a fresh hidden name beside finalPath (a file created
    // before is removed). 0, or the errno of the failed creation.
    [[nodiscard]] int create(const std::string& finalPath);
    // Where the output's bytes go. Writers with a buffer of their own write to sink(); their
    // failure is handed on with writer().fail() or answered before finish().
    BufferedWriter& writer() { return writer_; }
    ByteSink& sink() { return sink_; }
    // Makes the file a copy of source: a hard link where both share a file system, else the
    // bytes copied. 0 or the errno.
    [[nodiscard]] int fillFrom(const std::string& source);

    // Hands the buffered bytes on, closes the file and moves it to the final name. 0, or the
    // errno of the first failure (a write's, else the close's, else the move's); then the file
    // is removed and an earlier file keeps its name and its bytes.
    [[nodiscard]] int finish(Replace replace = Replace::Overwrite, Durability durability = Durability::Cached);
    // Closes and removes the file (a failed or cancelled output).
    void discard();

    const std::string& finalPath() const { return final_; }
    const std::string& temporaryPath() const { return temporary_; }

private:
    bool close();

    std::string final_;
    std::string temporary_;
    int file_ = -1;
    FileSink sink_;
    BufferedWriter writer_;
};

// Writes bytes as the whole file at path, in place only once complete (an earlier file replaced).
// 0, or the errno of the first failure.
[[nodiscard]] int writeWholeFile(const std::string& path, const void* bytes, size_t count);

// path with its extension (from the last '.' of its file name) replaced by extension.
std::string withExtension(const std::string& path, const std::string& extension);

} // namespace platform
