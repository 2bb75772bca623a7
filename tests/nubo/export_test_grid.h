// Small hand-built grids for the export tests: points given row after row, with the valid count
// and bounds the grid loader would compute.
#pragma once

#include "nubo/include/QrlNubo.h"
#include "station/loaded_grid.h"
#include "support/text_files.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace export_test {

using testing_support::readText;

constexpr __QRLPointCoords kNoPoint{kQrlNoPoint, kQrlNoPoint, kQrlNoPoint, 0, 0};

inline TLoadedGrid makeGrid(uint32_t rows, uint32_t columns, std::initializer_list<__QRLPointCoords> points)
{
    TLoadedGrid grid;
    grid.rows = rows;
    grid.columns = columns;
    grid.points.assign(points);
    grid.points.resize(size_t{rows} * columns, kNoPoint);
    for (const __QRLPointCoords& point : grid.points) {
        if (!nuboIsValidPoint(point))
            continue;
        ++grid.validCount;
        const int32_t coordinates[3] = {point.x, point.y, point.z};
        for (int axis = 0; axis < 3; ++axis) {
            grid.minimum[axis] = std::min(grid.minimum[axis], coordinates[axis]);
            grid.maximum[axis] = std::max(grid.maximum[axis], coordinates[axis]);
        }
    }
    return grid;
}

inline bool fileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

// Progress values received; answers 0 (stop) from call number stopAt on (1-based; 0 never).
struct ProgressLog {
    std::vector<int32_t> values;
    size_t stopAt = 0;

    static int32_t report(int32_t value, void* context)
    {
        auto* log = static_cast<ProgressLog*>(context);
        log->values.push_back(value);
        return log->stopAt != 0 && log->values.size() >= log->stopAt ? 0 : 1;
    }
    NuboProgressCBDef range(int32_t start, int32_t end) { return {&ProgressLog::report, start, end, this}; }
};

} // namespace export_test
