// Colourisation of a loaded grid from the station's pictures: every valid point projected into
// every picture of the calibrated cameras U, D, E, up to nine colour samples per point, then
// plain averages or a colour transfer onto a reference picture.
#pragma once

#include "nubo/include/QrlNubo.h"
#include "station/calibration_file.h"
#include "station/coloured_grid.h"
#include "station/loaded_grid.h"
#include "station/picture_set.h"
#include "platform/workers.h"

#include <string>

constexpr int kColourCameraCount = 3;  // U, D, E, the order of every pass

struct TColourisation {
    const TLoadedGrid* grid = nullptr;
    // The chosen picture sets U, D, E; the pictures' statistics are overwritten.
    TPictureSet* sets = nullptr;
    // Per camera; a camera without one is not projected.
    TQrlCalibrationFile* calibrations[kColourCameraCount] = {};
    // A picture of the sets whose colours the others are brought to; null for plain averages.
    const TImageRecord* reference = nullptr;
    const NuboProgressCBDef* progress = nullptr;  // reports when it and its callback are set
};

// The first picture of the sets U, D, E in order whose path matches reference (UTF-8): the whole
// path when reference names a folder, else only the file name; case is ignored. Null for none.
const TImageRecord* colourFindReferencePicture(const TPictureSet* sets, const std::string& reference);

// Colours the points into out (the grid's size, no point coloured); E_FAIL for a grid of more
// than 2^32 - 1 points, and ends the projection with E_FAIL at a picture whose camera matrix is
// not 3 x 3. A projection cut short by
// the progress callback (QRLNUBO_ABORTED) or by a picture name that does not decode (its code)
// still colours from the samples taken so far. Result: 1 after plain averages (also when the
// reference picture gave no sample), else how the projection ended (0 when it completed).
// May throw std::bad_alloc.
// Works on the threads of workers.
HRESULT colouriseGrid(platform::Workers& workers, const TColourisation& job, TColouredGrid& out);
