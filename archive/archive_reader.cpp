// Archive reader: header and table parsing in a fixed order, entry streams and extraction.
#include "archive/archive_reader.h"

#include "core/debug.h"
#include "core/qls_file_stream.h"
#include "platform/byte_range.h"
#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int debugContext = 100;
constexpr uint64_t extractBufferSize = 65536;
// A version 2 header is 80 bytes and a version 1 header 8, so this is the 72 bytes that Read
// fetches only once the version says 2.
constexpr int64_t headerV2Rest = sizeof(QLSArchiveHeaderV2) - sizeof(QLSArchiveHeaderV1);

// Joins folder and name with exactly one '/' between them: "out" and "a.bin" give "out/a.bin", and
// "out/" gives the same.
std::string inFolder(const char* folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

bool given(const char* text) { return text != nullptr && *text != '\0'; }

// An entry name placed in a folder must stay in it: a name from the file that holds a
// delimiter or is "." or ".." would write elsewhere.
bool isPlainFileName(const char* name)
{
    return given(name) && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// A destination stored in an archive never climbs out of where it is placed.
bool climbsOut(const char* destination)
{
    // Walks the '/'-separated parts of the destination, skipping the delimiter that starts each
    // part, and answers true when any part is exactly "..". For "a/../b" the second part "../b"
    // matches; "..x" does not.
    for (const char* part = destination; part != nullptr; part = std::strchr(part, '/')) {
        if (*part == '/')
            ++part;
        if (std::strncmp(part, "..", 2) == 0 && (part[2] == '/' || part[2] == '\0'))
            return true;
    }
    return false;
}

} // namespace

using qlsCore::loadLE;

QLSArchiveFileReader::QLSArchiveFileReader(QLSStream* stream) : stream_(stream) {}

QLSArchiveFileReader::~QLSArchiveFileReader()
{
    for (QLSArchiveEntryStream* entryStream : entryStreams_)
        delete entryStream;
}

QLSStream* QLSArchiveFileReader::SetStream(QLSStream* stream)
{
    QLSStream* previous = stream_;
    stream_ = stream;
    // An owned stream is destroyed here and none is returned, so the caller never holds the
    // pointer to it. The flag stays set and then applies to the new stream.
    if (ownsStream_ && previous != nullptr) {
        _delete(previous);
        return nullptr;
    }
    return previous;
}

int QLSArchiveFileReader::Read()
{
    // A Read that succeeds with zero entries leaves the count at 0, so Read may run again after
    // it.
    if (entryCount_ != 0)
        return -999;
    // Cleared so that ReadFailure describes only this run.
    failure_.reset();
    if (stream_ == nullptr)
        return -1;
    // The header is always read from byte 0, wherever the stream stood.
    stream_->Seek(QLSStream::spBegin, 0);

    // Zeroed so that a version 1 archive, which fills only the first 8 bytes, leaves the
    // identifier 0 and both texts empty.
    QLSArchiveHeaderV2 header = {};
    if (!readPart(&header, sizeof(QLSArchiveHeaderV1), {"the header"}))
        return -2;
    if (loadLE<uint32_t>(&header.magic) != qlsArchive::archiveMagic)
        return -3;
    const uint32_t version = loadLE<uint32_t>(&header.version);
    if (version == 0)
        return -4;
    if (version > qlsArchive::archiveVersion2)
        return -5;
    // The rest of the version 2 header is read into the same struct, straight after its first 8
    // bytes.
    if (version == qlsArchive::archiveVersion2 &&
        !readPart(reinterpret_cast<uint8_t*>(&header) + sizeof(QLSArchiveHeaderV1), headerV2Rest, {"the header"}))
        return -22;

    QLSArchiveTableHead head;
    // The count and the reserved word are read apart so that each short read has its own code, -6
    // or -7.
    if (!readPart(&head.entryCount, sizeof head.entryCount, {"the entry count"}))
        return -6;
    if (!readPart(&head.reserved, sizeof head.reserved, {"the entry table's head"}))
        return -7;
    const int32_t count = loadLE<int32_t>(&head.entryCount);
    // Checked before the table is read: at most 256 records fit in table_.entries.
    if (count < 0 || count > qlsArchive::maxEntries)
        return -10;
    const int tableResult = readEntryTable(version, count);
    if (tableResult != 0)
        return tableResult;
    // Must follow readEntryTable, because the check takes the table's end from where the stream
    // now stands.
    if (!entriesLieInDataArea(count))
        return -11;

    // The header's values reach the members only after every check has passed. After a failed Read
    // the count stays 0, so no entry is exposed.
    uniqueId_ = loadLE<uint64_t>(&header.uniqueId);
    std::memcpy(source_, header.source, sizeof source_);
    std::memcpy(target_, header.target, sizeof target_);
    // The texts come from the file and may fill all 32 bytes, so the last byte is forced to end
    // the string.
    source_[sizeof source_ - 1] = '\0';
    target_[sizeof target_ - 1] = '\0';
    entryCount_ = count;
    return 0;
}

const char* QLSArchiveFileReader::ReadFailureText(int code)
{
    switch (code) {
    case 0: return "read";
    case -1: return "no stream";
    case -2: case -22: case -6: case -7: return "the header is cut short";
    case -3: return "not an archive";
    case -4: case -5: return "an unknown archive version";
    case -10: return "an impossible number of entries";
    case -8: case -9: return "the entry table is cut short";
    case -11: return "an entry lies outside the archive (cut short or damaged)";
    case -999: return "already read";
    default: return "unknown failure";
    }
}

// Version 2 records are read in one piece, at most 256 × 512 = 131072 bytes. Each 256-byte version
// 1 record goes into the front of a 512-byte slot and its destination is zeroed, so later code
// sees one layout for both versions.
int QLSArchiveFileReader::readEntryTable(uint32_t version, int32_t count)
{
    if (version == qlsArchive::archiveVersion2) {
        // The count is at most maxEntries, so the product fits.
        const int64_t tableSize = static_cast<int64_t>(sizeof(QLSArchiveEntryRecord)) * count;
        if (!readPart(table_.entries, tableSize, {"the entry table"}))
            return -8;
    } else {
        for (int i = 0; i < count; ++i) {
            QLSArchiveEntryRecord& record = table_.entries[i];
            if (!readPart(&record, sizeof(QLSArchiveEntryRecordV1), {"the entry table's record", i}))
                return -9;
            std::memset(record.destination, 0, sizeof record.destination);
        }
    }
    // The texts are used as C strings from here on, whatever the file held.
    for (int i = 0; i < count; ++i) {
        table_.entries[i].name[sizeof table_.entries[i].name - 1] = '\0';
        table_.entries[i].destination[sizeof table_.entries[i].destination - 1] = '\0';
    }
    return 0;
}

bool QLSArchiveFileReader::readPart(void* buffer, int64_t length, qlsCore::RangeName name)
{
    // readRange's answer is kept. An empty optional means the bytes were read, and the answer
    // stays in ReadFailure after Read returns.
    failure_ = qlsCore::readRange(*stream_, buffer, length, name);
    return !failure_;
}

bool QLSArchiveFileReader::entriesLieInDataArea(int32_t count) const
{
    // The table ends where the stream stands now; a trailer at the archive's end is no entry's.
    const int64_t tableEnd = stream_->GetPosition();
    // With a trailer present, the data ends 8 bytes before the archive's end: a 10000-byte archive
    // leaves data up to 9992.
    const int64_t dataEnd = endsWithTrailer() ? stream_->GetSize() - int64_t{sizeof(QLSArchiveTrailer)}
                                              : stream_->GetSize();
    for (int i = 0; i < count; ++i) {
        const int64_t offset = loadLE<int64_t>(&table_.entries[i].offset);
        const int64_t size = loadLE<int64_t>(&table_.entries[i].size);
        // An offset before the table's end would point into the header or the table. A negative
        // position means the stream could not tell where the table ends.
        if (tableEnd < 0 || offset < tableEnd || !platform::checkedByteRange(dataEnd, offset, size)) {
            dbg::show1(debugContext, "QLSArchiveFileReader::Read: entry \"%s\" lies outside the archive's data",
                       table_.entries[i].name);
            return false;
        }
    }
    return true;
}

// An archive that lost its trailer (cut after its last entry) keeps its whole entries readable,
// so the trailer's bytes are set apart only where they are really there.
bool QLSArchiveFileReader::endsWithTrailer() const
{
    // The position is saved and restored, so the probe leaves the stream where it found it.
    const int64_t position = stream_->GetPosition();
    QLSArchiveTrailer trailer{};
    // Seeks back over the trailer's 8 bytes from the end. A trailer counts only when all 8 bytes
    // are read and its first word is 0 and its second the magic.
    const bool found = stream_->GetSize() >= int64_t{sizeof trailer} &&
                       stream_->Seek(QLSStream::spEnd, int64_t{sizeof trailer}) >= 0 &&
                       stream_->Read(&trailer, sizeof trailer) == int64_t{sizeof trailer} &&
                       loadLE<uint32_t>(&trailer.zero) == 0 &&
                       loadLE<uint32_t>(&trailer.magic) == qlsArchive::archiveMagic;
    stream_->SetPosition(position);
    return found;
}

bool QLSArchiveFileReader::entryExtent(int index, int64_t& offset, int64_t& size) const
{
    if (index < 0 || index >= entryCount_)
        return false;
    offset = loadLE<int64_t>(&table_.entries[index].offset);
    size = loadLE<int64_t>(&table_.entries[index].size);
    return true;
}

const char* QLSArchiveFileReader::GetFileName(int index) const
{
    return index >= 0 && index < entryCount_ ? table_.entries[index].name : nullptr;
}

const char* QLSArchiveFileReader::GetFileDest(int index) const
{
    return index >= 0 && index < entryCount_ ? table_.entries[index].destination : nullptr;
}

int64_t QLSArchiveFileReader::GetFileSize(int index) const
{
    return index >= 0 && index < entryCount_ ? loadLE<int64_t>(&table_.entries[index].size) : 0;
}

QLSStream* QLSArchiveFileReader::GetStream(int index)
{
    if (index < 0 || index >= entryCount_)
        return nullptr;
    // Created lazily. Because allocation does not throw, a failure gives none, and a later call
    // tries again.
    if (entryStreams_[index] == nullptr)
        entryStreams_[index] = new (std::nothrow) QLSArchiveEntryStream(this, index);
    return entryStreams_[index];
}

int QLSArchiveFileReader::CopyTo(int index, const char* path)
{
    if (index < 0 || index >= entryCount_ || path == nullptr)
        return -1;
    // Created with ofCreateNew, so an existing file at path makes the copy fail with -1.
    QLSFileStream file(extractBufferSize);
    if (file.Open(path, QLSFileStream::ofCreateNew | QLSFileStream::ofWrite) != 0) {
        dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: failed creating \"%s\"", path);
        return -1;
    }
    QLSStream* entry = GetStream(index);
    if (entry == nullptr)
        return -1;
    // The whole entry goes out even when the caller has already read part of it.
    entry->Seek(QLSStream::spBegin, 0);
    int result = entry->CopyTo(&file);
    // An entry cut short by the end of the archive is not a successful copy.
    if (result == 0 && entry->GetPosition() != entry->GetSize())
        result = -1;
    // The file is closed whatever the copy's result. Its close result is returned only when the
    // copy itself succeeded.
    const int closed = file.Close();
    return result != 0 ? result : closed;
}

