// The colour every grid point got from the station's pictures, laid out like the point grid,
// as the text, PTX and LAS exporters read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPointColour {
    uint8_t blue = 0, green = 0, red = 0;
    bool coloured = false;  // false: no picture saw the point; exporters write its grey
};

struct TColouredGrid {
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<TPointColour> colours;  // row after row

    TColouredGrid(uint32_t rowCount, uint32_t columnCount)
        : rows(rowCount), columns(columnCount), colours(size_t{rowCount} * columnCount)
    {
    }
    const TPointColour& at(uint32_t row, uint32_t column) const
    {
        return colours[size_t{row} * columns + column];
    }
    TPointColour& at(uint32_t row, uint32_t column) { return colours[size_t{row} * columns + column]; }
};
