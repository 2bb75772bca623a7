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
// Moves a file over an existing target in one step (an output's commit). 0 or -1.
int replaceFile(const char* from, const char* to);
// A second name for the same file, on the same volume; fails with EEXIST on an existing target.
int linkFile(const char* from, const char* to);
int deleteFile(const char* path);
int createFolder(const char* path);

// Gives the new file the permission bits the existing one has (a file replacing it); on Windows,
// where new files inherit the folder's access lists, nothing.
void copyPermissions(const char* existing, int file);
// Makes a rename in the folder last; on Windows a move made with write-through already does.
void syncFolder(const std::string& folder);

enum class PathKind { Missing, File, Folder };
// What the name is without following a final link; -1 (and lastError()) when it cannot be examined.
int examinePath(const char* path, PathKind& kind);
// 0 when files can be made and renamed in the folder, else -1.
int checkFolderWritable(const char* folder);

// The modification time in seconds since 1970, or false when the name cannot be examined.
bool modificationTime(const char* path, int64_t& seconds);

// $TMPDIR, else /tmp (on Windows the system's temporary folder, with "/" delimiters); without
// a trailing delimiter added.
std::string tempFolder();
// Creates an empty file named prefix + six unique characters in folder; its path, or empty.
std::string createTempFile(const std::string& folder, const std::string& prefix);
// Creates a folder named prefix + six unique characters in the temporary folder; its path
// (without a trailing delimiter), or empty.
std::string createTempFolder(const std::string& prefix);
// This process's number, which no other running process has.
int processId();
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
// Whether a name matches a shell wildcard pattern (*, ?, [...]); without regard to case on request.
bool matchesWildcard(const std::string& pattern, const std::string& name, bool caseSensitive);
// The entries whose names match a shell wildcard pattern (*, ?, [...]).
FolderListing findFiles(const std::string& folder, const std::string& pattern, bool caseSensitive);

} // namespace platform
