// Checked reads of byte ranges from a stream, and the words for the ones that fail.
#include "core/stream_range.h"

#include "platform/byte_range.h"

#include <cstdint>

namespace qlsCore {

namespace {

std::string nameText(const RangeName& name)
{
    std::string text = name.text;
    if (name.number >= 0)
        text += " " + std::to_string(name.number);
    return text;
}

// The range is checked before the stream is moved: some streams clamp a position beyond their
// end, files do not.
std::optional<RangeFailure> readWithin(QLSStream& stream, uint64_t offset, bool move, void* buffer, int64_t length,
                                       RangeName name)
{
    const int64_t size = stream.GetSize();
    RangeFailure failure{RangeFailure::Kind::beyondEnd, name, offset, length, size};
    if (size < 0) {
        failure.kind = RangeFailure::Kind::positionUnknown;
        return failure;
    }
    if (!platform::checkedByteRange(size, offset, length))
        return failure;
    // Within a size that is itself an int64_t, the offset is one too.
    if (move && stream.SetPosition(int64_t(offset)) != int64_t(offset)) {
        failure.kind = RangeFailure::Kind::notReached;
        return failure;
    }
    if (stream.Read(buffer, length) != length) {
        failure.kind = RangeFailure::Kind::readFailed;
        return failure;
    }
    return std::nullopt;
}

} // namespace

std::string RangeFailure::text() const
{
    const std::string what = nameText(name);
    switch (kind) {
    case Kind::beyondEnd:
        return what + " ends beyond the file (offset " + std::to_string(offset) +
               (length >= 0 ? ", length " + std::to_string(length) : std::string()) + ", file size " +
               std::to_string(size) + ")";
    case Kind::positionUnknown:
        return what + " could not be read (the file's position or size is unknown)";
    case Kind::notReached:
        return what + " could not be reached (offset " + std::to_string(offset) + ")";
    case Kind::readFailed:
        break;
    }
    return what + " could not be read (offset " + std::to_string(offset) + ", length " + std::to_string(length) + ")";
}

std::optional<RangeFailure> readRange(QLSStream& stream, void* buffer, int64_t length, RangeName name)
{
    const int64_t position = stream.GetPosition();
    if (position < 0)
        return RangeFailure{RangeFailure::Kind::positionUnknown, name, 0, length, stream.GetSize()};
    return readWithin(stream, uint64_t(position), false, buffer, length, name);
}

std::optional<RangeFailure> readRangeAt(QLSStream& stream, uint64_t offset, void* buffer, int64_t length,
                                        RangeName name)
{
    return readWithin(stream, offset, true, buffer, length, name);
}

std::optional<RangeFailure> checkRange(QLSStream& stream, uint64_t count, uint64_t elementSize, RangeName name)
{
    const int64_t offset = stream.GetPosition();
    const int64_t size = stream.GetSize();
    if (offset < 0 || size < 0)
        return RangeFailure{RangeFailure::Kind::positionUnknown, name, 0, 0, size};
    if (platform::checkedArrayRange(size, offset, count, elementSize))
        return std::nullopt;
    const std::optional<uint64_t> length = platform::checkedArrayBytes(count, elementSize, uint64_t{INT64_MAX});
    return RangeFailure{RangeFailure::Kind::beyondEnd, name, uint64_t(offset), length ? int64_t(*length) : -1, size};
}

} // namespace qlsCore
