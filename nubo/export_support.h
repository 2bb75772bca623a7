// What the text, PTX and LAS exports of the loaded grid share: the output file's path, progress
// over rows or columns, the levelling of a point and the colour written for it.
#pragma once

#include "nubo/include/QrlNubo.h"
#include "nubo/tilt_compensator.h"
#include "platform/pending_file.h"
#include "station/coloured_grid.h"
#include "station/loaded_grid.h"

#include <cstdint>
#include <optional>
#include <string>

// The grid file's name in outputFolder (a delimiter added when missing), or the grid file's own
// path when the folder is empty, with the extension (".xyz", ".las") in place of its own.
std::string nuboExportPath(const std::string& gridPath, const std::string& outputFolder, const char* extension);

// An export's output, under a temporary name beside outputPath: S_OK, or E_FAIL when it cannot be
// created (a write, close or move that fails later is told with its errno).
HRESULT nuboCreateOutput(platform::PendingFile& output, const std::string& outputPath);
// The end of an export: QRLNUBO_ABORTED when it stopped early, else the first failed write, close
// or move with its errno, else S_OK with the output in place.
HRESULT nuboFinishOutput(platform::PendingFile& output, bool aborted);

// Reports step i of n as RangeStart + floor((RangeEnd - RangeStart) * (i + 1) / n), calling back
// only when the value differs from the last one reported.
class TExportProgress {
public:
    TExportProgress(const NuboProgressCBDef* progress, uint32_t steps);
    // Before step index; false when the callback asked to stop.
    bool beforeStep(uint32_t index);

private:
    const NuboProgressCBDef* progress_;
    uint32_t steps_;
    std::optional<int32_t> lastReported_;
};

// The grey that stands for an intensity: 31 + intensity * 240 / 65536, held at 255 so that the
// brightest returns neither print above 255 nor wrap to black in 16-bit colour.
inline uint8_t nuboGreyFromIntensity(uint16_t intensity)
{
    const uint32_t grey = ((uint32_t{intensity} * 240) >> 16) + 31;
    return static_cast<uint8_t>(grey < 255 ? grey : 255);
}

struct TRgb {
    uint8_t red, green, blue;
};

// The picture colour of point (row, column) when colours holds one for it, else its grey.
inline TRgb nuboPointColour(const TColouredGrid* colours, uint32_t row, uint32_t column, uint16_t intensity)
{
    if (colours) {
        const TPointColour& colour = colours->at(row, column);
        if (colour.coloured)
            return {colour.red, colour.green, colour.blue};
    }
    const uint8_t grey = nuboGreyFromIntensity(intensity);
    return {grey, grey, grey};
}

// The coloured grid when it covers the loaded grid cell for cell, else null: a grid coloured
// for another file is never read out of bounds.
inline const TColouredGrid* nuboMatchingColours(const TLoadedGrid& grid, const TColouredGrid* colours)
{
    return colours && colours->rows == grid.rows && colours->columns == grid.columns ? colours : nullptr;
}

// Levels exported points as TTiltCompensator::ApplyToPoint does, with the same products and
// sums (so the same doubles), from the rotation's entries read once instead of per point.
class TLevelling {
public:
    TLevelling(const TTiltCompensator& tilt, bool apply) : enabled_(apply && tilt.Rotation(m_)) {}

    void apply(double& x, double& y, double& z) const
    {
        if (!enabled_)
            return;
        const double ox = m_[0][0] * x + m_[0][1] * y + m_[0][2] * z;
        const double oy = m_[1][0] * x + m_[1][1] * y + m_[1][2] * z;
        const double oz = m_[2][0] * x + m_[2][1] * y + m_[2][2] * z;
        x = ox, y = oy, z = oz;
    }

private:
    double m_[3][3] = {};
    bool enabled_;
};

// Where the exports put the station in a campaign's frame: p' = rotation p + translation, taken
// after the levelling (the pose a registration of the levelled stations found).
struct TStationPlacement {
    double rotation[3][3];
    double translation[3];

    void apply(double& x, double& y, double& z) const
    {
        const double ox = rotation[0][0] * x + rotation[0][1] * y + rotation[0][2] * z + translation[0];
        const double oy = rotation[1][0] * x + rotation[1][1] * y + rotation[1][2] * z + translation[1];
        const double oz = rotation[2][0] * x + rotation[2][1] * y + rotation[2][2] * z + translation[2];
        x = ox, y = oy, z = oz;
    }
};

// The placement of a row-major 4 x 4 rigid motion; nothing when it is not one (a rotation that
// is not orthonormal with determinant 1, a last row other than 0 0 0 1, a value not finite).
std::optional<TStationPlacement> nuboPlacementFromMatrix(const double (&matrix)[16]);

// An exported point levelled, then placed in the campaign's frame when a placement is given.
class TPointPlacement {
public:
    TPointPlacement(const TTiltCompensator& tilt, bool applyTilt, const std::optional<TStationPlacement>& placement)
        : levelling_(tilt, applyTilt), placement_(placement)
    {
    }

    void apply(double& x, double& y, double& z) const
    {
        levelling_.apply(x, y, z);
        if (placement_)
            placement_->apply(x, y, z);
    }

private:
    TLevelling levelling_;
    std::optional<TStationPlacement> placement_;
};

// A grid coordinate (0.1 mm) in metres.
inline double nuboMetres(int32_t coordinate)
{
    return coordinate * 0.0001;
}
