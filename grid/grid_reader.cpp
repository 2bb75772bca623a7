// Grid file reader: header checks in a fixed order, then each managed block of the descriptor
// table with its records read in bounded pieces and decoded one by one for the callbacks.
#include "grid/grid_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kSlotSkipped = 1;

bool isReadableType(int type) { return (type >= kQrlTypeCoords && type <= kQrlTypeLastPoint) || type == kQrlTypeRawBlock; }

// Records of type t that cannot be read give kQrlReadCoordsFailed - t (-910 to -914, -940).
int recordsFailed(int type) { return kQrlReadCoordsFailed - type; }

} // namespace

QLSQrlFileReader::QLSQrlFileReader(QLSStream* stream) : stream_(stream)
{
    std::memset(&header_, 0, sizeof header_);
    qrlDescriptorZero(descriptor_);
}

QLSStream* QLSQrlFileReader::SetStream(QLSStream* stream)
{
    if (stream_ == nullptr && phase_ != phIdle)
        return nullptr;
    QLSStream* previous = stream_;
    stream_ = stream;
    return previous;
}

int QLSQrlFileReader::Read()
{
    failure_.reset();
    if (stream_ == nullptr)
        return kQrlReadNoStream;
    uint8_t bytes[kQrlHeaderSize];
    if (const auto why = qlsCore::readRange(*stream_, bytes, sizeof bytes, {"the file header"}))
        return failed(why, kQrlReadHeaderFailed);
    qrlDecodeHeader(bytes, header_);
    if (!qrlTagEquals(header_.startTag, kQrlStartTag))
        return kQrlReadBadStartTag;
    if (!qrlTagEquals(header_.endTag, kQrlEndTag))
        return kQrlReadBadEndTag;
    if (header_.formatVersion < kQrlFormatVersion)
        return kQrlReadVersionTooOld;
    if (header_.formatVersion > kQrlFormatVersion)
        return kQrlReadVersionTooNew;

    setPhase(phHeaderRead);
    DoHeaderRead();
    for (int type = 0; type < kQrlSlotCount; ++type) {
        const uint64_t offset = header_.descriptorOffsets[type];
        if (!isReadableType(type) || !IsFormatManaged(type) || offset == 0)
            continue;
        const int result = readBlock(type, offset);
        if (result < 0)
            return result;
    }
    DoReadEnd();
    setPhase(phIdle);
    return kQrlReadOk;
}

int QLSQrlFileReader::readBlock(int type, uint64_t offset)
{
    uint8_t bytes[kQrlDescriptorLength];
    const qlsCore::RangeName name{"the descriptor of block", type};
    if (const auto why = qlsCore::readRangeAt(*stream_, offset, bytes, sizeof bytes, name)) {
        if (why->kind == qlsCore::RangeFailure::Kind::notReached)
            return kSlotSkipped;
        return failed(why, kQrlReadDescriptorFailed);
    }
    qrlDecodeDescriptor(bytes, descriptor_);
    if (!qrlTagEquals(descriptor_.tag, kQrlDescriptorTag))
        return kQrlReadBadDescriptorTag;
    if (descriptor_.dataType != type)
        return kQrlReadWrongDataType;
    // The extra bytes the descriptor announces are not skipped: the reversed tag comes next.
    if (!qrlTagEquals(reinterpret_cast<const char*>(bytes + kQrlDescriptorSize), kQrlReversedDescriptorTag))
        return kQrlReadBadReversedTag;

    setPhase(phFormatBegun);
    DoFormatBegin();
    setPhase(phReadingPoints);
    const int result = type == kQrlTypeRawBlock ? readRawBlock() : readRecords(type);
    if (result < 0)
        return result;
    setPhase(phFormatDone);
    DoFormatEnd();
    return 0;
}

int QLSQrlFileReader::readRecords(int type)
{
    const uint64_t recordSize = qrlRecordSize(type);
    const uint64_t columns = header_.columns;
    // Two 32-bit factors cannot overflow; the records must fit in the bytes left before
    // anything is allocated or read.
    const uint64_t count = uint64_t(header_.rows) * columns;
    const qlsCore::RangeName name{"the data of block", type};
    if (const auto why = qlsCore::checkRange(*stream_, count, recordSize, name))
        return failed(why, recordsFailed(type));

    const uint64_t perChunk = kChunkSize / recordSize;
    std::vector<uint8_t> chunk(std::min(count, perChunk) * recordSize);
    for (uint64_t k = 0; k < count;) {
        const uint64_t pieceCount = std::min(count - k, perChunk);
        if (const auto why = qlsCore::readRange(*stream_, chunk.data(), int64_t(pieceCount * recordSize), name))
            return failed(why, recordsFailed(type));
        for (uint64_t i = 0; i < pieceCount; ++i, ++k) {
            column_ = int(k % columns);
            row_ = int(k / columns);
            deliver(type, chunk.data() + i * recordSize);
        }
    }
    return 0;
}

