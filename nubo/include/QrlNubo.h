// The point cloud library's public interface: the only header QrlNubo and its callers share.
// Records keep the layout they have on 64-bit Windows (padding implied by alignment);
// strings crossing are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// On Windows the COM types and codes are the system's own, so the header also works after
// <windows.h>; the DLL's exports are named by its module-definition file.
#include <windows.h>
#include <unknwn.h>

#define QRLNUBO_EXPORT extern "C"
#else
#define QRLNUBO_EXPORT extern "C" __attribute__((visibility("default")))

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
#endif

// The progress callback asked the running operation to stop.
constexpr HRESULT QRLNUBO_ABORTED = -1;
// An export's output could not be written completely; nothing was left under its name and an
// earlier file of that name is untouched. The low 16 bits hold the system's error number.
constexpr HRESULT QRLNUBO_WRITE_FAILED = static_cast<HRESULT>(0xA0570000u);
constexpr HRESULT qrlNuboWriteFailure(int error)
{
    return static_cast<HRESULT>(static_cast<uint32_t>(QRLNUBO_WRITE_FAILED) | (static_cast<uint32_t>(error) & 0xFFFFu));
}
constexpr bool qrlNuboIsWriteFailure(HRESULT result)
{
    return (static_cast<uint32_t>(result) & 0xFFFF0000u) == static_cast<uint32_t>(QRLNUBO_WRITE_FAILED);
}
constexpr int qrlNuboWriteError(HRESULT result) { return static_cast<int>(static_cast<uint32_t>(result) & 0xFFFFu); }

#ifndef _WIN32
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#endif

// {25562FAD-B9B1-42BA-976F-E21830076F70}
constexpr GUID IID_IQrlPointCloud = {0x25562FAD, 0xB9B1, 0x42BA,
                                     {0x97, 0x6F, 0xE2, 0x18, 0x30, 0x07, 0x6F, 0x70}};

// Reports progress values; answering 0 asks the library to stop.
typedef int32_t (*NuboProgressCallback)(int32_t progress, void* context);

// Progress of one operation mapped onto RangeStart ... RangeEnd of the caller's bar.
struct NuboProgressCBDef {
    NuboProgressCallback Callback;
    int32_t RangeStart;
    int32_t RangeEnd;
    void* Context;
};
static_assert(sizeof(NuboProgressCBDef) == 24);
static_assert(offsetof(NuboProgressCBDef, RangeStart) == 8);
static_assert(offsetof(NuboProgressCBDef, RangeEnd) == 12);
static_assert(offsetof(NuboProgressCBDef, Context) == 16);

// The calibration files of cameras U, D and E (each may be null or empty).
struct QrlLoadCalFilesParams {
    const char16_t* CalFileU;
    const char16_t* CalFileD;
    const char16_t* CalFileE;
    int32_t LoadMatches;
};
static_assert(sizeof(QrlLoadCalFilesParams) == 32);
static_assert(offsetof(QrlLoadCalFilesParams, CalFileE) == 16);
static_assert(offsetof(QrlLoadCalFilesParams, LoadMatches) == 24);

struct QrlPointCloudColorizeFromImagesParams {
    int32_t ApplyTilt;
    int32_t UseRectifiedImages;
    const NuboProgressCBDef* Progress;
};
static_assert(sizeof(QrlPointCloudColorizeFromImagesParams) == 16);
static_assert(offsetof(QrlPointCloudColorizeFromImagesParams, UseRectifiedImages) == 4);
static_assert(offsetof(QrlPointCloudColorizeFromImagesParams, Progress) == 8);

struct QrlPointCloudToLASParams {
    int32_t IncludeColor;
    int32_t IntensityAsColor;
    int32_t ApplyTilt;
    const char16_t* OutputFolder;
    const NuboProgressCBDef* Progress;
};
static_assert(sizeof(QrlPointCloudToLASParams) == 32);
static_assert(offsetof(QrlPointCloudToLASParams, ApplyTilt) == 8);
static_assert(offsetof(QrlPointCloudToLASParams, OutputFolder) == 16);
static_assert(offsetof(QrlPointCloudToLASParams, Progress) == 24);