int QLSArchiveFileReader::ExtractToFolder(const char* folder)
{
    int copied = 0;
    for (int i = 0; i < entryCount_; ++i) {
        // The target is built even for a rejected name, so that the failure message can show it.
        const std::string target = inFolder(folder != nullptr ? folder : "", table_.entries[i].name);
        // A name that is not plain is never copied, and it counts as a failure.
        if (isPlainFileName(table_.entries[i].name) && CopyTo(i, target.c_str()) == 0)
            ++copied;
        else
            dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: failed copying \"%s\" to \"%s\"",
                       table_.entries[i].name, target.c_str());
    }
    return copied;
}

int QLSArchiveFileReader::ExtractToDestination(const char* folder)
{
    int copied = 0;
    for (int i = 0; i < entryCount_; ++i) {
        const char* name = table_.entries[i].name;
        const char* destination = table_.entries[i].destination;
        std::string target;
        // A destination with any ".." part is skipped without copying.
        if (*destination != '\0' && climbsOut(destination)) {
            dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: failed copying \"%s\" to \"%s\"", name,
                       destination);
            continue;
        } else if (*destination != '\0') {
            // With a folder, the "./" prefix stays in the joined path: "out" and "./a/b" give
            // "out/./a/b". Without a folder, it is stripped to "a/b".
            const bool relative = std::strncmp(destination, "./", 2) == 0;
            if (given(folder)) {
                // With a folder given, an absolute destination lands inside it too.
                const char* inside = destination;
                // Leading delimiters are dropped, so "/data/x" with folder "out" becomes
                // "out/data/x".
                while (*inside == '/')
                    ++inside;
                target = inFolder(folder, inside);
            } else {
                target = relative ? destination + 2 : destination;
            }
        } else if (given(folder) && isPlainFileName(name)) {
            target = inFolder(folder, name);
        } else if (given(folder)) {
            dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: failed copying \"%s\" to \"%s\"", name,
                       folder);
            continue;
        } else {
            dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: no destination for \"%s\"", name);
            continue;
        }
        if (CopyTo(i, target.c_str()) == 0)
            ++copied;
        else
            dbg::show1(debugContext, "QLSArchiveFileReader::ExtractToFolder: failed copying \"%s\" to \"%s\"", name,
                       target.c_str());
    }
    return copied;
}

