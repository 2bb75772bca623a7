// Output formatted in numbered blocks on the operation's threads and written in block order, so
// the bytes are those of formatting the blocks one after the other on one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform {

class Workers;

// A growing buffer that one block's bytes are formatted into in place.
class TextBlock {
public:
    // Room for at least size more bytes; advance(n) keeps n of them. Called per line, so only
    // growing leaves the inline path.
    char* reserve(size_t size) { return capacity_ - size_ >= size ? bytes_.get() + size_ : grow(size); }
    void advance(size_t count) { size_ += count; }
    void clear() { size_ = 0; }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    char* grow(size_t size);

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

enum class BlocksEnd { written, writeFailed, stopped };

struct OrderedBlocks {
    size_t count = 0;
    // Formats one block into text (empty on entry); runs on any of the threads, so it must only
    // read what the blocks share.
    std::function<void(size_t block, TextBlock& text)> format;
    // Takes one block's text, in block order, one call at a time; false when it was refused.
    std::function<bool(const TextBlock& text)> write;
    // Before blocks firstBlock to endBlock - 1 are handed out, on the caller's thread: false stops
    // the work. May be empty.
    std::function<bool(size_t firstBlock, size_t endBlock)> proceed;
};

// Formats and writes every block on the run's threads: groups of a few blocks per thread are formatted at once while
// the previous group is written. Ends at the first refused write or stop request, answering which.
// An exception of format or write is thrown again once every thread has stopped. Keeps the
// blocks' buffers from one call to the next, so an output written in many batches formats into
// memory it already has.
class OrderedBlockWriter {
public:
    explicit OrderedBlockWriter(Workers& workers) : workers_(workers) {}

    BlocksEnd write(const OrderedBlocks& blocks);

    // One line per item, in blocks of itemsPerBlock items: formatLine(item, begin, end) formats
    // into at most lineCapacity bytes and answers the line's end, or null to drop a line that did
    // not fit.
    template <class Item, class FormatLine>
    BlocksEnd writeLines(std::span<const Item> items, size_t itemsPerBlock, size_t lineCapacity,
                         const FormatLine& formatLine, const std::function<bool(const TextBlock& text)>& write)
    {
        OrderedBlocks blocks;
        blocks.count = (items.size() + itemsPerBlock - 1) / itemsPerBlock;
        blocks.format = [&](size_t block, TextBlock& text) {
            for (const Item& item : items.subspan(block * itemsPerBlock).first(
                     std::min(itemsPerBlock, items.size() - block * itemsPerBlock))) {
                char* line = text.reserve(lineCapacity);
                if (const char* lineEnd = formatLine(item, line, line + lineCapacity))
                    text.advance(size_t(lineEnd - line));
            }
        };
        blocks.write = write;
        return this->write(blocks);
    }

private:
    Workers& workers_;
    std::vector<TextBlock> formatting_, writing_;
};

// The same for an output written in one call.
BlocksEnd writeBlocksInOrder(Workers& workers, const OrderedBlocks& blocks);

} // namespace platform