// The station as an E57 file (ASTM E2807), written by IQrlStructuredExport.
struct QrlPointCloudToE57Params {
    int32_t IncludeColor;  // picture colours when the cloud has been coloured (grey elsewhere)
    int32_t ApplyTilt;     // the tilt compensation as the scan's pose (else none)
    int32_t IncludeGPS;    // the station's GPS position in the file's metadata
    const char16_t* OutputFolder;  // null or empty: next to the grid file
    const NuboProgressCBDef* Progress;
};
static_assert(sizeof(QrlPointCloudToE57Params) == 32);
static_assert(offsetof(QrlPointCloudToE57Params, IncludeGPS) == 8);
static_assert(offsetof(QrlPointCloudToE57Params, OutputFolder) == 16);
static_assert(offsetof(QrlPointCloudToE57Params, Progress) == 24);
// What a camera picture's file name tells: camera letter ('?' when not decoded) and pan
// position in millionths of a degree (-1 when not decoded).
struct QRLNUBO_DECODEDFILENAME {
    char16_t Camera;
    int32_t PanPosition;
};
static_assert(sizeof(QRLNUBO_DECODEDFILENAME) == 8);
static_assert(offsetof(QRLNUBO_DECODEDFILENAME, PanPosition) == 4);

#ifndef _WIN32
// Reference-counted base of the library's interfaces. Objects are freed by their last Release,
// never deleted through an interface pointer.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
#endif

// One camera's calibration: intrinsic model, placement and reference picture.
class IQrlCalibrationFile : public IUnknown {
public:
    virtual HRESULT Reset() = 0;
    virtual HRESULT LoadFromFile(const char16_t* path, bool loadMatches,
                                 bool acceptUndecodableReference) = 0;
    virtual const QRLNUBO_DECODEDFILENAME* GetRefImageData() = 0;
    virtual bool CheckModelData() = 0;

protected:
    ~IQrlCalibrationFile() = default;
};

// One station: its grid file, calibration files and pictures, coloured and exported.
class IQrlPointCloud : public IUnknown {
public:
    virtual HRESULT LoadCalibrationFiles(const QrlLoadCalFilesParams* params) = 0;
    virtual HRESULT DestroyCalibrationData() = 0;
    virtual int32_t CalibrationDataIsLoaded(int32_t both) = 0;
    // One reference is added for the caller; the object lives only as long as the
    // calibration data of this interface object.
    virtual IQrlCalibrationFile* GetCalibrationData(char16_t camera) = 0;
    virtual HRESULT OpenPointCloudFile(const char16_t* path, const NuboProgressCBDef* progress) = 0;
    virtual HRESULT ClosePointCloudFile() = 0;
    virtual int32_t PointCloudFileIsOpen() = 0;
    // out holds at least 65 bytes.
    virtual int32_t GetSerialNumberFromPointCloudFile(char* out) = 0;
    virtual int32_t GetGPSCoordinates(double* lat, double* lon, double* alt) = 0;
    virtual HRESULT AutoLoadUnrectifiedImages(const char16_t* folder,
                                              const NuboProgressCBDef* progress) = 0;
    virtual HRESULT AutoLoadRectifiedImages(const char16_t* folder,
                                            const NuboProgressCBDef* progress) = 0;
    virtual HRESULT RectifyImages(const NuboProgressCBDef* progress) = 0;
    virtual HRESULT SetReferenceImageForColorCalibration(const char16_t* path) = 0;
    virtual HRESULT ColorizeFromImages(const QrlPointCloudColorizeFromImagesParams* params) = 0;
    virtual HRESULT ExportPointCloudFile_Normal_AsLAS(const QrlPointCloudToLASParams* params) = 0;
    virtual HRESULT ExportPointCloudFile_Normal_AsXYZ(int32_t format, int32_t applyTilt,
                                                      const char16_t* outputFolder,
                                                      const NuboProgressCBDef* progress) = 0;

protected:
    ~IQrlPointCloud() = default;
};

// {6C3E1A52-8F0B-4D7E-9A41-2B5F0C7D9E13}
constexpr GUID IID_IQrlStructuredExport = {0x6C3E1A52, 0x8F0B, 0x4D7E,
                                           {0x9A, 0x41, 0x2B, 0x5F, 0x0C, 0x7D, 0x9E, 0x13}};
