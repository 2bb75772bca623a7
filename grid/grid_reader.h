// Reader of grid point cloud files in one forward pass: checks the header, then hands each data
// block's descriptor and every record to virtual callbacks that subclasses override.
#pragma once

#include "core/qls_stream.h"
#include "core/stream_range.h"
#include "grid/layout/grid_layout.h"

#include <optional>

// Results of Read.
constexpr int kQrlReadOk = 0;
constexpr int kQrlReadNoStream = -101;
constexpr int kQrlReadHeaderFailed = -1010002;      // fewer than 1024 header bytes
constexpr int kQrlReadBadStartTag = -1010003;
constexpr int kQrlReadBadEndTag = -1010004;
constexpr int kQrlReadVersionTooOld = -1010005;
constexpr int kQrlReadVersionTooNew = -1010006;
constexpr int kQrlReadDescriptorFailed = -2010008;  // descriptor or reversed tag beyond the file or unread
constexpr int kQrlReadBadDescriptorTag = -2010009;
constexpr int kQrlReadBadReversedTag = -2010010;
constexpr int kQrlReadWrongDataType = -2010011;     // descriptor of another type than its slot
constexpr int kQrlReadCoordsFailed = -910;          // records of C x R beyond the file, or unread
constexpr int kQrlReadPoint1Failed = -911;
constexpr int kQrlReadPoint2Failed = -912;
constexpr int kQrlReadPoint3Failed = -913;
constexpr int kQrlReadColorsFailed = -914;
constexpr int kQrlReadRawBlockFailed = -940;        // data size beyond the file, or unread

class QLSQrlFileReader : public QLSRootClass {
public:
    enum Phase { phIdle = 0, phHeaderRead = 1, phFormatBegun = 2, phFormatDone = 3, phReadingPoints = 4 };

    // The stream is not owned; it may be none until SetStream.
    explicit QLSQrlFileReader(QLSStream* stream);

    // The previous stream; while a read is under way without a stream, nothing changes and none
    // is returned.
    QLSStream* SetStream(QLSStream* stream);
    // The format version of the header read last (0 before any).
    uint32_t GetVersion() const { return header_.formatVersion; }
    int GetPhase() const { return phase_; }

    // Reads the header at the stream's position, then the blocks of the descriptor table in slot
    // order. 0 or one of the codes above; a failed read returns at once, without OnFormatEnd or
    // OnReadEnd. Counts and offsets are checked against the file before anything is read.
    int Read();
    // After a read that failed because a range of the file could not be read: which range, and
    // why; none after any other end.
    const std::optional<qlsCore::RangeFailure>& ReadFailure() const { return failure_; }

    // Callbacks; the reader's own return false and do nothing. Whether blocks of a type are read:
    // types 0 to 4. Type 30 is read as unparsed bytes when a subclass asks for it; other types
    // are never read.
    virtual bool IsFormatManaged(int type);
    virtual bool OnPhaseChanging(int from, int to);
    virtual bool OnHeaderRead(const __QRLHeader& header);
    virtual bool OnFormatBegin(const __QRLFormatDescriptor& descriptor, const void* none);
    // A record that no typed callback took (returning true takes it).
    virtual bool OnPointRead(const void* record);
    // Record k of a block (from 0) comes with column = k mod C and row = k div C. Records of
    // types 1 to 3 not taken by their own callback come here with their coordinate part.
    virtual bool OnPointRead0(int column, int row, const __QRLPointCoords& record);
    virtual bool OnPointRead1(int column, int row, const __QRLPoint1& record);
    virtual bool OnPointRead2(int column, int row, const __QRLPoint2& record);
    virtual bool OnPointRead3(int column, int row, const __QRLPoint3& record);
    virtual bool OnPointRead4(int column, int row, const __QRLPointColors& record);
    // The data of a type 30 block, in pieces of at most kChunkSize bytes.
    virtual bool OnRawBlockRead30(const void* bytes, uint64_t size);
    virtual bool OnFormatEnd(const __QRLFormatDescriptor& descriptor, void* none);
    virtual bool OnReadEnd();

    // The callbacks with the reader's own header, descriptor and record counters; a record goes
    // from its typed callback to OnPointRead0 (types 1 to 3) and OnPointRead until one takes it.
    bool DoHeaderRead();
    bool DoFormatBegin();
    bool DoPointRead0(const __QRLPointCoords& record);
    bool DoPointRead1(const __QRLPoint1& record);
    bool DoPointRead2(const __QRLPoint2& record);
    bool DoPointRead3(const __QRLPoint3& record);
    bool DoPointRead4(const __QRLPointColors& record);
    bool DoRawBlockRead30(const void* bytes, uint64_t size);
    bool DoFormatEnd();
    bool DoReadEnd();

    // Bytes read from the stream at a time.
    static constexpr uint32_t kChunkSize = 65536;

private:
    // 0 after the block's records, 1 for a slot the stream cannot be positioned at, or negative.
    int readBlock(int type, uint64_t offset);
    int readRecords(int type);
    int readRawBlock();
    // Keeps why the read ends and answers its code.
    int failed(const std::optional<qlsCore::RangeFailure>& why, int code);
    void deliver(int type, const uint8_t* bytes);
    void setPhase(int phase);

    QLSStream* stream_;
    int phase_ = phIdle;
    __QRLHeader header_;
    __QRLFormatDescriptor descriptor_;
    int column_ = 0;
    int row_ = 0;
    std::optional<qlsCore::RangeFailure> failure_;
};