QLSArchiveFileReader::QLSArchiveEntryStream::QLSArchiveEntryStream(QLSArchiveFileReader* reader, int index)
    : QLSStream(0), reader_(reader), index_(index)
{
}

QLSArchiveFileReader::QLSArchiveEntryStream::~QLSArchiveEntryStream()
{
    // The slot is cleared only if it still holds this stream. That way the next GetStream builds a
    // new stream rather than returning a deleted one.
    if (reader_->entryStreams_[index_] == this)
        reader_->entryStreams_[index_] = nullptr;
}

int64_t QLSArchiveFileReader::QLSArchiveEntryStream::_read(void* buffer, int64_t count)
{
    int64_t offset = 0;
    int64_t size = 0;
    // The extent is looked up on every read, so a stream whose index is out of range keeps
    // failing.
    if (count < 0 || reader_->stream_ == nullptr || !reader_->entryExtent(index_, offset, size))
        return -1;
    // A failed seek would leave the archive stream somewhere outside this entry.
    if (reader_->stream_->Seek(spBegin, offset + position_) != offset + position_)
        return -1;
    // Reads stop at the entry's end: with size 100, position 90 and count 64, at most 10 bytes are
    // read. At the end, the request is for 0 bytes.
    const int64_t read = reader_->stream_->Read(buffer, std::min(count, size - position_));
    if (read > 0)
        position_ += read;
    return read;
}

