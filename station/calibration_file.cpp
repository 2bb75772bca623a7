// Camera calibration files read with tinyxml2, and the camera matrices built from them.
#include "station/calibration_file.h"

#include "mtxlib/axis_rotation.h"
#include "platform/classic_numbers.h"
#include "platform/file_io.h"
#include "station/picture_file_name.h"
#include "station/utf16_text.h"

#include <tinyxml2.h>

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

using MtxLib::TGenMtx;
using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

namespace {

// Stands for a match value that is missing or unreadable.
constexpr double kNoMatchValue = -DBL_MAX;
// A reference point reprojecting further than this from its picture position, in pixels,
// means the calibration does not fit its own reference picture.
constexpr double kMaxReprojectionError = 32.0;
// Sixteen numbers of a Matrix4x4, read in row order.
constexpr int kMatrixValues = 16;
// The longest DistCoeffs list applyDistCoeffs takes; it accepts only 4, 5, 8, 12 or 14 values.
constexpr int kMaxDistCoeffs = 14;

// One "%lf" conversion at text: skips white space, reads a number and moves text past it.
bool scanReal(const char*& text, double& value)
{
    char* end = nullptr;
    // Numbers are read as the "C" locale writes them, whatever the caller's locale.
    const double read = platform::strtodClassic(text, &end);
    // Nothing convertible leaves value and text untouched. For example, "1.5, 2" sets value to 1.5
    // and leaves text at ", 2".
    if (end == text)
        return false;
    value = read;
    text = end;
    return true;
}

// "%lf" of an attribute value; fallback when nothing can be read.
double readReal(const char* text, double fallback)
{
    // value is read only when the scan succeeded; a null text gives the fallback.
    double value;
    return text && scanReal(text, value) ? value : fallback;
}

// "%d" of an attribute value; 0 when nothing, or nothing that fits, can be read.
int32_t readInt(const char* text)
{
    char* end = nullptr;
    const long long read = platform::strtollClassic(text, &end);
    // Trailing text is ignored, so "12px" reads 12, while "3000000000" gives 0 rather than a
    // truncated number.
    if (end == text || read < INT32_MIN || read > INT32_MAX)
        return 0;
    return int32_t(read);
}

// Attribute names match without regard to case, so "width" also sets Width.
bool sameName(const char* name, const char* expected) { return strcasecmp(name, expected) == 0; }

// The sixteen numbers of the Matrix4x4 in parent, row by row.
bool readMatrix4x4(const XMLElement& parent, TGenMtx& out)
{
    const XMLElement* matrix = parent.FirstChildElement("Matrix4x4");
    const char* text = matrix ? matrix->Attribute("RowOrder") : nullptr;
    // A missing element or attribute fails before anything is parsed.
    if (!text)
        return false;
    double values[kMatrixValues];
    // All sixteen numbers must scan, and text after the sixteenth is ignored.
    for (double& value : values)
        if (!scanReal(text, value))
            return false;
    TGenMtx read(4, 4, values);
    if (read.Rows() != 4)
        return false;
    // out is assigned only after a complete 4 x 4 came out, so any failure leaves it as it was.
    out = read;
    return true;
}

TQrlCalibrationMatch readMatch(const XMLElement& match)
{
    // Each missing or unreadable attribute becomes kNoMatchValue, so a partial match is still
    // kept. The brace order follows the field order of TQrlCalibrationMatch.
    const auto value = [&match](const char* name) {
        return readReal(match.Attribute(name), kNoMatchValue);
    };
    return {value("GridX"),  value("GridY"),  value("ImageX"), value("ImageY"),
            value("ModelX"), value("ModelY"), value("ModelZ")};
}

// The deleter closes the stream on every return path of loadDocument.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Parses the file at path; false when it cannot be opened, is no regular file, is larger
// than a calibration file can sensibly be, or is not well-formed XML.
bool loadDocument(const char16_t* path, tinyxml2::XMLDocument& document)
{
    const std::string name = nuboUtf16ToUtf8(path);
    // An empty converted name opens nothing and fails below.
    const std::unique_ptr<FILE, FileCloser> file(name.empty() ? nullptr : platform::openStream(name.c_str(), "rb"));
    struct stat status;
    // The type and size checks use the opened stream itself, so the size limit holds for the file
    // that is actually parsed.
    if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > TQrlCalibrationFile::kMaxFileBytes)
        return false;
    return document.LoadFile(file.get()) == tinyxml2::XML_SUCCESS;
}

} // namespace

TQrlCalibrationFile::TQrlCalibrationFile() { Reset(); }

HRESULT TQrlCalibrationFile::QueryInterface(const GUID&, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return E_NOINTERFACE;
}

// The count lives in an int32_t.
ULONG TQrlCalibrationFile::AddRef() { return uint32_t(++refCount); }

