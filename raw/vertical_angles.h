// The trigonometry of a column's vertical angles, computed once per column layout: the columns
// of one pass share their first angle and step, so their sines and cosines are looked up
// instead of being computed again for every measure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Per row of a column: for files with a free vertical span, sin and cos of the vertical angle v
// and the head's extra path (21500 cos(v/2) - 27500) / sin(v/2) in micrometres; for older
// files, sin and cos of pi/2 - v (the path is unused there).
struct VerticalAngleRow {
    double sine;
    double cosine;
    double headPath;
};

using VerticalAngleRows = std::vector<VerticalAngleRow>;

class VerticalAngleCache {
public:
    // The rows of a column whose first point lies at startAngle, the next ones step apart
    // (radians). Shared, so that columns still waiting for conversion keep their rows.
    std::shared_ptr<const VerticalAngleRows> rowsFor(double startAngle, double step, int rowCount, bool freeSpan);

private:
    // Four passes at most, so four layouts in turn never evict each other.
    static constexpr int kLayouts = 4;

    struct Layout {
        double startAngle = 0;
        double step = 0;
        int rowCount = -1;
        bool freeSpan = false;
        std::shared_ptr<const VerticalAngleRows> rows;
    };

    std::array<Layout, kLayouts> layouts_;
    int nextToReplace_ = 0;
};
