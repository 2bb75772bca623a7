// The interface object's colourisation: every valid grid point coloured from the pictures.
#include "nubo/point_cloud.h"

#include "colour/colouriser.h"
#include "nubo/operation_support.h"
#include "station/utf16_text.h"

#include <new>

// The path is only stored here; ColorizeFromImages later looks it up among the chosen picture sets
// and fails when no picture matches it.
HRESULT IQrlPointCloudImp::SetReferenceImageForColorCalibration(const char16_t* path)
{
    return answerWithoutThrowing([&] {
        referencePicture_ = nuboUtf16ToUtf8(path);
        return S_OK;
    });
}

HRESULT IQrlPointCloudImp::ColorizeFromImages(const QrlPointCloudColorizeFromImagesParams* params)
{
    // The grid must be open and loaded, and CalibrationDataIsLoaded(0) must report success, before
    // any picture set is looked at.
    if (!params || !grid_.IsOpen() || !grid_.Grid() || !CalibrationDataIsLoaded(0))
        return E_FAIL;
    TPictureSet* sets = params->UseRectifiedImages ? rectified_ : unrectified_;
    // Only the chosen kind of sets counts, so unrectified pictures do not rescue a request for
    // rectified ones.
    if (sets[kCameraU].empty() && sets[kCameraD].empty() && sets[kCameraE].empty())
        return E_FAIL;

    // The job's calibration slots are filled by this object's camera indices, so both counts must
    // agree.
    static_assert(kCameraCount == kColourCameraCount);
    TColourisation job;
    job.grid = grid_.Grid();
    job.sets = sets;
    for (int camera = 0; camera < kCameraCount; ++camera)
        job.calibrations[camera] = calibration_[camera].get();
    if (!referencePicture_.empty()) {
        job.reference = colourFindReferencePicture(sets, referencePicture_);
        if (!job.reference)
            return E_FAIL;
    }
    job.progress = params->Progress;
    // Any earlier colours are dropped before colouring starts; a failed allocation leaves
    // colouredGrid_ null, so later exports see no colours.
    if (!AllocScanDataColor(job.grid->rows, job.grid->columns))
        return E_FAIL;
    return answerWithoutThrowing([&] { return colouriseGrid(workers_, job, *colouredGrid_); });
}

bool IQrlPointCloudImp::AllocScanDataColor(uint32_t rows, uint32_t columns)
{
    try {
        colouredGrid_ = std::make_unique<TColouredGrid>(rows, columns);
        return true;
    } catch (const std::bad_alloc&) {
        colouredGrid_.reset();
        return false;
    }
}
