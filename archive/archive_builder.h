// Collects up to 256 files or open streams with names and destinations and writes them as one
// version 2 station archive, or copies the collected files to a folder or their destinations.
#pragma once

#include "archive/archive_layout.h"
#include "core/qls_stream.h"
#include "core/qls_string.h"
#include "core/root.h"

#include <cstdint>

// Results of SaveTo and _copyTo:
//    0  written
//   -1  an entry's file cannot be opened
//   -2  the archive file cannot be created (it may already exist), or no streamer
//   -3  the entry table cannot be allocated
//   -5  header, table or trailer written short
//   -6  an entry's bytes could not be copied in full
class QLSArchiveFileBuilder : public QLSRootClass {
public:
    static constexpr int sourcePathSize = 1024;

    QLSArchiveFileBuilder() = default;
    QLSArchiveFileBuilder(const QLSArchiveFileBuilder&) = delete;
    QLSArchiveFileBuilder& operator=(const QLSArchiveFileBuilder&) = delete;

    void Clear();

    void UniqueID(const uint64_t& id) { uniqueId_ = id; }
    uint64_t UniqueID() const { return uniqueId_; }
    void SetSource(const char* text);
    void SetTarget(const char* text);
    const char* GetSource() const { return source_; }
    const char* GetTarget() const { return target_; }

    // Each returns the new entry's index, or -1. A name left out (none or empty) is taken from
    // the path after its last '/'; a stream entry needs a name. Empty files and streams are refused.
    int Add(const char* path, const char* name, const char* destination);
    int Add(QLSStream* stream, const char* name, const char* destination);
    int Add(const qlsCore::QLSString& path, const qlsCore::QLSString& name, const qlsCore::QLSString& destination);
    int Add(QLSStream* stream, const qlsCore::QLSString& name, const qlsCore::QLSString& destination);
    int Add(const qlsCore::QLSString& path, const qlsCore::QLSString& name);
    int Add(QLSStream* stream, const qlsCore::QLSString& name);
    // Later entries move down by one; false for an index outside the entries.
    bool Remove(int index);

    int GetFileCount() const { return entryCount_; }
    // None (or 0) for an index outside the entries; a stream entry's path is empty.
    const char* GetFileName(int index) const;
    const char* GetFilePath(int index) const;
    const char* GetFileDest(int index) const;
    int64_t GetFileSize(int index) const;
    QLSStream* GetFileStream(int index) const;

    // The size of the archive SaveTo writes.
    int64_t GetTotalSize() const;
    // Creates a new file; an existing one is never overwritten (-2).
    int SaveTo(const char* path);
    int SaveTo(QLSStreamer* streamer);

    // Copies each file entry to the folder followed directly by its name; how many were copied.
    int CopyToFolder(const char* folder);
    // Copies each file entry to its destination, else into the folder; how many were copied.
    int CopyToDestination(const char* folder);

    // The entry table in its on-disk form; *size is the number of its bytes that belong in the file.
    __QLSArchiveFileDescriptor* _createDescriptor(int* size);
    void _freeDescriptor(__QLSArchiveFileDescriptor* descriptor);

protected:
    int _add(QLSStream* stream, const char* path, const char* name, const char* destination);
    int _copyTo(QLSStreamer* streamer);

private:
    struct Entry {
        char path[sourcePathSize];
        int64_t size;
        QLSStream* stream;
        char name[qlsArchive::entryNameSize];
        char destination[qlsArchive::entryDestinationSize];
    };

    bool inRange(int index) const { return index >= 0 && index < entryCount_; }
    int copyEntryTo(QLSStreamer* streamer, const Entry& entry);
    int copyFile(const Entry& entry, const char* target);

    uint64_t uniqueId_ = 0;
    char source_[qlsArchive::headerTextSize] = {};
    char target_[qlsArchive::headerTextSize] = {};
    int entryCount_ = 0;
    Entry entries_[qlsArchive::maxEntries] = {};
};
