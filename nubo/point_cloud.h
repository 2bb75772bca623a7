// The library's one interface object: a station's grid file and calibration files behind
// IQrlPointCloud, counted COM-style and freed by its last Release.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "nubo/export_support.h"
#include "nubo/grid_loader.h"
#include "nubo/include/QrlNubo.h"
#include "station/calibration_file.h"
#include "station/coloured_grid.h"
#include "station/picture_set.h"
#include "platform/workers.h"

// IQrlPointCloud comes first, so that its pointer is the object's and its slots keep their
// places; IQrlStructuredExport is answered by QueryInterface.
class IQrlPointCloudImp : public IQrlPointCloud, public IQrlStructuredExport {
public:
    IQrlPointCloudImp() = default;
    IQrlPointCloudImp(const IQrlPointCloudImp&) = delete;
    IQrlPointCloudImp& operator=(const IQrlPointCloudImp&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT LoadCalibrationFiles(const QrlLoadCalFilesParams* params) override;
    HRESULT DestroyCalibrationData() override;
    int32_t CalibrationDataIsLoaded(int32_t both) override;
    IQrlCalibrationFile* GetCalibrationData(char16_t camera) override;
    HRESULT OpenPointCloudFile(const char16_t* path, const NuboProgressCBDef* progress) override;
    HRESULT ClosePointCloudFile() override;
    int32_t PointCloudFileIsOpen() override;
    int32_t GetSerialNumberFromPointCloudFile(char* out) override;
    int32_t GetGPSCoordinates(double* lat, double* lon, double* alt) override;
    HRESULT AutoLoadUnrectifiedImages(const char16_t* folder,
                                      const NuboProgressCBDef* progress) override;
    HRESULT AutoLoadRectifiedImages(const char16_t* folder,
                                    const NuboProgressCBDef* progress) override;
    HRESULT RectifyImages(const NuboProgressCBDef* progress) override;
    HRESULT SetReferenceImageForColorCalibration(const char16_t* path) override;
    HRESULT ColorizeFromImages(const QrlPointCloudColorizeFromImagesParams* params) override;
    HRESULT ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams* params) override;
    HRESULT ExportPointCloudFile_Normal_AsXYZ(int32_t format, int32_t applyTilt,
                                              const char16_t* outputFolder,
                                              const NuboProgressCBDef* progress) override;
    HRESULT ExportPointCloudFile_Normal_AsE57(const QrlPointCloudToE57Params* params) override;
    HRESULT ExportPointCloudFile_Normal_AsLAZ(const QrlPointCloudToLASParams* params) override;
    HRESULT SetCampaignPose(const double* pose) override;
    HRESULT ExportCampaignE57(const char16_t* const* stationFiles, int32_t count, const char16_t* outputPath) override;
    HRESULT ExportMergedCloud(const char16_t* const* files, int32_t count, double spacing, int32_t format,
                              const char16_t* outputPath) override;

    // Operations beyond the interface's slots. path is UTF-8; camera 'U', 'D' or 'E' (a picture
    // for another letter is read and dropped). 0 or E_FAIL.
    HRESULT LoadUnrectifiedImage(char16_t camera, const std::string& path);
    HRESULT LoadRectifiedImage(char16_t camera, const std::string& path);
    // Replaces the coloured grid by one of rows x columns points, none coloured.
    bool AllocScanDataColor(uint32_t rows, uint32_t columns);

protected:
    // Only the last Release frees the object.
    virtual ~IQrlPointCloudImp();

private:
    enum Camera { kCameraU, kCameraD, kCameraE, kCameraCount };

    HRESULT loadCalibrationFiles(const QrlLoadCalFilesParams& params);
    // The LAS export, or with compressed the LAZ export.
    HRESULT exportLas(const QrlPointCloudToLASParams* params, bool compressed);
    // Creates and keeps the camera's calibration object and loads it, for a non-empty path;
    // whether the load worked.
    bool loadCalibration(Camera camera, const char16_t* path, bool loadMatches);

    // Drops every picture set and the reference picture.
    void releasePictureSets();

    uint32_t referenceCount_ = 1;
    // The object's threads, made with it from the cores or QRL_THREADS: the library's interface
    // has no way to hand it the caller's.
    platform::Workers workers_{platform::configuredThreads()};
    std::unique_ptr<TQrlCalibrationFile> calibration_[kCameraCount];
    TGridLoader grid_{workers_};
    TPictureSet unrectified_[kCameraCount];
    TPictureSet rectified_[kCameraCount];
    // Reference picture for colour equalisation (empty: none), UTF-8.
    std::string referencePicture_;
    // Made by the last colourisation; null before any or after the file was closed.
    std::unique_ptr<TColouredGrid> colouredGrid_;
    // Where the exports put the station (SetCampaignPose); none: its own frame.
    std::optional<TStationPlacement> placement_;
};
