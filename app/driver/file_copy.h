// Putting finished outputs in place: moves or copies that keep a replaced output as ".bak", and
// the plain copy that replaces an existing file.
#pragma once

#include <string>

namespace Utility {

// True when the path names anything the system can report on (a file or a folder).
bool utFileExists(const std::string& path);
// Moves from to to (copies when the move fails). An existing to is deleted first, or, with
// backup, renamed to its ".bak" name after an older ".bak" file is deleted. True on success.
bool utCopyFile(const std::string& from, const std::string& to, bool backup);
// The system copy: to is replaced when it exists. True on success.
bool utCopyFileReplacing(const std::string& from, const std::string& to);

} // namespace Utility
