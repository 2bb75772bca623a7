// The camera pictures of a station as the interface object keeps them: one ordered set per
// camera, for the pictures as taken and for their rectified copies.
#pragma once

#include "mtxlib/gen_mtx.h"
#include "station/ole_image.h"

#include <memory>
#include <string>
#include <vector>

// Per-picture colour statistics, filled by colourisation over the samples the picture gave.
enum TPictureStatistic {
    kMeanL, kMeanAlpha, kMeanBeta,
    kMeanSquareL, kMeanSquareAlpha, kMeanSquareBeta,
    kVarianceL, kVarianceAlpha, kVarianceBeta,
    kTotalWeight,
    kPictureStatisticCount
};

struct TImageRecord {
    std::string path;  // UTF-8; for a rectified copy, the BMP written
    std::unique_ptr<ImageIO::TOLEImage> picture;
    MtxLib::TGenMtx cameraMatrix;  // the camera matrix A of the picture's camera
    double statistics[kPictureStatisticCount] = {};
};

// Pictures in the order they were loaded; an empty set stands for one never created.
using TPictureSet = std::vector<TImageRecord>;
