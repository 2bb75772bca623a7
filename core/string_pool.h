// Shared text blocks of QLSString and the process-wide pool their headers come from:
// 128-block chunks, a free list linked through the text field, and one lock.
#pragma once

#include <cstdint>

namespace qlsCore {

#pragma pack(push, 1)
// A text shared by `count` strings; the text is zero-terminated, zero-filled when allocated.
struct QLSStringData {
    int32_t count;
    char* text;
};
#pragma pack(pop)

// A header with count 0 and no text, or none when memory runs out.
QLSStringData* newBlock();
// Frees the block's text and gives the header back; the last one back empties the pool.
void freeBlock(QLSStringData* block);
// A block with count 1 and room for n characters holding the first n characters of
// old's text (none: all zero); none when n < 1 or memory runs out.
QLSStringData* createStringData(int n, const QLSStringData* old);
// Drops one count; the block goes back to the pool when none is left.
void deleteStringData(QLSStringData* block);

// Diagnostics: chunks held, headers free in them, and whether the pool lock exists.
// All three are 0 / false while no string holds a block.
int stringPoolChunkCount();
int stringPoolFreeCount();
bool stringPoolHasLock();

} // namespace qlsCore