// Exports that keep a station's structure: asked of an IQrlPointCloud object through
// QueryInterface, working on what that object has loaded. The reference it adds is released
// through this interface.
class IQrlStructuredExport : public IUnknown {
public:
    // Writes "<grid file name>.e57": the valid points of the grid with their row and column,
    // intensity and colour, and the loaded pictures rectified, each with its camera's pinhole
    // model and pose. A failed or stopped export leaves no file and an earlier one as it was.
    // S_OK, E_INVALIDARG (null params), E_FAIL (no grid open, the file or a picture cannot be
    // written), QRLNUBO_ABORTED.
    virtual HRESULT ExportPointCloudFile_Normal_AsE57(const QrlPointCloudToE57Params* params) = 0;
    // Writes "<grid file name>.laz": the points ExportPointCloudFile_Normal_AsLAS writes, the
    // same records compressed as LAZ (chunks of 50 000 points). A failed or stopped export leaves
    // no file and an earlier one as it was. S_OK, E_INVALIDARG (null params), E_FAIL (no grid
    // open, the file cannot be created), a write failure (qrlNuboWriteFailure), QRLNUBO_ABORTED.
    virtual HRESULT ExportPointCloudFile_Normal_AsLAZ(const QrlPointCloudToLASParams* params) = 0;
    // Places the station in a campaign's frame for every export after it: pose is a row-major
    // 4 x 4 rigid motion taking the exported (levelled) coordinates into that frame. The point
    // lists, LAS and LAZ write the placed points; PTX keeps the station's points and states the
    // pose in its header; E57 composes it into the scan's and the pictures' poses. Null takes
    // the placement away. S_OK, E_INVALIDARG (not a rigid motion; the placement is unchanged).
    virtual HRESULT SetCampaignPose(const double* pose) = 0;
    // Writes outputPath: one E57 file holding every scan and picture of the count E57 files this
    // library exported (a registered campaign's stations, each with its pose), as they are.
    // Needs no grid. A failed export leaves no file and an earlier one as it was. S_OK,
    // E_INVALIDARG (no files), E_FAIL (an input cannot be read), a write failure
    // (qrlNuboWriteFailure).
    virtual HRESULT ExportCampaignE57(const char16_t* const* stationFiles, int32_t count,
                                      const char16_t* outputPath) = 0;
    // Writes outputPath: one cloud of the count files' points, which lie in one frame (a
    // registered campaign's stations). format QRLNUBO_MERGED_LAS or _LAZ reads LAS files this
    // library exported (one point format in all) and marks each point with its file's number
    // from 1 as point source; QRLNUBO_MERGED_TEXT reads point lists (X, Y, Z first on each line)
    // and copies the lines kept. spacing > 0 keeps only the first point met in each cube of that
    // edge in metres, files read in order: the overlaps' doubled points thinned. Needs no grid.
    // S_OK, E_INVALIDARG, E_FAIL (an input cannot be read or does not match the first), a write
    // failure (qrlNuboWriteFailure); a failure leaves no file and an earlier one as it was.
    virtual HRESULT ExportMergedCloud(const char16_t* const* files, int32_t count, double spacing,
                                      int32_t format, const char16_t* outputPath) = 0;
protected:
    ~IQrlStructuredExport() = default;
};
// Formats of IQrlStructuredExport::ExportMergedCloud.
constexpr int32_t QRLNUBO_MERGED_LAS = 0;
constexpr int32_t QRLNUBO_MERGED_LAZ = 1;
constexpr int32_t QRLNUBO_MERGED_TEXT = 2;

// Creates an independent IQrlPointCloud with one reference; iid must be IID_IQrlPointCloud.
QRLNUBO_EXPORT HRESULT qrlNuboAllocIntf(const GUID* iid, void** out);
// Reads camera letter and pan position from a picture's file name ("st01-U045000000.jpeg").
QRLNUBO_EXPORT HRESULT qrlNuboDecodeFileName(const char16_t* path, QRLNUBO_DECODEDFILENAME* out);
