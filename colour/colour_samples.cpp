// Storage of the colour samples: per-point counts and per-picture sample blocks.
#include "colour/colour_samples.h"

void TSampleList::push_back(const TPictureSample& sample)
{
    if ((size_ >> kBlockBits) == blocks_.size())
        blocks_.push_back(std::make_unique_for_overwrite<TPictureSample[]>(kBlockSize));
    blocks_[size_ >> kBlockBits][size_ & (kBlockSize - 1)] = sample;
    ++size_;
}

TColourSamples::TColourSamples(size_t pointCount, size_t pictureCount)
    : counts_(pointCount, 0), pictures_(pictureCount)
{
}

void TColourSamples::Add(uint32_t picture, const TPictureSample& sample)
{
    pictures_[picture].push_back(sample);
    ++counts_[sample.point];
}

TSampleWalker::TSampleWalker(const TColourSamples& samples)
    : samples_(samples), next_(samples.PictureCount(), 0)
{
}

int TSampleWalker::Take(uint32_t point, TTakenSample (&out)[TColourSamples::kMaxSamplesPerPoint])
{
    const int count = samples_.Count(point);
    int taken = 0;
    for (uint32_t picture = 0; taken < count && picture < next_.size(); ++picture) {
        const TSampleList& list = samples_.OfPicture(picture);
        size_t& next = next_[picture];
        if (next < list.size() && list[next].point == point)
            out[taken++] = {picture, &list[next++]};
    }
    return taken;
}
