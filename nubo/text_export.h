// The loaded grid as text: point lists X Y Z, X Y Z R G B and X Y Z I R G B of the valid points,
// or a PTX file that keeps every grid cell.
#pragma once

#include "nubo/export_support.h"
#include "nubo/include/QrlNubo.h"
#include "nubo/tilt_compensator.h"
#include "platform/workers.h"
#include "platform/buffered_writer.h"
#include "station/coloured_grid.h"
#include "station/loaded_grid.h"

#include <cstdint>
#include <optional>
#include <string>

enum TTextExportFormat : int32_t {
    kTextXyz = 0,
    kTextXyzRgb = 1,
    kTextXyzIrgb = 2,
    kTextPtx = 32,
};

bool nuboIsTextExportFormat(int32_t format);

// The lines of a known format into writer, flushed at the end; false when progress asked to
// stop. A failed write stops the lines; writer keeps its errno. A placement puts the point
// lists' points into a campaign's frame, and is PTX's header transformation.
bool nuboWriteText(platform::Workers& workers, platform::BufferedWriter& writer, const TLoadedGrid& grid, const TColouredGrid* colours,
                   const TTiltCompensator& tilt, int32_t format, bool applyTilt, const NuboProgressCBDef* progress,
                   const std::optional<TStationPlacement>& placement = std::nullopt);

// Writes the grid into outputPath (UTF-8), under a temporary name moved over an earlier file only
// once complete; colours from colours (may be null) and points levelled by tilt when applyTilt
// is set. Lines end in CR LF and print numbers as the C locale does. S_OK; E_INVALIDARG for an
// unknown format, with no file touched; E_FAIL when the file cannot be created;
// qrlNuboWriteFailure(errno) when it could not be written completely; QRLNUBO_ABORTED when
// progress asked to stop. A failure leaves an earlier file of that name as it was.
HRESULT nuboExportText(platform::Workers& workers, const TLoadedGrid& grid, const TColouredGrid* colours, const TTiltCompensator& tilt,
                       int32_t format, bool applyTilt, const std::string& outputPath,
                       const NuboProgressCBDef* progress, const std::optional<TStationPlacement>& placement = std::nullopt);
