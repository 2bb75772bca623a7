// The interface object's camera pictures: finding and loading them by name, and rectification.
#include "nubo/point_cloud.h"

HRESULT IQrlPointCloudImp::AutoLoadUnrectifiedImages(const char16_t*, const NuboProgressCBDef*)
{
    return E_FAIL;
}

HRESULT IQrlPointCloudImp::AutoLoadRectifiedImages(const char16_t*, const NuboProgressCBDef*)
{
    return E_FAIL;
}

HRESULT IQrlPointCloudImp::RectifyImages(const NuboProgressCBDef*) { return E_FAIL; }

HRESULT IQrlPointCloudImp::LoadUnrectifiedImage(char16_t, const std::string&) { return E_FAIL; }

HRESULT IQrlPointCloudImp::LoadRectifiedImage(char16_t, const std::string&) { return E_FAIL; }