ULONG TQrlCalibrationFile::Release()
{
    // The count is taken before the delete, so the return reads no member of the freed object.
    const int32_t count = --refCount;
    if (count == 0)
        delete this;
    return uint32_t(count);
}

HRESULT TQrlCalibrationFile::Reset()
{
    width = height = 0;
    focalLength = 0.0;
    refImageName[0] = '\0';
    panPos = 0;
    sensorHeight = sensorWidth = 0.0;
    fovX = fovY = 0.0;
    // A starts as the identity matrix, which load sets again before the internal attributes fill
    // it.
    A.Unit(3);
    tiltAngle = 0.0;
    panAngle = 0.0;
    distortion = TQrlDistortion();
    modelToCamera.Unit(4);
    refImage = {u'?', -1};
    pose.Unit(4);
    // Swapping with an empty vector frees the capacity as well as the elements.
    std::vector<TQrlCalibrationMatch>().swap(matches);
    return S_OK;
}

HRESULT TQrlCalibrationFile::LoadFromFile(const char16_t* path, bool loadMatches,
                                          bool acceptUndecodableReference)
{
    try {
        // Allocation failure in parsing or in growing the matches becomes E_FAIL; other exceptions
        // pass through.
        return load(path, loadMatches, acceptUndecodableReference) ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

bool TQrlCalibrationFile::load(const char16_t* path, bool loadMatches,
                               bool acceptUndecodableReference)
{
    // Every load starts from reset values, so nothing of an earlier file survives.
    Reset();
    // The first argument makes the parser process character entities in the text.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!loadDocument(path, document))
        return false;
    const XMLElement* root = document.FirstChildElement("CameraCalibration");
    const XMLElement* internal = root ? root->FirstChildElement("InternalOpenCV") : nullptr;
    const XMLElement* placement = root ? root->FirstChildElement("Model2CameraMatrix") : nullptr;
    if (!internal || !placement)
        return false;

    // Root attributes come first because cx and cy are mirrored with width and height. A file
    // without Width mirrors cx about 0.
    for (const XMLAttribute* a = root->FirstAttribute(); a; a = a->Next())
        applyCalibrationAttribute(a->Name(), a->Value());
    if (!A.Unit(3))
        return false;
    // Unknown internal attributes are accepted; only a bad DistCoeffs list stops the load.
    for (const XMLAttribute* a = internal->FirstAttribute(); a; a = a->Next())
        if (!applyInternalAttribute(a->Name(), a->Value()))
            return false;
    if (!readMatrix4x4(*placement, modelToCamera))
        return false;

    // refImage is filled by the decode. With acceptUndecodableReference, the load goes on even if
    // the decode did not succeed.
    if (nuboDecodePictureName(nuboUtf8ToUtf16(refImageName).c_str(), &refImage) != S_OK &&
        !acceptUndecodableReference)
        return false;

    const XMLElement* model = root->FirstChildElement("Model");
    // A Model element is required even when matches are not wanted.
    return model && loadModel(*model, loadMatches);
}

void TQrlCalibrationFile::applyCalibrationAttribute(const char* name, const char* value)
{
    // Unknown names are ignored, and a repeated name keeps its last value.
    if (sameName(name, "Width"))
        width = readInt(value);
    else if (sameName(name, "Height"))
        height = readInt(value);
    else if (sameName(name, "FocalLength"))
        focalLength = readReal(value, 0.0);
    else if (sameName(name, "Image"))
        snprintf(refImageName, sizeof refImageName, "%s", value);
    else if (sameName(name, "PanPos"))
        panPos = readInt(value);
    else if (sameName(name, "SensorHeight"))
        sensorHeight = readReal(value, 0.0);
    else if (sameName(name, "SensorWidth"))
        sensorWidth = readReal(value, 0.0);
    else if (sameName(name, "FOVX"))
        fovX = readReal(value, 0.0);
    else if (sameName(name, "FOVY"))
        fovY = readReal(value, 0.0);
}

bool TQrlCalibrationFile::applyInternalAttribute(const char* name, const char* value)
{
    // Every internal value falls back to 0 when unreadable. Attributes apply in file order, so k1
    // written after DistCoeffs overrides the list's k1.
    const double real = readReal(value, 0.0);
    // The file gives the principal point of the picture as stored; the camera matrix works
    // in the picture turned half a turn, hence the mirror image about its centre.
    if (sameName(name, "fx"))
        A(0, 0) = real;
    else if (sameName(name, "fy"))
        A(1, 1) = real;
    else if (sameName(name, "cx"))
        A(0, 2) = width - real - 0.5;
    else if (sameName(name, "cy"))
        A(1, 2) = height - real - 0.5;
    else if (sameName(name, "TiltAngle"))
        tiltAngle = real;
    else if (sameName(name, "p1"))
        distortion.p1 = real;
    else if (sameName(name, "p2"))
        distortion.p2 = real;
    else if (sameName(name, "PanAngle"))
        panAngle = real;
    else if (sameName(name, "k1"))
        distortion.k1 = real;
    else if (sameName(name, "k2"))
        distortion.k2 = real;
    else if (sameName(name, "k3"))
        distortion.k3 = real;
    else if (sameName(name, "DistCoeffs"))
        return applyDistCoeffs(value);
    return true;
}

bool TQrlCalibrationFile::applyDistCoeffs(const char* text)
{
    double values[kMaxDistCoeffs];
    int count = 0;
    for (; count < kMaxDistCoeffs; ++count) {
        // The first number needs no comma. scanReal skips spaces only before a number, so "0.1
        // ,0.2" stops after one value and is refused.
        if (count > 0 && *text++ != ',')
            break;
        if (!scanReal(text, values[count]))
            break;
    }
    // Values after the fourteenth are not read.
    if (count != 4 && count != 5 && count != 8 && count != 12 && count != 14)
        return false;

    TQrlDistortion& d = distortion;
    // The targets follow the order in which OpenCV lists its distortion coefficients.
    double* const targets[kMaxDistCoeffs] = {&d.k1, &d.k2, &d.p1, &d.p2, &d.k3, &d.k4, &d.k5,
                                             &d.k6, &d.s1, &d.s2, &d.s3, &d.s4, &d.tauX, &d.tauY};
    for (int i = 0; i < count; ++i)
        *targets[i] = values[i];
    // Of the fields past count, only these lines clear any. The others keep what Reset or earlier
    // attributes gave them.
    if (count == 4)
        d.k3 = 0.0;
    if (count == 5)
        d.k4 = d.k5 = d.k6 = 0.0;
    return true;
}

bool TQrlCalibrationFile::loadModel(const XMLElement& model, bool loadMatches)
{
    // Without a Pose element, pose stays the identity.
    if (!pose.Unit(4))
        return false;
    std::vector<TQrlCalibrationMatch>().swap(matches);
    const XMLElement* poseElement = model.FirstChildElement("Pose");
    if (poseElement && !readMatrix4x4(*poseElement, pose))
        return false;
    if (!loadMatches)
        return true;

    const XMLElement* list = model.FirstChildElement("Matches");
    // When matches are asked for, a missing Matches list fails the model.
    if (!list)
        return false;
    // Every match is an element the parser already holds, so the count is bounded by the file.
    size_t count = 0;
    // The first pass counts, so the second fills the vector with one allocation.
    for (const XMLElement* m = list->FirstChildElement("Match"); m; m = m->NextSiblingElement("Match"))
        ++count;
    matches.reserve(count);
    for (const XMLElement* m = list->FirstChildElement("Match"); m; m = m->NextSiblingElement("Match"))
        matches.push_back(readMatch(*m));
    return true;
}

// The pointer stays valid as long as the object lives, and a later load changes what it shows.
const QRLNUBO_DECODEDFILENAME* TQrlCalibrationFile::GetRefImageData() { return &refImage; }

void TQrlCalibrationFile::ForceRefImageData(const QRLNUBO_DECODEDFILENAME* data)
{
    if (data)
        refImage = *data;
}

int TQrlCalibrationFile::GetRefPointCount() const { return int(matches.size()); }

const TQrlCalibrationMatch* TQrlCalibrationFile::GetRefPoint(int index) const
{
    // Negative indices and indices from the count up give null.
    return index >= 0 && size_t(index) < matches.size() ? &matches[size_t(index)] : nullptr;
}

bool TQrlCalibrationFile::CheckModelData()
{
    TGenMtx t;
    // Projection uses the unturned pose; only the first three rows of the 4 x 4 are used.
    if (matches.empty() || !Get_Rt_Mtx(0.0, t))
        return false;
    const TGenMtx& a = A;
    const double fx = a(0, 0), fy = a(1, 1), cx = a(0, 2), cy = a(1, 2);
    const TGenMtx& rt = t;
    int farInX = 0, farInY = 0;
    for (const TQrlCalibrationMatch& m : matches) {
        double camera[3];
        for (int i = 0; i < 3; ++i)
            camera[i] = rt(i, 0) * m.ModelX + rt(i, 1) * m.ModelY + rt(i, 2) * m.ModelZ + rt(i, 3);
        // A coordinate missing from the file, held as the most negative double, projects far off
        // and counts as a misfit.
        const double inverseZ = 1.0 / camera[2];
        const double x = camera[0] * inverseZ, y = camera[1] * inverseZ;
        double xd, yd;
        distortion.Apply(x, y, xd, yd);
        // The camera matrix projects into the picture turned half a turn.
        const double u = fx * xd + cx, v = fy * yd + cy;
        // The projection is mirrored back to the stored picture. For example, width 1000 and u
        // 599.25 give 399.75; against ImageX 360 that is 39.75 pixels off, more than 32.
        if (std::fabs((width - u - 1) - m.ImageX) > kMaxReprojectionError)
            ++farInX;
        if (std::fabs((height - v - 1) - m.ImageY) > kMaxReprojectionError)
            ++farInY;
    }
    // True signals that the calibration does not fit.
    return farInX != 0 || farInY != 0;
}

bool TQrlCalibrationFile::Get_A_Mtx(TGenMtx& out) const
{
    out = A;
    return true;
}

bool TQrlCalibrationFile::Get_t_Vector(TGenMtx& out) const
{
    TGenMtx t(3, 1);
    // Rows 0 to 2 of column 3 of the model-to-camera matrix.
    if (!modelToCamera.CopySubMatrix(0, 3, 3, 1, 0, 0, t))
        return false;
    out = t;
    return true;
}

bool TQrlCalibrationFile::rotateModelToCamera(const TGenMtx& rotation, TGenMtx& out) const
{
    TGenMtx r0(3, 3);
    if (!modelToCamera.CopySubMatrix(0, 0, 3, 3, 0, 0, r0))
        return false;
    // The product is refused unless it is 3 x 3, so out changes only on success.
    TGenMtx product = r0 * rotation;
    if (product.Rows() != 3 || product.Cols() != 3)
        return false;
    out = product;
    return true;
}

bool TQrlCalibrationFile::Get_R_Mtx(double angle, TGenMtx& out) const
{
    // The z axis.
    return Get_R_Mtx(0, 0, 1, angle, out);
}

bool TQrlCalibrationFile::Get_R_Mtx(double ux, double uy, double uz, double angle, TGenMtx& out) const
{
    TGenMtx rotation;
    return Utils::MakeRotMtxGivenDirAndAngle(ux, uy, uz, angle, rotation) &&
           rotateModelToCamera(rotation, out);
}

bool TQrlCalibrationFile::Get_R_MtxEx(const TGenMtx& b, double angle, TGenMtx& out) const
{
    TGenMtx rz;
    // Rz(angle) * b applies b first, then the turn about z, then R0.
    return Utils::MakeRotMtxGivenDirAndAngle(0, 0, 1, angle, rz) && rotateModelToCamera(rz * b, out);
}

bool TQrlCalibrationFile::withTranslation(const TGenMtx& r, TGenMtx& out) const
{
    TGenMtx rt(4, 4);
    // The rotation goes into the upper left, the translation into column 3, rows 0 to 2.
    if (!r.CopySubMatrix(0, 0, 3, 3, 0, 0, rt) || !modelToCamera.CopySubMatrix(0, 3, 3, 1, 0, 3, rt))
        return false;
    rt(3, 3) = modelToCamera(3, 3);
    out = rt;
    return true;
}

bool TQrlCalibrationFile::Get_Rt_Mtx(double angle, TGenMtx& out) const
{
    TGenMtx r;
    return Get_R_Mtx(angle, r) && withTranslation(r, out);
}

bool TQrlCalibrationFile::Get_Rt_Mtx(double ux, double uy, double uz, double angle, TGenMtx& out) const
{
    TGenMtx r;
    return Get_R_Mtx(ux, uy, uz, angle, r) && withTranslation(r, out);
}

bool TQrlCalibrationFile::Get_Rt_MtxEx(const TGenMtx& b, double angle, TGenMtx& out) const
{
    TGenMtx r;
    return Get_R_MtxEx(b, angle, r) && withTranslation(r, out);
}

bool TQrlCalibrationFile::Get_ARt_Mtx(double angle, TGenMtx& out) const
{
    TGenMtx rt;
    if (!Get_Rt_Mtx(angle, rt))
        return false;
    // The rows are [fx 0 cx 0], [0 fy cy 0], [0 0 1 0] and [0 0 0 1]. Row 2 of the product gives
    // the depth that divides rows 0 and 1 into pixels of the turned picture.
    const double k[] = {A(0, 0), 0, A(0, 2), 0, 0, A(1, 1), A(1, 2), 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TGenMtx product = TGenMtx(4, 4, k) * rt;
    if (product.Rows() != 4)
        return false;
    out = product;
    return true;
}

bool TQrlCalibrationFile::RotateR(double ux, double uy, double uz, double angle)
{
    TGenMtx r;
    // The turned rotation is written back into modelToCamera, leaving the translation alone, and
    // every later Get_ call builds on it. Calls accumulate: two turns of 0.1 about z equal one
    // turn of 0.2.
    return Get_R_Mtx(ux, uy, uz, angle, r) && r.CopySubMatrix(0, 0, 3, 3, 0, 0, modelToCamera);
}
