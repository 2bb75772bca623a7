// The one buffered writer of the project's outputs: bytes gathered in memory and handed to a
// sink in large blocks, with a sticky first error (kept with its errno; later writes skipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Where a writer's bytes go. put answers the number of bytes taken; fewer than count, or -1,
// is a failure whose code is left in errno.
class ByteSink {
public:
    virtual int64_t put(const void* bytes, int64_t count) = 0;
    // Overwrites bytes already written, at offset from the start (headers completed at the end).
    virtual int64_t putAt(uint64_t offset, const void* bytes, int64_t count) = 0;

protected:
    ~ByteSink() = default;
};

// An open file descriptor, not owned. Appends at the descriptor's position.
class FileSink final : public ByteSink {
public:
    explicit FileSink(int file) : file_(file) {}
    int64_t put(const void* bytes, int64_t count) override;
    int64_t putAt(uint64_t offset, const void* bytes, int64_t count) override;

private:
    int file_;
};

// Bytes in memory that refuses (ENOSPC) to hold more than a limit: the full-disk stand-in of tests.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(uint64_t limit = UINT64_MAX) : limit_(limit) {}
    int64_t put(const void* bytes, int64_t count) override;
    int64_t putAt(uint64_t offset, const void* bytes, int64_t count) override;
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    uint64_t limit_;
};

class BufferedWriter {
public:
    // The buffer is allocated on the first write; a capacity of 0 hands every write through.
    BufferedWriter(ByteSink& sink, size_t capacity);
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // Appends count bytes; a full buffer goes to the sink as one block. False once any write
    // has failed: the first failure is kept and every later write is skipped.
    bool write(const void* bytes, size_t count);
    // Room for up to size bytes formatted in place (null once failed); advance(n) keeps n of them.
    char* reserve(size_t size);
    void advance(size_t count) { pending_ += count; }
    // Appends a block formatted elsewhere. One at least as large as the buffer is not copied
    // into it: the gathered bytes are flushed and the block handed to the sink as it is. The
    // same bytes in the same order as write, in other calls of the sink; the same first error.
    bool handOver(const void* bytes, size_t count);
    // Hands the pending bytes to the sink.
    bool flush();
    // Flushes, then overwrites bytes at offset from the start of the output.
    bool writeAt(uint64_t offset, const void* bytes, size_t count);
    // Keeps a failure found outside the writer (a failed close or seek) if none is kept yet.
    void fail(int error);
    // Forgets the failure and the pending bytes, for an output started anew.
    void reset();

    bool failed() const { return error_ != 0; }
    // errno of the first failure; 0 while every write succeeded.
    [[nodiscard]] int error() const { return error_; }
    size_t pending() const { return pending_; }
    // Bytes the sink took.
    uint64_t written() const { return written_; }

private:
    bool hand(const void* bytes, size_t count);

    ByteSink& sink_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    size_t pending_ = 0;
    uint64_t written_ = 0;
    int error_ = 0;
};

// The system's text for an errno value, for messages that name why a file could not be written.
std::string errorText(int error);

} // namespace platform
