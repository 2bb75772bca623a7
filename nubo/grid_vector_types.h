// Vector records of the grid file header, as the point cloud library reads them.
#pragma once

#include <cstdint>

// Tilt vector: x, y, z in fixed point with 29 fractional bits; INT32_MIN in any of them means
// that no tilt was measured.
struct QRLLSFILE_Q4S_GINT32 {
    int32_t x;
    int32_t y;
    int32_t z;
};
static_assert(sizeof(QRLLSFILE_Q4S_GINT32) == 12);
