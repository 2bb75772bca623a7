// The normal point grid of an open grid file as the library keeps it in memory, and the one rule
// by which the exporters and the colourisation tell a valid point.
#pragma once

#include "grid/layout/grid_layout.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// A point with a valid measure and all three coordinates present.
inline bool nuboIsValidPoint(const __QRLPointCoords& point)
{
    return point.intensity != 0 && point.intensity != kQrlIntensityNone && point.x != kQrlNoPoint &&
           point.y != kQrlNoPoint && point.z != kQrlNoPoint;
}

// Leaves the elements of a vector sized without a value unwritten, so that the loader's threads
// are the first to touch a grid's memory, instead of one thread clearing it just before.
template <typename T>
struct TUnclearedAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <typename U>
    struct rebind {
        using other = TUnclearedAllocator<U>;
    };
    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        std::construct_at(place, std::forward<Args>(args)...);
    }
};

// R rows of C points; element (r, c) is point r of column block c. Bounds are over the valid
// points in 0.1 mm and stay at INT32_MAX / -INT32_MAX when there is none.
struct TLoadedGrid {
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<__QRLPointCoords, TUnclearedAllocator<__QRLPointCoords>> points;  // row after row
    int64_t validCount = 0;
    int32_t minimum[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t maximum[3] = {-INT32_MAX, -INT32_MAX, -INT32_MAX};

    const __QRLPointCoords& at(uint32_t row, uint32_t column) const
    {
        return points[size_t{row} * columns + column];
    }
    const __QRLPointCoords* row(uint32_t r) const { return points.data() + size_t{r} * columns; }
};
