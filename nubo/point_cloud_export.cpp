// The interface object's exports of the loaded grid: X,Y,Z text lists, PTX, LAS, LAZ and E57, written
// next to the grid file or into the caller's folder.
#include "nubo/point_cloud.h"

#include "nubo/e57_export.h"
#include "nubo/export_support.h"
#include "nubo/las_export.h"
#include "nubo/operation_support.h"
#include "nubo/text_export.h"
#include "station/utf16_text.h"

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams* params)
{
    return exportLas(params, false);
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsLAZ(const QrlPointCloudToLASParams* params)
{
    return exportLas(params, true);
}

HRESULT IQrlPointCloudImp::exportLas(const QrlPointCloudToLASParams* params, bool compressed)
{
    if (!params)
        return E_INVALIDARG;
    const TLoadedGrid* grid = grid_.Grid();
    if (!grid)
        return E_FAIL;
    return answerWithoutThrowing([&] {
        const std::string path =
            nuboExportPath(grid_.Path(), nuboUtf16ToUtf8(params->OutputFolder), compressed ? ".laz" : ".las");
        const TLasExportOptions options{params->IncludeColor != 0, params->IntensityAsColor != 0,
                                        params->ApplyTilt != 0, compressed};
        return nuboExportLas(workers_, *grid, colouredGrid_.get(), grid_.Tilt(), options, path, params->Progress);
    });
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsXYZ(int32_t format, int32_t applyTilt,
                                                             const char16_t* outputFolder,
                                                             const NuboProgressCBDef* progress)
{
    if (!nuboIsTextExportFormat(format))
        return E_INVALIDARG;
    const TLoadedGrid* grid = grid_.Grid();
    if (!grid)
        return E_FAIL;
    return answerWithoutThrowing([&] {
        const std::string path = nuboExportPath(grid_.Path(), nuboUtf16ToUtf8(outputFolder), ".xyz");
        return nuboExportText(workers_, *grid, colouredGrid_.get(), grid_.Tilt(), format, applyTilt != 0, path, progress);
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
        const TE57ExportOptions options{params->IncludeColor != 0, params->ApplyTilt != 0, params->IncludeGPS != 0};
        std::vector<TE57Camera> cameras;
        for (int camera = 0; camera < kCameraCount; ++camera)
            cameras.push_back({calibration_[camera].get(), &unrectified_[camera]});
        return nuboExportE57(grid_, colouredGrid_.get(), cameras, options, path, params->Progress);
    });
}
