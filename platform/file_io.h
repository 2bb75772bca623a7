// Files as the core library sees them: open in one of four creation modes, 64-bit seek and
// size, full reads and writes. A failed call returns -1 and leaves its code in lastError().
#pragma once

#include "platform/last_error.h"

#include <cstdint>
#include <cstdio>

namespace platform {

enum class Access { Read, Write, ReadWrite };

enum class Creation {
    OpenExisting, // the file must exist
    CreateNew,    // fails with EEXIST when the file exists
    OpenAlways,   // opens the file, creating it when missing
    CreateAlways, // creates the file, truncating an existing one
};

enum class SeekOrigin { Begin, Current, End };

constexpr int invalidFile = -1;

// A descriptor in binary mode (not inherited by child programs), or invalidFile; folders fail
// with EISDIR. Paths are UTF-8.
int openFile(const char* path, Access access, Creation creation);
int closeFile(int file);
// A C stream for a library that reads one ("rb"): binary mode, the path UTF-8; null on failure.
FILE* openStream(const char* path, const char* mode);

// Both move up to count bytes and return how many moved; a read stops short only at the end of
// the file, a write only on an error. -1 when nothing could be moved because of an error.
int64_t readFile(int file, void* buffer, int64_t count);
int64_t writeFile(int file, const void* buffer, int64_t count);
// Writes at an absolute offset without moving the file's position; like writeFile otherwise.
int64_t writeFileAt(int file, const void* buffer, int64_t count, uint64_t offset);
// Hands the file's bytes to the storage device; 0 or -1.
int syncFile(int file);

// The new absolute position, or -1.
int64_t seekFile(int file, int64_t offset, SeekOrigin origin);
int64_t fileSize(int file);

} // namespace platform
