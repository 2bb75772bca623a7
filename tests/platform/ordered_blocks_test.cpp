// Blocks formatted on the operation's threads come out in block order whatever the thread count;
// a refused write and a stop request end the work where they happen.
#include "platform/ordered_blocks.h"

#include "platform/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::BlocksEnd;
using platform::OrderedBlocks;
using platform::TextBlock;

// Block n is "<n>:" followed by n % 7 * 300 letters, so blocks differ in cost and grow their
// buffers; early blocks are slow so that later ones would overtake them if order were lost.
void formatBlock(size_t block, TextBlock& text)
{
    if (block % 5 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    const std::string label = std::to_string(block) + ":";
    const size_t letters = block % 7 * 300;
    char* out = text.reserve(label.size());
    label.copy(out, label.size());
    text.advance(label.size());
    for (size_t i = 0; i < letters; ++i) {
        *text.reserve(1) = char('a' + (block + i) % 26);
        text.advance(1);
    }
}

std::string expectedText(size_t blocks)
{
    std::string text;
    for (size_t block = 0; block < blocks; ++block) {
        TextBlock one;
        formatBlock(block, one);
        text.append(one.data(), one.size());
    }
    return text;
}

struct BlocksRun {
    std::string text;
    size_t writes = 0;
    std::vector<std::pair<size_t, size_t>> groups;
    BlocksEnd end = BlocksEnd::written;
};

// Writes are refused from the refuseAt-th on; proceed stops before the group that holds stopAt.
BlocksRun run(int threads, size_t count, size_t refuseAt = SIZE_MAX, size_t stopAt = SIZE_MAX)
{
    BlocksRun result;
    std::mutex proceedThread;
    const auto caller = std::this_thread::get_id();
    OrderedBlocks blocks;
    blocks.count = count;
    blocks.format = formatBlock;
    blocks.write = [&](const TextBlock& text) {
        if (result.writes++ >= refuseAt)
            return false;
        result.text.append(text.data(), text.size());
        return true;
    };
    blocks.proceed = [&](size_t first, size_t end) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        result.groups.emplace_back(first, end);
        return stopAt >= end || stopAt < first;
    };
    platform::Workers workers(threads);
    result.end = platform::writeBlocksInOrder(workers, blocks);
    return result;
}

TEST(OrderedBlocks, TextIsInBlockOrderAndGroupsCoverEveryBlockOnce)
{
    for (const int threads : {1, 2, 5}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{97}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " blocks");
            const BlocksRun result = run(threads, count);
            EXPECT_EQ(result.end, BlocksEnd::written);
            EXPECT_EQ(result.text, expectedText(count));
            EXPECT_EQ(result.writes, count);
            size_t next = 0;
            for (const auto& [first, end] : result.groups) {
                EXPECT_EQ(first, next);
                EXPECT_GT(end, first);
                next = end;
            }
            EXPECT_EQ(next, count);
        }
    }
}

TEST(OrderedBlocks, ARefusedWriteEndsTheWorkWithoutLaterWrites)
{
    for (const int threads : {1, 2}) {
        for (size_t refuseAt : {size_t{0}, size_t{5}, size_t{39}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, refused at " << refuseAt);
            const BlocksRun result = run(threads, 40, refuseAt);
            EXPECT_EQ(result.end, BlocksEnd::writeFailed);
            EXPECT_EQ(result.writes, refuseAt + 1);
            EXPECT_EQ(result.text, expectedText(refuseAt));
        }
    }
}

TEST(OrderedBlocks, AStopRequestEndsTheWorkBeforeItsGroup)
{
    for (const int threads : {1, 2}) {
        for (size_t stopAt : {size_t{0}, size_t{20}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stop at " << stopAt);
            const BlocksRun result = run(threads, 40, SIZE_MAX, stopAt);
            EXPECT_EQ(result.end, BlocksEnd::stopped);
            ASSERT_FALSE(result.groups.empty());
            const size_t stoppedGroup = result.groups.back().first;
            EXPECT_LE(stoppedGroup, stopAt);
            // Blocks of earlier groups may have been written; none from the stopped group on.
            EXPECT_EQ(result.text, expectedText(result.writes));
            EXPECT_LE(result.writes, stoppedGroup);
        }
    }
}

} // namespace
