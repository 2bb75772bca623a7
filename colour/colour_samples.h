// The colour samples the pictures give the grid's points, kept compactly: a sample count per
// point and, per picture, the samples it gave in point order (a picture gives a point at most
// one sample), so that walking the pictures in order at a point yields its samples in the order
// they were taken. Points are grouped in blocks whose samples are kept apart, so that blocks can
// be filled and read on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One point seen in one picture: where and what colour. The pixel is the linear position
// y * width + x in the picture's mirrored frame.
struct TPictureSample {
    uint32_t point;
    uint32_t pixel;
    uint8_t blue, green, red;
};

// The samples of one picture, block of points by block of points, each block in point order.
class TSampleList {
public:
    explicit TSampleList(size_t blockCount) : blocks_(blockCount) {}
    size_t BlockCount() const { return blocks_.size(); }
    const std::vector<TPictureSample>& Block(size_t block) const { return blocks_[block]; }
    std::vector<TPictureSample>& Block(size_t block) { return blocks_[block]; }

private:
    std::vector<std::vector<TPictureSample>> blocks_;
};

class TColourSamples {
public:
    static constexpr uint8_t kMaxSamplesPerPoint = 9;
    static constexpr unsigned kBlockBits = 16;
    static constexpr size_t kPointsPerBlock = size_t{1} << kBlockBits;

    static constexpr size_t BlockOf(uint32_t point) { return point >> kBlockBits; }

    // pointCount points without samples and pictureCount empty pictures. May throw
    // std::bad_alloc.
    TColourSamples(size_t pointCount, size_t pictureCount);

    size_t PointCount() const { return counts_.size(); }
    size_t PictureCount() const { return pictures_.size(); }
    size_t BlockCount() const { return (counts_.size() + kPointsPerBlock - 1) >> kBlockBits; }
    uint8_t Count(uint32_t point) const { return counts_[point]; }
    bool IsFull(uint32_t point) const { return counts_[point] >= kMaxSamplesPerPoint; }
    // The caller keeps to pictures in order and to points not yet full, each in increasing
    // order within a picture. May throw std::bad_alloc.
    void Add(uint32_t picture, const TPictureSample& sample);
    // The samples of one block of points of a picture, in point order, stored at their exact
    // size; the block had none. Different blocks of the same picture may be added on different
    // threads at once. May throw std::bad_alloc.
    void AddBlock(uint32_t picture, size_t block, std::span<const TPictureSample> blockSamples);
    const TSampleList& OfPicture(uint32_t picture) const { return pictures_[picture]; }

private:
    std::vector<uint8_t> counts_;
    std::vector<TSampleList> pictures_;
};

// Hands out each point's samples in picture order, for points taken in increasing order from
// the first point it was made for.
class TSampleWalker {
public:
    struct TTakenSample {
        uint32_t picture;
        const TPictureSample* sample;
    };

    TSampleWalker(const TColourSamples& samples, uint32_t firstPoint);
    // The samples of point into out; their count.
    int Take(uint32_t point, TTakenSample (&out)[TColourSamples::kMaxSamplesPerPoint]);

private:
    // Places every picture's next sample at the first of point's block from point on.
    void seek(uint32_t point);

    const TColourSamples& samples_;
    size_t block_ = 0;
    std::vector<size_t> next_;  // per picture, its first sample in the block not yet taken
};
