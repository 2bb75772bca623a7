// The colour samples the pictures give the grid's points, kept compactly: a sample count per
// point and, per picture, the samples it gave in point order (a picture gives a point at most
// one sample), so that walking the pictures in order at a point yields its samples in the order
// they were taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One point seen in one picture: where and what colour. The pixel is the linear position
// y * width + x in the picture's mirrored frame.
struct TPictureSample {
    uint32_t point;
    uint32_t pixel;
    uint8_t blue, green, red;
};

// Append-only samples of one picture, in blocks so that growing never copies what is there.
class TSampleList {
public:
    size_t size() const { return size_; }
    const TPictureSample& operator[](size_t index) const
    {
        return blocks_[index >> kBlockBits][index & (kBlockSize - 1)];
    }
    // May throw std::bad_alloc.
    void push_back(const TPictureSample& sample);

private:
    static constexpr unsigned kBlockBits = 16;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;

    std::vector<std::unique_ptr<TPictureSample[]>> blocks_;
    size_t size_ = 0;
};

class TColourSamples {
public:
    static constexpr uint8_t kMaxSamplesPerPoint = 9;

    // pointCount points without samples and pictureCount empty pictures. May throw
    // std::bad_alloc.
    TColourSamples(size_t pointCount, size_t pictureCount);

    size_t PointCount() const { return counts_.size(); }
    size_t PictureCount() const { return pictures_.size(); }
    uint8_t Count(uint32_t point) const { return counts_[point]; }
    bool IsFull(uint32_t point) const { return counts_[point] >= kMaxSamplesPerPoint; }
    // The caller keeps to pictures in order and to points not yet full, each in increasing
    // order within a picture. May throw std::bad_alloc.
    void Add(uint32_t picture, const TPictureSample& sample);
    const TSampleList& OfPicture(uint32_t picture) const { return pictures_[picture]; }

private:
    std::vector<uint8_t> counts_;
    std::vector<TSampleList> pictures_;
};

// Hands out each point's samples in picture order, for points taken in increasing order.
class TSampleWalker {
public:
    struct TTakenSample {
        uint32_t picture;
        const TPictureSample* sample;
    };

    explicit TSampleWalker(const TColourSamples& samples);
    // The samples of point into out; their count.
    int Take(uint32_t point, TTakenSample (&out)[TColourSamples::kMaxSamplesPerPoint]);

private:
    const TColourSamples& samples_;
    std::vector<size_t> next_;  // per picture, its first sample not yet taken
};
