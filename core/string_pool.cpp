// Block pool of the core strings. The lock exists from the first block taken until the
// last one is back; like the counts, it is made and dropped without protection because
// the first string of the process is made before other threads start.
#include "core/string_pool.h"

#include "core/thread_mutex.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qlsCore {

namespace {

constexpr int kBlocksPerChunk = 128;

// Plain globals, so strings destroyed at process exit still find a valid pool.
QLSThreadMutex* poolLock = nullptr;
QLSStringData** chunkTable = nullptr;
int chunkCount = 0;
QLSStringData* freeHead = nullptr;
int freeCount = 0;

QLSStringData* nextFree(const QLSStringData* block)
{
    return reinterpret_cast<QLSStringData*>(block->text);
}

void linkFree(QLSStringData* block, QLSStringData* next)
{
    block->count = 0;
    block->text = reinterpret_cast<char*>(next);
}

bool addChunk()
{
    auto* chunk = new (std::nothrow) QLSStringData[kBlocksPerChunk];
    auto* table = new (std::nothrow) QLSStringData*[chunkCount + 1];
    if (!chunk || !table) {
        delete[] chunk;
        delete[] table;
        return false;
    }
    for (int k = 0; k < kBlocksPerChunk; ++k)
        linkFree(&chunk[k], k + 1 < kBlocksPerChunk ? &chunk[k + 1] : nullptr);
    for (int i = 0; i < chunkCount; ++i)
        table[i] = chunkTable[i];
    table[chunkCount] = chunk;
    delete[] chunkTable;
    chunkTable = table;
    ++chunkCount;
    freeHead = chunk;
    freeCount += kBlocksPerChunk;
    return true;
}

void releaseAllChunks()
{
    for (int i = 0; i < chunkCount; ++i)
        delete[] chunkTable[i];
    delete[] chunkTable;
    chunkTable = nullptr;
    chunkCount = 0;
    freeHead = nullptr;
    freeCount = 0;
}

} // namespace

QLSStringData* newBlock()
{
    if (!poolLock)
        poolLock = new QLSThreadMutex;
    poolLock->Lock();
    QLSStringData* block = nullptr;
    if (freeCount > 0 || addChunk()) {
        block = freeHead;
        freeHead = nextFree(block);
        --freeCount;
        block->count = 0;
        block->text = nullptr;
    }
    const bool empty = chunkCount == 0;
    poolLock->Unlock();
    // A first chunk that could not be made leaves nothing to guard.
    if (empty) {
        delete poolLock;
        poolLock = nullptr;
    }
    return block;
}

void freeBlock(QLSStringData* block)
{
    if (!block || !poolLock)
        return;
    poolLock->Lock();
    std::free(block->text);
    linkFree(block, freeHead);
    freeHead = block;
    ++freeCount;
    if (freeCount == kBlocksPerChunk * chunkCount)
        releaseAllChunks();
    const bool empty = chunkCount == 0;
    poolLock->Unlock();
    if (empty) {
        delete poolLock;
        poolLock = nullptr;
    }
}

QLSStringData* createStringData(int n, const QLSStringData* old)
{
    if (n < 1)
        return nullptr;
    auto* text = static_cast<char*>(std::calloc(static_cast<size_t>(n) + 1, 1));
    if (!text)
        return nullptr;
    QLSStringData* block = newBlock();
    if (!block) {
        std::free(text);
        return nullptr;
    }
    if (old && old->text)
        std::memcpy(text, old->text, strnlen(old->text, static_cast<size_t>(n)));
    block->count = 1;
    block->text = text;
    return block;
}

void deleteStringData(QLSStringData* block)
{
    if (block && --block->count <= 0)
        freeBlock(block);
}

int stringPoolChunkCount()
{
    return chunkCount;
}

int stringPoolFreeCount()
{
    return freeCount;
}

bool stringPoolHasLock()
{
    return poolLock != nullptr;
}

} // namespace qlsCore
