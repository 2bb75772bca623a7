// A station reduced to what registration works on: evenly thinned points, each with the normal
// its grid neighbours give and a confidence, and the summaries the coarse alignment compares.
#pragma once

#include "registration/registration.h"

#include <array>
#include <vector>

namespace registration {

struct StationCloud {
    std::vector<Eigen::Vector3f> points;   // levelled station frame, metres
    std::vector<Eigen::Vector3f> normals;  // unit, facing the scanner
    std::vector<float> confidence;         // 0 to 1: incidence and range
    bool levelled = false;
    std::optional<GpsFix> gps;
    float reach = 0;                       // largest horizontal distance of a point
    // Nearest range measured per direction over every valid point (edges too), in half-degree
    // cells of azimuth and elevation, then the least of each cell and its neighbours; 0: none.
    std::vector<float> nearestRange;
};

constexpr int kPanoramaColumns = 720;
constexpr int kPanoramaRows = 360;

// The panorama cell of a direction in the station's frame, or -1 for the zero vector.
int panoramaCell(const Eigen::Vector3f& direction);

// Side of the cells one thinned point stands for.
constexpr float kThinningCell = 0.06f;

// Normals from the grid (neighbours two cells away across rows and columns, refused at depth
// jumps), then one point per kThinningCell cube, the most confident.
StationCloud prepareStation(const LevelledGrid& grid);

} // namespace registration
