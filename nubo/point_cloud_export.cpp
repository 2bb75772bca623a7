// The interface object's exports of the loaded grid: X,Y,Z text lists, PTX and LAS.
#include "nubo/point_cloud.h"

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams*)
{
    return E_FAIL;
}

HRESULT IQrlPointCloudImp::ExportPointCloudFile_Normal_AsXYZ(int32_t, int32_t, const char16_t*,
                                                             const NuboProgressCBDef*)
{
    return E_FAIL;
}
