// The interface object's lifetime and its grid and calibration operations, and the factory
// that hands it out.
#include "nubo/point_cloud.h"

#include <new>

#include "nubo/operation_support.h"
#include "station/utf16_text.h"

namespace {

// The caller's progress record as the grid loader takes it; a record without a callback
// reports nothing.
const TGridLoadProgress* asGridProgress(const NuboProgressCBDef* progress,
                                        TGridLoadProgress& storage) {
    // Null for a missing record or callback, which the loader takes as no reporting.
    if (!progress || !progress->Callback) return nullptr;
    // The fields go into caller-owned storage, so the pointer stays valid as long as that local,
    // here the whole Open call.
    storage = {progress->Callback, progress->RangeStart, progress->RangeEnd, progress->Context};
    return &storage;
}

} // namespace

IQrlPointCloudImp::~IQrlPointCloudImp() {
    // Calibration files are released before the grid and its pictures are closed.
    DestroyCalibrationData();
    ClosePointCloudFile();
}

HRESULT IQrlPointCloudImp::QueryInterface(const GUID& iid, void** out) {
    // *out is cleared before the lookup so an unknown iid leaves the caller with null.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Callers get IQrlPointCloud from the factory alone.
    if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(static_cast<IQrlPointCloud*>(this));
    } else if (iid == IID_IQrlStructuredExport) {
        *out = static_cast<IQrlStructuredExport*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Each pointer handed out holds a reference the caller must Release.
    AddRef();
    return S_OK;
}

ULONG IQrlPointCloudImp::AddRef() {
    return ++referenceCount_;
}

ULONG IQrlPointCloudImp::Release() {
    // The count is copied before a possible delete so the return never reads the freed object;
    // after the last Release the object must not be used.
    const uint32_t count = --referenceCount_;
    if (count == 0) delete this;
    return count;
}

HRESULT IQrlPointCloudImp::LoadCalibrationFiles(const QrlLoadCalFilesParams* params) {
    // Earlier calibration is dropped first, so even a call with null params leaves none loaded.
    DestroyCalibrationData();
    if (!params) return E_INVALIDARG;
    return answerWithoutThrowing([&] {
        const HRESULT result = loadCalibrationFiles(*params);
        // A failed load leaves no camera loaded, including those that did load.
        if (result != S_OK) DestroyCalibrationData();
        return result;
    });
}

HRESULT IQrlPointCloudImp::loadCalibrationFiles(const QrlLoadCalFilesParams& params) {
    const bool loadMatches = params.LoadMatches != 0;
    const bool loadedU = loadCalibration(kCameraU, params.CalFileU, loadMatches);
    const bool loadedD = loadCalibration(kCameraD, params.CalFileD, loadMatches);
    // Not const: the retry below can still mark E loaded.
    bool loadedE = loadCalibration(kCameraE, params.CalFileE, loadMatches);

    // A third camera's file may name a reference picture the decoder does not know; it then
    // borrows the reference position of D (or U) under its own letter.
    if (hasText(params.CalFileE) && !loadedE && (loadedU || loadedD)) {
        TQrlCalibrationFile& fileE = *calibration_[kCameraE];
        // The retry passes true as third argument, unlike loadCalibration; on success E takes D's
        // reference data, or U's when D did not load, relabelled as camera E.
        if (fileE.LoadFromFile(params.CalFileE, loadMatches, true) == S_OK) {
            QRLNUBO_DECODEDFILENAME reference =
                *calibration_[loadedD ? kCameraD : kCameraU]->GetRefImageData();
            reference.Camera = u'E';
            fileE.ForceRefImageData(&reference);
            loadedE = true;
        }
    }
    // One loaded camera of the three is enough for S_OK.
    return loadedU || loadedD || loadedE ? S_OK : E_FAIL;
}

bool IQrlPointCloudImp::loadCalibration(Camera camera, const char16_t* path, bool loadMatches) {
    // A null or empty path leaves the slot as it was and counts as not loaded.
    if (!hasText(path)) return false;
    // A fresh object replaces any earlier one and stays in the slot even when loading fails.
    calibration_[camera] = std::make_unique<TQrlCalibrationFile>();
    return calibration_[camera]->LoadFromFile(path, loadMatches, false) == S_OK;
}

HRESULT IQrlPointCloudImp::DestroyCalibrationData() {
    for (auto& file : calibration_) file.reset();
    return S_OK;
}

int32_t IQrlPointCloudImp::CalibrationDataIsLoaded(int32_t both) {
    const bool u = calibration_[kCameraU] != nullptr;
    const bool d = calibration_[kCameraD] != nullptr;
    const bool e = calibration_[kCameraE] != nullptr;
    // Nonzero both asks for U and D together; otherwise any one of U, D or E counts.
    return both ? (u && d) : (u || d || e);
}

IQrlCalibrationFile* IQrlPointCloudImp::GetCalibrationData(char16_t camera) {
    TQrlCalibrationFile* file = nullptr;
    // Only upper-case U, D and E are known; any other letter gives null.
    switch (camera) {
    case u'U': file = calibration_[kCameraU].get(); break;
    case u'D': file = calibration_[kCameraD].get(); break;
    case u'E': file = calibration_[kCameraE].get(); break;
    default: return nullptr;
    }
    // The reference is counted for the caller, who must Release it; an empty slot gives null.
    if (file) file->AddRef();
    return file;
}

HRESULT IQrlPointCloudImp::OpenPointCloudFile(const char16_t* path,
                                              const NuboProgressCBDef* progress) {
    // A missing path is rejected before closing, so the current grid stays open.
    if (!hasText(path)) return E_INVALIDARG;
    // Closing first means a failed open leaves no grid open.
    ClosePointCloudFile();
    return answerWithoutThrowing([&] {
        TGridLoadProgress gridProgress;
        return grid_.Open(nuboUtf16ToUtf8(path).c_str(), asGridProgress(progress, gridProgress));
    });
}

HRESULT IQrlPointCloudImp::ClosePointCloudFile() {
    // Picture sets and the coloured grid are released before the grid closes.
    releasePictureSets();
    colouredGrid_.reset();
    return grid_.Close();
}

void IQrlPointCloudImp::releasePictureSets() {
    // Swapping with a freshly built set leaves each set as new, the old contents going with the
    // temporary.
    for (TPictureSet& set : unrectified_) TPictureSet().swap(set);
    for (TPictureSet& set : rectified_) TPictureSet().swap(set);
    referencePicture_.clear();
}

int32_t IQrlPointCloudImp::PointCloudFileIsOpen() { return grid_.IsOpen() ? 1 : 0; }

int32_t IQrlPointCloudImp::GetSerialNumberFromPointCloudFile(char* out) {
    return grid_.GetSerialNumber(out);
}

int32_t IQrlPointCloudImp::GetGPSCoordinates(double* lat, double* lon, double* alt) {
    return grid_.GetGPSCoordinates(lat, lon, alt);
}

QRLNUBO_EXPORT HRESULT qrlNuboAllocIntf(const GUID* iid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // out is already cleared, so every failure below leaves it null.
    if (!iid) return E_INVALIDARG;
    if (*iid != IID_IQrlPointCloud) return E_NOINTERFACE;
    // nothrow new turns running out of memory into E_FAIL rather than an exception leaving the
    // library.
    IQrlPointCloudImp* object = new (std::nothrow) IQrlPointCloudImp;
    if (!object) return E_FAIL;
    *out = static_cast<IQrlPointCloud*>(object);
    return S_OK;
}
