// Reads a station archive from any stream: the header and entry table, each entry as a
// read-only stream of its own straight from the archive, and extraction of entries into files.
#pragma once

#include "archive/archive_layout.h"
#include "core/qls_stream.h"
#include "core/root.h"
#include "core/stream_range.h"

#include <cstdint>
#include <optional>

// Results of QLSArchiveFileReader::Read:
//    0  loaded
//   -1  no stream
//   -2  header shorter than 8 bytes
//   -3  wrong magic
//   -4  version 0
//   -5  version above 2
//   -22 version 2 header shorter than 80 bytes
//   -6  no entry count
//   -7  no reserved word
//   -10 entry count below 0 or above 256
//   -8  version 2 entry table short
//   -9  version 1 entry record short
//   -11 an entry reaches outside the data area (before the end of the table, past the end of
//       the archive or into its trailer), or the archive's size is unknown
//   -999 already loaded
class QLSArchiveFileReader : public QLSRootClass {
public:
    // One entry seen as a stream of its own; every read seeks the shared archive stream first,
    // so several entry streams of one reader can be read in turns.
    class QLSArchiveEntryStream : public QLSStream {
    public:
        QLSArchiveEntryStream(QLSArchiveFileReader* reader, int index);
        // Frees the reader's slot, so the next GetStream makes a fresh stream.
        ~QLSArchiveEntryStream() override;

        // Cut at the entry's end; -1 when the entry's place in the archive is impossible.
        int64_t _read(void* buffer, int64_t count) override;
        // Entries are read-only: always -1.
        int64_t _write(const void* buffer, int64_t count) override;
        // Clamped to [0, entry size]; -1 for an unknown origin.
        int64_t _seek(QLSStreamPosition from, int64_t offset) override;
        int64_t _getPosition() override;
        int64_t _getSize() override;

    private:
        QLSArchiveFileReader* reader_;
        int index_;
        int64_t position_ = 0;
    };

    explicit QLSArchiveFileReader(QLSStream* stream = nullptr);
    ~QLSArchiveFileReader() override;
    QLSArchiveFileReader(const QLSArchiveFileReader&) = delete;
    QLSArchiveFileReader& operator=(const QLSArchiveFileReader&) = delete;

    // The previous stream, or none when it was owned and has been destroyed.
    QLSStream* SetStream(QLSStream* stream);
    // With ownership, SetStream destroys the stream it replaces.
    void SetStreamOwned(bool owned) { ownsStream_ = owned; }

    int Read();
    // What a result of Read means, in words for a person.
    static const char* ReadFailureText(int code);
    // After a Read that failed because a range of the archive could not be read: which range,
    // and why; none after any other end.
    const std::optional<qlsCore::RangeFailure>& ReadFailure() const { return failure_; }

    // None (or 0) for an index outside the entries.
    const char* GetFileName(int index) const;
    const char* GetFileDest(int index) const;
    int64_t GetFileSize(int index) const;
    int GetFileCount() const { return entryCount_; }
    // The header's identifier and texts; 0 and empty for a version 1 archive.
    uint64_t UniqueID() const { return uniqueId_; }
    const char* GetSource() const { return source_; }
    const char* GetTarget() const { return target_; }

    // Made on first request, then the same object; the reader keeps it.
    QLSStream* GetStream(int index);
    // Writes the whole entry into a new file (never over an existing one): 0 or negative.
    int CopyTo(int index, const char* path);
    // Each returns how many entries were written.
    int ExtractToFolder(const char* folder);
    int ExtractToDestination(const char* folder);

private:
    // Where entry index lies in the archive; false when out of range.
    bool entryExtent(int index, int64_t& offset, int64_t& size) const;
    // Whether the count entries of the table just read all lie between its end and the trailer.
    bool entriesLieInDataArea(int32_t count) const;
    bool endsWithTrailer() const;
    int readEntryTable(uint32_t version, int32_t count);
    // Reads length bytes at the stream's position; on failure keeps why and answers false.
    bool readPart(void* buffer, int64_t length, qlsCore::RangeName name);

    QLSStream* stream_;
    bool ownsStream_ = false;
    int32_t entryCount_ = 0;
    uint64_t uniqueId_ = 0;
    char source_[qlsArchive::headerTextSize] = {};
    char target_[qlsArchive::headerTextSize] = {};
    __QLSArchiveFileDescriptor table_ = {};
    QLSArchiveEntryStream* entryStreams_[qlsArchive::maxEntries] = {};
    std::optional<qlsCore::RangeFailure> failure_;
};
