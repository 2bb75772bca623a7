// Statistics and final passes over the colour samples. Statistics are summed picture by
// picture in point order, and each point's samples are taken in picture order: the orders in
// which the samples were made, so that results do not depend on how they are stored.
#include "colour/colour_blending.h"

#include "colour/lab_colour.h"
#include "station/picture_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using TTakenSamples = TSampleWalker::TTakenSample[TColourSamples::kMaxSamplesPerPoint];

// How far from the picture's centre the sample lies, as a fraction of the picture's size.
double centreDistance(const TPictureSample& sample, const TSampledPicture& picture)
{
    const auto width = static_cast<uint32_t>(picture.width);
    const int px = static_cast<int>(sample.pixel % width), py = static_cast<int>(sample.pixel / width);
    return std::max(std::abs(px - picture.width / 2) / double(picture.width),
                    std::abs(py - picture.height / 2) / double(picture.height));
}

// One over a point's sample count, the weight of each of its samples.
constexpr std::array<double, TColourSamples::kMaxSamplesPerPoint + 1> kSampleWeights = [] {
    std::array<double, TColourSamples::kMaxSamplesPerPoint + 1> weights{};
    for (size_t count = 1; count < weights.size(); ++count)
        weights[count] = 1.0 / double(count);
    return weights;
}();

void addToStatistics(double* statistics, double weight, const TLabColour& lab)
{
    statistics[kMeanL] += weight * lab.l;
    statistics[kMeanAlpha] += weight * lab.alpha;
    statistics[kMeanBeta] += weight * lab.beta;
    statistics[kMeanSquareL] += weight * lab.l * lab.l;
    statistics[kMeanSquareAlpha] += weight * lab.alpha * lab.alpha;
    statistics[kMeanSquareBeta] += weight * lab.beta * lab.beta;
    statistics[kTotalWeight] += weight;
}

// Runs pointPass(walker, state, point) for every point with samples, blocks of points on the
// operation's threads, each block with a state of its own; each point is written by its own
// call only, so the result is that of one pass over the points.
template <typename PartState, typename PointPass>
void forEachSampledPoint(platform::Workers& workers, const TColourSamples& samples, PointPass pointPass)
{
    workers.parallelFor(static_cast<int>(samples.BlockCount()), [&](int block) {
        const auto first = static_cast<uint32_t>(size_t(block) * TColourSamples::kPointsPerBlock);
        const auto end = static_cast<uint32_t>(
            std::min(samples.PointCount(), size_t(first) + TColourSamples::kPointsPerBlock));
        TSampleWalker walker(samples, first);
        PartState state;
        for (uint32_t point = first; point < end; ++point)
            if (samples.Count(point) != 0)
                pointPass(walker, state, point);
    });
}

void store(TColouredGrid& out, uint32_t point, const TRgbBytes& colour)
{
    out.colours[point] = {colour.blue, colour.green, colour.red, true};
}

} // namespace

void colourComputeStatistics(platform::Workers& workers, const TColourSamples& samples,
                             const std::vector<TSampledPicture>& pictures)
{
    // Each picture sums its own samples in point order, so pictures may go to different threads.
    workers.parallelFor(static_cast<int>(pictures.size()), [&](int part) {
        const auto picture = static_cast<uint32_t>(part);
        double* statistics = pictures[picture].statistics;
        std::fill(statistics, statistics + kPictureStatisticCount, 0.0);
        TLabMemo lab;
        const TSampleList& list = samples.OfPicture(picture);
        for (size_t block = 0; block < list.BlockCount(); ++block)
            for (const TPictureSample& sample : list.Block(block))
                addToStatistics(statistics, kSampleWeights[samples.Count(sample.point)],
                                lab(sample.red, sample.green, sample.blue));
        const double total = statistics[kTotalWeight];
        if (total == 0)
            return;
        for (int sum = kMeanL; sum <= kMeanSquareBeta; ++sum)
            statistics[sum] /= total;
        for (int channel = 0; channel < 3; ++channel)
            statistics[kVarianceL + channel] =
                statistics[kMeanSquareL + channel] - statistics[kMeanL + channel] * statistics[kMeanL + channel];
    });
}

void colourAverageSamples(platform::Workers& workers, const TColourSamples& samples, TColouredGrid& out)
{
    struct TNoState {};
    forEachSampledPoint<TNoState>(workers, samples, [&](TSampleWalker& walker, TNoState&, uint32_t point) {
        TTakenSamples taken;
        const int count = walker.Take(point, taken);
        int blue = 0, green = 0, red = 0;
        for (int k = 0; k < count; ++k) {
            blue += taken[k].sample->blue;
            green += taken[k].sample->green;
            red += taken[k].sample->red;
        }
        store(out, point, {static_cast<uint8_t>(red / count), static_cast<uint8_t>(green / count),
                           static_cast<uint8_t>(blue / count)});
    });
}

void colourEqualiseSamples(platform::Workers& workers, const TColourSamples& samples,
                           const std::vector<TSampledPicture>& pictures, uint32_t reference, TColouredGrid& out)
{
    const double* target = pictures[reference].statistics;
    forEachSampledPoint<TLabMemo>(workers, samples, [&](TSampleWalker& walker, TLabMemo& labOf, uint32_t point) {
        TTakenSamples taken;
        const int count = walker.Take(point, taken);
        if (count == 1 && taken[0].picture == reference) {
            const TPictureSample& sample = *taken[0].sample;
            const TLabColour lab = labOf(sample.red, sample.green, sample.blue);
            store(out, point, labToRgb(lab.l, lab.alpha, lab.beta));
            return;
        }
        double moved[3] = {}, total = 0;
        for (int k = 0; k < count; ++k) {
            const TPictureSample& sample = *taken[k].sample;
            const TSampledPicture& picture = pictures[taken[k].picture];
            const double* own = picture.statistics;
            double weight = 1.0 / count;
            if (count >= 2)
                weight /= centreDistance(sample, picture) + 0.001;
            const TLabColour lab = labOf(sample.red, sample.green, sample.blue);
            const float channels[3] = {lab.l, lab.alpha, lab.beta};
            for (int channel = 0; channel < 3; ++channel) {
                const double t = (channels[channel] - own[kMeanL + channel]) * target[kVarianceL + channel] /
                                 std::max(own[kVarianceL + channel], 0.00001);
                moved[channel] += weight * std::clamp(t, -1.0, 1.0);
            }
            total += weight;
        }
        store(out, point, labToRgb(moved[0] / total + target[kMeanL], moved[1] / total + target[kMeanAlpha],
                                   moved[2] / total + target[kMeanBeta]));
    });
}
