// The interface object's exports of the loaded grid: X,Y,Z text lists, PTX, LAS, LAZ and E57, written
// next to the grid file or into the caller's folder.
#include "nubo/point_cloud.h"

#include "e57/scan_merge.h"
#include "nubo/e57_export.h"
#include "nubo/export_support.h"
#include "nubo/las_export.h"
#include "nubo/merged_cloud.h"
#include "nubo/operation_support.h"
#include "nubo/text_export.h"
#include "station/utf16_text.h"

#include <algorithm>

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams* params)
{
    return exportLas(params, false);
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsLAZ(const QrlPointCloudToLASParams* params)
{
    return exportLas(params, true);
}

// Serves both the LAS and the LAZ export; compressed chooses the extension and is passed on in the
// options.
HRESULT IQrlPointCloudImp::exportLas(const QrlPointCloudToLASParams* params, bool compressed)
{
    if (!params)
        return E_INVALIDARG;
    // A missing params is E_INVALIDARG, while a grid that is not loaded is E_FAIL.
    const TLoadedGrid* grid = grid_.Grid();
    if (!grid)
        return E_FAIL;
    return answerWithoutThrowing([&] {
        const std::string path =
            nuboExportPath(grid_.Path(), nuboUtf16ToUtf8(params->OutputFolder), compressed ? ".laz" : ".las");
        const TLasExportOptions options{params->IncludeColor != 0, params->IntensityAsColor != 0,
                                        params->ApplyTilt != 0, compressed, placement_};
        // colouredGrid_ is null until a colourisation has succeeded, and it is passed on as it is;
        // the placement from SetCampaignPose, if any, travels in the options.
        return nuboExportLas(workers_, *grid, colouredGrid_.get(), grid_.Tilt(), options, path, params->Progress);
    });
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsXYZ(int32_t format, int32_t applyTilt,
                                                             const char16_t* outputFolder,
                                                             const NuboProgressCBDef* progress)
{
    // The format is checked before the grid, so an unknown format gives E_INVALIDARG even when no
    // grid is loaded.
    if (!nuboIsTextExportFormat(format))
        return E_INVALIDARG;
    const TLoadedGrid* grid = grid_.Grid();
    if (!grid)
        return E_FAIL;
    return answerWithoutThrowing([&] {
        const std::string path = nuboExportPath(grid_.Path(), nuboUtf16ToUtf8(outputFolder), ".xyz");
        return nuboExportText(workers_, *grid, colouredGrid_.get(), grid_.Tilt(), format, applyTilt != 0, path, progress,
                              placement_);
    });
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsE57(const QrlPointCloudToE57Params* params)
{
    if (!params)
        return E_INVALIDARG;
    if (!grid_.Grid())
        return E_FAIL;
    return answerWithoutThrowing([&] {
        const std::string path = nuboExportPath(grid_.Path(), nuboUtf16ToUtf8(params->OutputFolder), ".e57");
        const TE57ExportOptions options{params->IncludeColor != 0, params->ApplyTilt != 0, params->IncludeGPS != 0,
                                        placement_};
        // There is one entry per camera in U, D, E order; a camera without a calibration gives a
        // null pointer, and only the unrectified pictures are offered.
        std::vector<TE57Camera> cameras;
        for (int camera = 0; camera < kCameraCount; ++camera)
            cameras.push_back({calibration_[camera].get(), &unrectified_[camera]});
        return nuboExportE57(grid_, colouredGrid_.get(), cameras, options, path, params->Progress);
    });
}

HRESULT IQrlPointCloudImp::SetCampaignPose(const double* pose)
{
    // A null pose clears the placement, so later exports use the station's own frame.
    if (!pose) {
        placement_.reset();
        return S_OK;
    }
    // Exactly 16 doubles are read from pose, so the caller must supply a full matrix.
    double matrix[16];
    std::copy(pose, pose + 16, matrix);
    const std::optional<TStationPlacement> placement = nuboPlacementFromMatrix(matrix);
    // A matrix that nuboPlacementFromMatrix rejects leaves the earlier placement in force.
    if (!placement)
        return E_INVALIDARG;
    placement_ = placement;
    return S_OK;
}

namespace {

// Converts the first count entries; both callers reject a count that is not positive before
// calling this.
std::vector<std::string> utf8Paths(const char16_t* const* files, int32_t count)
{
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count; ++i)
        paths.push_back(nuboUtf16ToUtf8(files[i]));
    return paths;
}

} // namespace

// Merges whole station files into one output and does not use this object's grid, pictures or
// placement.
HRESULT IQrlPointCloudImp::ExportCampaignE57(const char16_t* const* stationFiles, int32_t count,
                                             const char16_t* outputPath)
{
    if (!stationFiles || count <= 0 || !outputPath)
        return E_INVALIDARG;
    return answerWithoutThrowing([&] {
        const std::vector<std::string> inputs = utf8Paths(stationFiles, count);
        platform::PendingFile output;
        if (const HRESULT created = nuboCreateOutput(output, nuboUtf16ToUtf8(outputPath)); created != S_OK)
            return created;
        // A failure of the writer is checked before the merge's error text and goes to
        // nuboFinishOutput instead of being discarded here.
        const std::string error = e57::mergeFiles(inputs, output.writer());
        if (output.writer().failed())
            return nuboFinishOutput(output, false);
        // A merge error while the writer still works drops the pending file and gives E_FAIL.
        if (!error.empty()) {
            output.discard();
            return E_FAIL;
        }
        return nuboFinishOutput(output, false);
    });
}

HRESULT IQrlPointCloudImp::ExportMergedCloud(const char16_t* const* files, int32_t count, double spacing, int32_t format,
                                             const char16_t* outputPath)
{
    // Writing !(spacing >= 0) also rejects NaN, because every comparison with NaN is false, so NaN
    // gives E_INVALIDARG just as -1 does.
    if (!files || count <= 0 || !outputPath || !(spacing >= 0) ||
        (format != QRLNUBO_MERGED_LAS && format != QRLNUBO_MERGED_LAZ && format != QRLNUBO_MERGED_TEXT))
        return E_INVALIDARG;
    // Only the three accepted constants get this far, so any value that is neither LAS nor LAZ is
    // text.
    const TMergedFormat merged = format == QRLNUBO_MERGED_LAS   ? TMergedFormat::Las
                                 : format == QRLNUBO_MERGED_LAZ ? TMergedFormat::Laz
                                                                : TMergedFormat::Text;
    // Like ExportCampaignE57, this works on the named files alone, with neither the loaded grid
    // nor the placement.
    return answerWithoutThrowing(
        [&] { return nuboMergeClouds(utf8Paths(files, count), spacing, merged, nuboUtf16ToUtf8(outputPath)); });
}