int64_t QLSArchiveFileReader::QLSArchiveEntryStream::_write(const void*, int64_t) { return -1; }

int64_t QLSArchiveFileReader::QLSArchiveEntryStream::_seek(QLSStreamPosition from, int64_t offset)
{
    const int64_t size = _getSize();
    // Clamped without ever forming a sum that could overflow.
    switch (from) {
    // Negative offsets give 0 and offsets past the end give the size.
    case spBegin: position_ = offset < 0 ? 0 : offset > size ? size : offset; break;
    // Example: at position 90 of 100, an offset of 20 exceeds the 10 bytes left, so the position
    // becomes 100.
    case spCurrent: position_ = offset < -position_ ? 0 : offset > size - position_ ? size : position_ + offset; break;
    // Counts back from the end: offset 10 of 100 gives 90, offset 150 gives 0, and a negative
    // offset gives 100.
    case spEnd: position_ = offset > size ? 0 : offset < 0 ? size : size - offset; break;
    default: return -1;
    }
    return position_;
}

int64_t QLSArchiveFileReader::QLSArchiveEntryStream::_getPosition() { return position_; }

int64_t QLSArchiveFileReader::QLSArchiveEntryStream::_getSize()
{
    int64_t offset = 0;
    int64_t size = 0;
    // The size comes from the entry table, not from the archive stream. It is 0 for an index
    // outside the entries.
    return reader_->entryExtent(index_, offset, size) ? size : 0;
}
