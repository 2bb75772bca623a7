// The loaded grid's valid points as a LAS 1.2 file, uncompressed or as LAZ, with colour from the
// pictures or grey from intensity, levelled on request.
#pragma once

#include "nubo/export_support.h"
#include "las/las_header.h"
#include "nubo/include/QrlNubo.h"
#include "nubo/tilt_compensator.h"
#include "station/coloured_grid.h"
#include "station/loaded_grid.h"
#include "platform/workers.h"

#include <optional>
#include <string>

// What every LAS file of the library states: coordinates at 0.01 mm, the global encoding, and a
// projection record saying the frame is local.
constexpr double kNuboLasScale = 0.00001;
constexpr uint16_t kNuboLasGlobalEncoding = 16;
inline void nuboAddLocalProjection(LASheader& header)
{
    constexpr uint16_t kProjectionRecordId = 2112;
    header.add_vlr("LASF_Projection", kProjectionRecordId, {'N', '/', 'A'}, "Local CRS");
}

struct TLasExportOptions {
    bool includeColour = false;       // picture colours, when the grid has been coloured
    bool intensityAsColour = false;   // grey colour for every point, before picture colours
    bool applyTilt = false;
    bool compressed = false;          // LAZ: chunks coded on the operation's threads
    std::optional<TStationPlacement> placement = std::nullopt;  // the levelled points put into a campaign's frame
};

// Writes the grid into outputPath (UTF-8), under a temporary name moved over an earlier file
// only once complete. Point format 2 when colour is written, else 0; coordinates at 0.00001 m
// around the middle of the grid's (placed) box. S_OK; E_FAIL when the file cannot be created;
// qrlNuboWriteFailure(errno) when it could not be written completely; QRLNUBO_ABORTED when
// progress asked to stop. A failure leaves an earlier file of that name as it was.
HRESULT nuboExportLas(platform::Workers& workers, const TLoadedGrid& grid, const TColouredGrid* colours, const TTiltCompensator& tilt,
                      const TLasExportOptions& options, const std::string& outputPath,
                      const NuboProgressCBDef* progress);
