// Names in the file system: moving and deleting files, the temporary and program folders,
// folder creation and listing. Calls answering -1 leave their code in platform::lastError().
#pragma once

#include "platform/last_error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Moves a file; fails with EEXIST rather than replace an existing target. 0 or -1.
int moveFile(const char* from, const char* to);
int deleteFile(const char* path);
int createFolder(const char* path);

// True when something (a file, a folder) has the name; links are followed.
bool nameExists(const char* path);
// The modification time in seconds since 1970, or false when the name cannot be examined.
bool modificationTime(const char* path, int64_t& seconds);

// $TMPDIR, else /tmp; without a trailing delimiter added.
std::string tempFolder();
// Creates an empty file named prefix + six unique characters in folder; its path, or empty.
std::string createTempFile(const std::string& folder, const std::string& prefix);
// The folder holding the running program, without a trailing delimiter; empty when unknown.
std::string programFolder();

enum class ListFailure { None, Open, Read };

struct FolderListing {
    std::vector<std::string> names; // what was read before any failure
    ListFailure failure = ListFailure::None;
    int error = 0; // errno of the failed call
};

// Every entry of the folder except "." and "..", in the order the file system gives them.
FolderListing listFolder(const std::string& folder);
// The entries whose names match a shell wildcard pattern (*, ?, [...]).
FolderListing findFiles(const std::string& folder, const std::string& pattern, bool caseSensitive);

} // namespace platform
