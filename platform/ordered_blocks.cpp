// Blocks formatted a group at a time on the operation's threads; the group before is written
// meanwhile, as one more part of the same parallel loop.
#include "platform/ordered_blocks.h"

#include "platform/workers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

char* TextBlock::grow(size_t size)
{
    const size_t capacity = std::max(size_ + size, capacity_ * 2);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0)
        std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
    return bytes_.get() + size_;
}

BlocksEnd writeBlocksInOrder(Workers& workers, const OrderedBlocks& blocks)
{
    OrderedBlockWriter writer(workers);
    return writer.write(blocks);
}

BlocksEnd OrderedBlockWriter::write(const OrderedBlocks& blocks)
{
    // Two blocks a thread keep every thread busy while blocks of uneven cost finish.
    const size_t groupSize = size_t(workers_.threads()) * 2;
    formatting_.resize(groupSize);
    writing_.resize(groupSize);
    size_t toWrite = 0;  // blocks of the previous group, now in writing
    bool refused = false;
    const auto writeGroup = [&] {
        for (size_t i = 0; i < toWrite && !refused; ++i)
            refused = !blocks.write(writing_[i]);
    };
    for (size_t first = 0; first < blocks.count; first += groupSize) {
        const size_t count = std::min(groupSize, blocks.count - first);
        if (blocks.proceed && !blocks.proceed(first, first + count))
            return BlocksEnd::stopped;
        // Part 0 writes the previous group; parts from 1 format this one.
        workers_.parallelFor(int(count) + 1, [&](int part) {
            if (part == 0) {
                writeGroup();
                return;
            }
            TextBlock& text = formatting_[size_t(part - 1)];
            text.clear();
            blocks.format(first + size_t(part - 1), text);
        });
        if (refused)
            return BlocksEnd::writeFailed;
        formatting_.swap(writing_);
        toWrite = count;
    }
    writeGroup();
    return refused ? BlocksEnd::writeFailed : BlocksEnd::written;
}

} // namespace platform
