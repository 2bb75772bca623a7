// Checked reads of byte ranges from a stream: a range is read only when the stream holds all of
// it, and a read that cannot be made leaves behind what was read and where, in words.
#pragma once

#include "core/qls_stream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qlsCore {

// What a range holds, for the reason: "column" and 812 read "column 812"; without a number the
// text alone ("the file header").
struct RangeName {
    const char* text = "";
    int64_t number = -1;
};

// Why a range could not be read; made without allocating, worded by text().
struct RangeFailure {
    enum class Kind { beyondEnd, readFailed, positionUnknown, notReached };
    Kind kind = Kind::readFailed;
    RangeName name;
    uint64_t offset = 0;  // where the range starts in the stream
    int64_t length = 0;  // -1 when more than a stream can hold
    int64_t size = 0;    // the stream's size

    // "column 812 ends beyond the file (offset 1048576, length 4096, file size 1049000)"
    std::string text() const;
};

// Reads length bytes at the stream's position into buffer when the stream holds all of them;
// otherwise reads nothing (a range beyond the end) or what the stream gave (a failed read) and
// answers why. The stream's position is checked against its size before the read, so a range
// that ends beyond the file is said so whatever the stream would have done with it.
std::optional<RangeFailure> readRange(QLSStream& stream, void* buffer, int64_t length, RangeName name);

// The same at offset, which the stream is moved to once the range is known to lie within it
// (notReached when the stream cannot be moved there).
std::optional<RangeFailure> readRangeAt(QLSStream& stream, uint64_t offset, void* buffer, int64_t length,
                                        RangeName name);

// Whether count elements of elementSize bytes from the stream's position lie within it, checked
// before anything is allocated for them; why not when they do not.
std::optional<RangeFailure> checkRange(QLSStream& stream, uint64_t count, uint64_t elementSize, RangeName name);

} // namespace qlsCore
