// The loaded grid as an E57 file: one structured scan keeping the grid's rows and columns, with
// colour from the pictures or grey from intensity, the tilt as its pose, and the station's
// pictures with their pinhole models and poses.
#pragma once

#include "nubo/export_support.h"
#include "nubo/grid_loader.h"
#include "nubo/include/QrlNubo.h"
#include "station/calibration_file.h"
#include "station/coloured_grid.h"
#include "station/picture_set.h"

#include <optional>
#include <string>
#include <vector>

struct TE57ExportOptions {
    bool includeColour = false;    // picture colours, when the grid has been coloured
    bool applyTilt = false;        // the tilt compensation as the scan's pose
    bool includeGps = false;       // the grid file's GPS position in the metadata
    // Composed after the tilt into the scan's pose (and so the pictures'): the station in a
    // campaign's frame.
    std::optional<TStationPlacement> placement = std::nullopt;
};

// A camera's pictures and the calibration they are projected with.
struct TE57Camera {
    TQrlCalibrationFile* calibration = nullptr;
    const TPictureSet* pictures = nullptr;
};

// Writes the open grid into outputPath (UTF-8) through a temporary file beside it, moved into
// place only when complete (an earlier file of that name is replaced then, and kept as it was
// after a failure or an abort). S_OK; E_FAIL when
// the file cannot be written or a picture cannot be converted; QRLNUBO_ABORTED when progress
// asked to stop.
HRESULT nuboExportE57(const TGridLoader& grid, const TColouredGrid* colours, const std::vector<TE57Camera>& cameras,
                      const TE57ExportOptions& options, const std::string& outputPath,
                      const NuboProgressCBDef* progress);
