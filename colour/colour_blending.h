// From the samples to the points' final colours: each picture's lαβ statistics over the samples
// it gave, then either plain averages or a transfer of every picture's colours onto the
// reference picture's statistics, blended with weights that favour picture centres.
#pragma once

#include "colour/colour_samples.h"
#include "station/coloured_grid.h"
#include "platform/workers.h"

#include <vector>

// A picture as the final passes need it: its size and the statistics they write.
struct TSampledPicture {
    int width = 0, height = 0;
    double* statistics = nullptr;  // TPictureStatistic order (station/picture_set.h)
};

// Clears every picture's statistics and fills them from its samples, each weighted by one over
// its point's sample count: means, mean squares and variances of l, α, β, and the total weight.
void colourComputeStatistics(platform::Workers& workers, const TColourSamples& samples,
                             const std::vector<TSampledPicture>& pictures);
// Every point with samples gets the truncated means of their blue, green and red.
void colourAverageSamples(platform::Workers& workers, const TColourSamples& samples, TColouredGrid& out);
// Every point with samples gets the reference picture's colours: a point seen only in the
// reference picture keeps its sample, others blend their samples moved onto the reference's
// means and spread. The reference picture has samples.
void colourEqualiseSamples(platform::Workers& workers, const TColourSamples& samples,
                           const std::vector<TSampledPicture>& pictures, uint32_t reference, TColouredGrid& out);
