// The interface object's colourisation: every valid grid point coloured from the pictures.
#include "nubo/point_cloud.h"

#include "nubo/operation_support.h"
#include "nubo/utf16_text.h"

HRESULT IQrlPointCloudImp::SetReferenceImageForColorCalibration(const char16_t* path)
{
    return answerWithoutThrowing([&] {
        referencePicture_ = nuboUtf16ToUtf8(path);
        return S_OK;
    });
}

HRESULT IQrlPointCloudImp::ColorizeFromImages(const QrlPointCloudColorizeFromImagesParams*)
{
    return E_FAIL;
}

bool IQrlPointCloudImp::AllocScanDataColor(uint32_t rows, uint32_t columns)
{
    colouredGrid_ = std::make_unique<TColouredGrid>(rows, columns);
    return true;
}
