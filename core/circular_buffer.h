// Byte ring buffer: bytes are added at the end and read, peeked or skipped at the front.
// QLSCircularBuffer0 holds the ring logic over storage a subclass supplies; QLSCircularBuffer
// owns its block.
#pragma once

#include "core/root.h"

#include <cstdint>
#include <memory>

// Counts below 0 and offsets outside the stored bytes are refused (0 bytes or -1), so no call
// reads or writes outside the storage.
class QLSCircularBuffer0 : public QLSRootClass {
public:
    const char* _classname() override;
    virtual int GetBufferLength() const = 0;
    virtual char* GetBuffer() const = 0;

    int Add(const void* data, int n);
    int Read(void* out, int n);
    // Copies what is there, but removes and reports the bytes only when all n are stored.
    int ReadAll(void* out, int n);
    int Peek(void* out, int n);
    int Peek(int offset, void* out, int n);
    int Skip(int n);
    int Clear();
    // The byte at offset i from the front, wrapped into the storage; -1 without storage.
    int GetAt(int i);
    int PeekChar(int offset);
    int PeekUInt8(int offset, unsigned char& value);
    // A partial copy near the end of the stored bytes leaves the value's other bytes as they were.
    int PeekUInt16(int offset, unsigned short& value);
    int PeekUInt32(int offset, unsigned int& value);
    int SkipUInt8();
    int SkipUInt16();
    int SkipUInt32();
    int ReadUInt8(unsigned char& value);
    int ReadUInt16(unsigned short& value);
    int ReadUInt32(unsigned int& value);
    int ReadChar();

    int Count() const { return count_; }

protected:
    // Used when a subclass replaces its storage with the stored bytes at its beginning.
    void resetStored(int count);

private:
    int storageIndex(int offset) const;
    void copyOut(int offset, void* out, int n) const;
    void remove(int n);

    int32_t start_ = 0;
    int32_t count_ = 0;
};

class QLSCircularBuffer : public QLSCircularBuffer0 {
public:
    // A size of 0 or below means 1024 bytes.
    explicit QLSCircularBuffer(int size = 0);
    const char* _classname() override;
    int GetBufferLength() const override;
    char* GetBuffer() const override;

    // Keeps as many stored bytes as fit, moved to the block's beginning. Answers the size, or -1
    // when the block cannot be allocated (the old block is kept then).
    int SetBufferSize(int size);

private:
    std::unique_ptr<char[]> storage_;
    int32_t length_ = 0;
};
