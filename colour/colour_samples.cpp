// Storage of the colour samples: per-point counts and per-picture sample blocks.
#include "colour/colour_samples.h"

#include <algorithm>

TColourSamples::TColourSamples(size_t pointCount, size_t pictureCount)
    : counts_(pointCount, 0), pictures_(pictureCount, TSampleList(BlockCount()))
{
}

void TColourSamples::Add(uint32_t picture, const TPictureSample& sample)
{
    pictures_[picture].Block(BlockOf(sample.point)).push_back(sample);
    ++counts_[sample.point];
}

void TColourSamples::AddBlock(uint32_t picture, size_t block, std::span<const TPictureSample> blockSamples)
{
    pictures_[picture].Block(block).assign(blockSamples.begin(), blockSamples.end());
    for (const TPictureSample& sample : blockSamples)
        ++counts_[sample.point];
}

TSampleWalker::TSampleWalker(const TColourSamples& samples, uint32_t firstPoint)
    : samples_(samples), next_(samples.PictureCount(), 0)
{
    seek(firstPoint);
}

void TSampleWalker::seek(uint32_t point)
{
    block_ = TColourSamples::BlockOf(point);
    if (block_ >= samples_.BlockCount())
        return;
    for (uint32_t picture = 0; picture < next_.size(); ++picture) {
        const std::vector<TPictureSample>& list = samples_.OfPicture(picture).Block(block_);
        next_[picture] = size_t(std::partition_point(list.begin(), list.end(),
                                                     [&](const TPictureSample& s) { return s.point < point; }) -
                                list.begin());
    }
}

int TSampleWalker::Take(uint32_t point, TTakenSample (&out)[TColourSamples::kMaxSamplesPerPoint])
{
    const int count = samples_.Count(point);
    if (count == 0)
        return 0;
    if (TColourSamples::BlockOf(point) != block_)
        seek(point);
    int taken = 0;
    for (uint32_t picture = 0; taken < count && picture < next_.size(); ++picture) {
        const std::vector<TPictureSample>& list = samples_.OfPicture(picture).Block(block_);
        size_t& next = next_[picture];
        if (next < list.size() && list[next].point == point)
            out[taken++] = {picture, &list[next++]};
    }
    return taken;
}
