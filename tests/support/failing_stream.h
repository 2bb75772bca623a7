// A stream for tests over a byte string whose back end fails on demand: after a number of
// bytes, a read or write either stops short or answers -1. It records each hand-off to _write.
#pragma once

#include "core/qls_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

class FailingStream : public QLSStream {
public:
    enum class Failure { None, Short, Error };

    explicit FailingStream(uint64_t bufferCapacity = 0, std::string content = {})
        : QLSStream(bufferCapacity), content_(std::move(content))
    {
    }
    ~FailingStream() override { _bufWrite(); }

    // The next calls move at most budget more bytes, then fail as told.
    void failWritesAfter(int64_t budget, Failure how) { writeBudget_ = budget, writeFailure_ = how; }
    void failReadsAfter(int64_t budget, Failure how) { readBudget_ = budget, readFailure_ = how; }
    void heal() { writeFailure_ = readFailure_ = Failure::None; }

    const std::string& content() const { return content_; }
    const std::vector<int64_t>& handOffs() const { return handOffs_; }

    int64_t _read(void* buffer, int64_t count) override
    {
        count = std::min(count, static_cast<int64_t>(content_.size()) - position_);
        count = limit(count, readBudget_, readFailure_);
        if (count > 0) {
            std::memcpy(buffer, content_.data() + position_, static_cast<size_t>(count));
            position_ += count;
        }
        return count;
    }
    int64_t _write(const void* buffer, int64_t count) override
    {
        handOffs_.push_back(count);
        count = limit(count, writeBudget_, writeFailure_);
        if (count > 0) {
            const auto end = static_cast<size_t>(position_ + count);
            content_.resize(std::max(content_.size(), end));
            std::memcpy(content_.data() + position_, buffer, static_cast<size_t>(count));
            position_ += count;
        }
        return count;
    }
    int64_t _seek(QLSStreamPosition from, int64_t offset) override
    {
        const int64_t size = _getSize();
        const int64_t target = from == spCurrent ? position_ + offset : from == spEnd ? size - offset : offset;
        position_ = std::clamp<int64_t>(target, 0, size);
        return position_;
    }
    int64_t _getPosition() override { return position_; }
    int64_t _getSize() override { return static_cast<int64_t>(content_.size()); }

private:
    static int64_t limit(int64_t count, int64_t& budget, Failure how)
    {
        if (how == Failure::None || count <= budget) {
            budget -= std::max<int64_t>(count, 0);
            return count;
        }
        const int64_t moved = budget;
        budget = 0;
        return how == Failure::Error ? -1 : moved;
    }

    std::string content_;
    int64_t position_ = 0;
    int64_t readBudget_ = 0, writeBudget_ = 0;
    Failure readFailure_ = Failure::None, writeFailure_ = Failure::None;
    std::vector<int64_t> handOffs_;
};

} // namespace testing_support
