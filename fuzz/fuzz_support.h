// What the fuzz targets share: the input as a stream or as a file in a temporary folder of its
// own (the tests' TempDir), gone again when the input is done, so long runs leave nothing behind.
#pragma once

#include "core/qls_memory_stream.h"
#include "platform/workers.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fuzz {

// The input's bytes in a memory stream positioned at its start.
std::unique_ptr<QLSMemoryStream> inputStream(const uint8_t* data, size_t size);

// The caller's thread alone, for the parsers that take an owner of threads: a fuzzed input is
// small, so handing its parts to helpers costs more than reading it, and one thread keeps every
// finding reproducible.
platform::Workers& callerOnly();

// The input written to a file of the given name in a folder of its own.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size, const std::string& name);

    // False when the file could not be written; the target then has nothing to read.
    bool written() const { return written_; }
    const std::string& path() const { return path_; }

private:
    testing_support::TempDir folder_;
    std::string path_;
    bool written_ = false;
};

} // namespace fuzz
