// A stream over a disk file, opened in one of four creation modes with read, write or both.
#pragma once

#include "core/qls_stream.h"

#include <sys/stat.h>

class QLSFileStream : public QLSStream {
public:
    // Creation bits: with none of them the file must exist; ofCreateAlways wins.
    static constexpr unsigned ofCreateNew = 0x0001;
    static constexpr unsigned ofOpenAlways = 0x0002;
    static constexpr unsigned ofCreateAlways = 0x0004;
    // Access bits: neither means read and write.
    static constexpr unsigned ofRead = 0x0100;
    static constexpr unsigned ofWrite = 0x0200;
    static constexpr unsigned ofReadWrite = 0x0300;

    static constexpr int pathSize = 256;

    explicit QLSFileStream(uint64_t bufferCapacity = 0);
    ~QLSFileStream() override;

    // 0; -1 when a file is already open; the negated error code of the system otherwise.
    int Open(const char* path, unsigned flags);
    int Close();
    // Zero except st_size, which takes the low 32 bits of the file size. -1 when not open.
    int Stat(struct stat* out);

    int64_t _read(void* buffer, int64_t count) override;
    int64_t _write(const void* buffer, int64_t count) override;
    int64_t _seek(QLSStreamPosition from, int64_t offset) override;
    int64_t _getPosition() override;
    int64_t _getSize() override;
    // Nothing is forced to disk.
    int64_t _sync() override;

private:
    bool isOpen() const { return handle_ >= 0; }

    int handle_ = -1;
    char path_[pathSize] = {};
};