int QLSQrlFileReader::readRawBlock()
{
    uint64_t left = descriptor_.dataSize;
    const qlsCore::RangeName name{"the data of block", kQrlTypeRawBlock};
    if (const auto why = qlsCore::checkRange(*stream_, left, 1, name))
        return failed(why, recordsFailed(kQrlTypeRawBlock));
    std::vector<uint8_t> chunk(std::min<uint64_t>(left, kChunkSize));
    while (left > 0) {
        const auto pieceSize = int64_t(std::min<uint64_t>(left, kChunkSize));
        if (const auto why = qlsCore::readRange(*stream_, chunk.data(), pieceSize, name))
            return failed(why, recordsFailed(kQrlTypeRawBlock));
        DoRawBlockRead30(chunk.data(), uint64_t(pieceSize));
        left -= uint64_t(pieceSize);
    }
    return 0;
}

void QLSQrlFileReader::deliver(int type, const uint8_t* bytes)
{
    switch (type) {
    case kQrlTypeCoords: {
        __QRLPointCoords record;
        qrlDecodeRecord(bytes, record);
        DoPointRead0(record);
        break;
    }
    case kQrlTypePoint1: {
        __QRLPoint1 record;
        qrlDecodeRecord(bytes, record);
        DoPointRead1(record);
        break;
    }
    case kQrlTypePoint2: {
        __QRLPoint2 record;
        qrlDecodeRecord(bytes, record);
        DoPointRead2(record);
        break;
    }
    case kQrlTypePoint3: {
        __QRLPoint3 record;
        qrlDecodeRecord(bytes, record);
        DoPointRead3(record);
        break;
    }
    default: {
        __QRLPointColors record;
        qrlDecodeRecord(bytes, record);
        DoPointRead4(record);
        break;
    }
    }
}

int QLSQrlFileReader::failed(const std::optional<qlsCore::RangeFailure>& why, int code)
{
    failure_ = why;
    return code;
}

void QLSQrlFileReader::setPhase(int phase)
{
    OnPhaseChanging(phase_, phase);
    phase_ = phase;
}

bool QLSQrlFileReader::IsFormatManaged(int type) { return type >= kQrlTypeCoords && type <= kQrlTypeLastPoint; }
bool QLSQrlFileReader::OnPhaseChanging(int, int) { return false; }
bool QLSQrlFileReader::OnHeaderRead(const __QRLHeader&) { return false; }
bool QLSQrlFileReader::OnFormatBegin(const __QRLFormatDescriptor&, const void*) { return false; }
bool QLSQrlFileReader::OnPointRead(const void*) { return false; }
bool QLSQrlFileReader::OnPointRead0(int, int, const __QRLPointCoords&) { return false; }
bool QLSQrlFileReader::OnPointRead1(int, int, const __QRLPoint1&) { return false; }
bool QLSQrlFileReader::OnPointRead2(int, int, const __QRLPoint2&) { return false; }
bool QLSQrlFileReader::OnPointRead3(int, int, const __QRLPoint3&) { return false; }
bool QLSQrlFileReader::OnPointRead4(int, int, const __QRLPointColors&) { return false; }
bool QLSQrlFileReader::OnRawBlockRead30(const void*, uint64_t) { return false; }
bool QLSQrlFileReader::OnFormatEnd(const __QRLFormatDescriptor&, void*) { return false; }
bool QLSQrlFileReader::OnReadEnd() { return false; }

bool QLSQrlFileReader::DoHeaderRead() { return OnHeaderRead(header_); }
bool QLSQrlFileReader::DoFormatBegin() { return OnFormatBegin(descriptor_, nullptr); }

bool QLSQrlFileReader::DoPointRead0(const __QRLPointCoords& record)
{
    return OnPointRead0(column_, row_, record) || OnPointRead(&record);
}

bool QLSQrlFileReader::DoPointRead1(const __QRLPoint1& record)
{
    return OnPointRead1(column_, row_, record) || OnPointRead0(column_, row_, record.coords) || OnPointRead(&record);
}

bool QLSQrlFileReader::DoPointRead2(const __QRLPoint2& record)
{
    return OnPointRead2(column_, row_, record) || OnPointRead0(column_, row_, record.coords) || OnPointRead(&record);
}

bool QLSQrlFileReader::DoPointRead3(const __QRLPoint3& record)
{
    return OnPointRead3(column_, row_, record) || OnPointRead0(column_, row_, record.coords) || OnPointRead(&record);
}

bool QLSQrlFileReader::DoPointRead4(const __QRLPointColors& record)
{
    return OnPointRead4(column_, row_, record) || OnPointRead(&record);
}

bool QLSQrlFileReader::DoRawBlockRead30(const void* bytes, uint64_t size) { return OnRawBlockRead30(bytes, size); }
bool QLSQrlFileReader::DoFormatEnd() { return OnFormatEnd(descriptor_, nullptr); }
bool QLSQrlFileReader::DoReadEnd() { return OnReadEnd(); }
