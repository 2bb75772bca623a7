// One camera's calibration file (.cal, XML): its pinhole-and-distortion model, the model-to-camera
// transformation, the reference picture and reference point matches, and the matrices that
// rectification and colourisation project with.
#pragma once

#include "mtxlib/gen_mtx.h"
#include "nubo/include/QrlNubo.h"

#include <cstdint>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// A reference point: its grid cell, its position in the reference picture and its coordinates
// in the model frame. Values missing from the file hold the most negative double.
struct TQrlCalibrationMatch {
    double GridX, GridY;
    double ImageX, ImageY;
    double ModelX, ModelY, ModelZ;
};

// Coefficients of the rational radial model with tangential and thin-prism terms.
struct TQrlDistortion {
    double k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0, k6 = 0;
    double p1 = 0, p2 = 0;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    double tauX = 0, tauY = 0;

    // Distorts the normalised image point (x, y), the camera's own projection step shared by
    // the model check, rectification and colourisation.
    void Apply(double x, double y, double& xd, double& yd) const
    {
        const double r2 = x * x + y * y, r4 = r2 * r2, r6 = r4 * r2;
        const double radial = (1 + k1 * r2 + k2 * r4 + k3 * r6) / (1 + k4 * r2 + k5 * r4 + k6 * r6);
        xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x) + s1 * r2 + s2 * r4;
        yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y + s3 * r2 + s4 * r4;
    }
};

class TQrlCalibrationFile final : public IQrlCalibrationFile {
public:
    // Most characters of the reference picture name that are kept.
    static constexpr int kMaxRefImageNameLength = 259;
    // Larger files are refused before they are read, so that no file makes the parser
    // allocate beyond this.
    static constexpr int64_t kMaxFileBytes = int64_t(32) << 20;

    // Reset values and one reference.
    TQrlCalibrationFile();
    // The owner may delete the object whatever its count.
    ~TQrlCalibrationFile() = default;
    TQrlCalibrationFile(const TQrlCalibrationFile&) = delete;
    TQrlCalibrationFile& operator=(const TQrlCalibrationFile&) = delete;

    // Answers no interface at all: E_INVALIDARG for a null out, else E_NOINTERFACE.
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override;
    // Deletes the object when the count reaches 0.
    ULONG Release() override;
    HRESULT Reset() override;
    // S_OK or E_FAIL. A failed load keeps what the steps before the failure had set. Without
    // acceptUndecodableReference a reference picture name that does not decode fails the load.
    HRESULT LoadFromFile(const char16_t* path, bool loadMatches,
                         bool acceptUndecodableReference) override;
    const QRLNUBO_DECODEDFILENAME* GetRefImageData() override;
    // True when a match reprojects more than 32 pixels away from its picture position in
    // either direction; false without matches.
    bool CheckModelData() override;

    // Replaces the reference picture record (ignored for null).
    void ForceRefImageData(const QRLNUBO_DECODEDFILENAME* data);
    int GetRefPointCount() const;
    // Null for an index outside the matches.
    const TQrlCalibrationMatch* GetRefPoint(int index) const;

    // The matrix operations answer false only when memory runs out or B is not 3 x 3.
    // The 3 x 3 camera matrix, principal point mirrored.
    bool Get_A_Mtx(MtxLib::TGenMtx& out) const;
    // 3 x 1: the translation of the model-to-camera matrix.
    bool Get_t_Vector(MtxLib::TGenMtx& out) const;
    // R0 * Rz(angle), R0 the model-to-camera rotation: points are turned by angle (radians)
    // about z before R0 applies.
    bool Get_R_Mtx(double angle, MtxLib::TGenMtx& out) const;
    // The same about the axis (ux, uy, uz), taken as given.
    bool Get_R_Mtx(double ux, double uy, double uz, double angle, MtxLib::TGenMtx& out) const;
    // R0 * (Rz(angle) * B), B 3 x 3.
    bool Get_R_MtxEx(const MtxLib::TGenMtx& b, double angle, MtxLib::TGenMtx& out) const;
    // 4 x 4: the rotation of the matching Get_R_Mtx form, the translation, and a last row
    // (0, 0, 0, element (3,3) of the model-to-camera matrix).
    bool Get_Rt_Mtx(double angle, MtxLib::TGenMtx& out) const;
    bool Get_Rt_Mtx(double ux, double uy, double uz, double angle, MtxLib::TGenMtx& out) const;
    bool Get_Rt_MtxEx(const MtxLib::TGenMtx& b, double angle, MtxLib::TGenMtx& out) const;
    // 4 x 4: the camera matrix widened to 4 x 4 times Get_Rt_Mtx(angle).
    bool Get_ARt_Mtx(double angle, MtxLib::TGenMtx& out) const;
    // Turns the model-to-camera rotation by angle about (ux, uy, uz), applied first.
    bool RotateR(double ux, double uy, double uz, double angle);

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    double FocalLength() const { return focalLength; }
    const char* RefImageName() const { return refImageName; }
    int32_t PanPos() const { return panPos; }
    double SensorHeight() const { return sensorHeight; }
    double SensorWidth() const { return sensorWidth; }
    double FovX() const { return fovX; }
    double FovY() const { return fovY; }
    double TiltAngle() const { return tiltAngle; }
    double PanAngle() const { return panAngle; }
    const TQrlDistortion& Distortion() const { return distortion; }
    const MtxLib::TGenMtx& ModelToCamera() const { return modelToCamera; }
    const MtxLib::TGenMtx& Pose() const { return pose; }

private:
    // The load's steps; false for a malformed file. May throw std::bad_alloc.
    bool load(const char16_t* path, bool loadMatches, bool acceptUndecodableReference);
    void applyCalibrationAttribute(const char* name, const char* value);
    bool applyInternalAttribute(const char* name, const char* value);
    bool applyDistCoeffs(const char* text);
    bool loadModel(const tinyxml2::XMLElement& model, bool loadMatches);
    // R0 * rotation, R0 the model-to-camera rotation.
    bool rotateModelToCamera(const MtxLib::TGenMtx& rotation, MtxLib::TGenMtx& out) const;
    // The 4 x 4 of the Get_Rt_Mtx forms around a 3 x 3 rotation.
    bool withTranslation(const MtxLib::TGenMtx& r, MtxLib::TGenMtx& out) const;

    int32_t width;
    int32_t height;
    double focalLength;
    char refImageName[kMaxRefImageNameLength + 1];
    int32_t panPos;
    double sensorHeight, sensorWidth;
    double fovX, fovY;
    MtxLib::TGenMtx A;
    double tiltAngle;
    double panAngle;
    TQrlDistortion distortion;
    MtxLib::TGenMtx modelToCamera;
    QRLNUBO_DECODEDFILENAME refImage;
    MtxLib::TGenMtx pose;
    std::vector<TQrlCalibrationMatch> matches;
    int32_t refCount = 1;
};
