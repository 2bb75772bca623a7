// The colourisation's passes in order: projection camera by camera and picture by picture with
// progress, statistics, and the final pass chosen by the reference picture.
#include "colour/colouriser.h"

#include "colour/colour_blending.h"
#include "colour/colour_samples.h"
#include "colour/picture_projection.h"
#include "station/picture_file_name.h"
#include "station/utf16_text.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace {

constexpr double kCameraProgressBase[kColourCameraCount] = {0.0, 0.333, 0.666};
constexpr double kCameraProgressShare = 0.333;

// False when the callback asks to stop.
bool reportProgress(const NuboProgressCBDef* progress, double fraction)
{
    if (!progress || !progress->Callback)
        return true;
    const double span = double(progress->RangeEnd) - double(progress->RangeStart);
    const double value = progress->RangeStart + std::floor(span * fraction);
    return progress->Callback(static_cast<int32_t>(value), progress->Context) != 0;
}

std::string_view fileName(std::string_view path)
{
    const size_t delimiter = path.find_last_of("/\\");
    return delimiter == std::string_view::npos ? path : path.substr(delimiter + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Every picture of the sets in order: the order of the sample lists.
std::vector<TSampledPicture> listPictures(TPictureSet* sets)
{
    std::vector<TSampledPicture> pictures;
    for (int camera = 0; camera < kColourCameraCount; ++camera)
        for (TImageRecord& record : sets[camera]) {
            const bool hasPicture = record.picture != nullptr;
            pictures.push_back({hasPicture ? record.picture->Width() : 0,
                                hasPicture ? record.picture->Height() : 0, record.statistics});
        }
    return pictures;
}

HRESULT projectAll(platform::Workers& workers, const TColourisation& job, TColourSamples& samples)
{
    uint32_t firstOfCamera = 0;
    for (int camera = 0; camera < kColourCameraCount; ++camera) {
        const double base = kCameraProgressBase[camera];
        if (!reportProgress(job.progress, base))
            return QRLNUBO_ABORTED;
        TQrlCalibrationFile* calibration = job.calibrations[camera];
        const TPictureSet& set = job.sets[camera];
        const uint32_t first = firstOfCamera;
        firstOfCamera += static_cast<uint32_t>(set.size());
        if (!calibration || set.empty())
            continue;
        const int32_t referencePan = calibration->GetRefImageData()->PanPosition;
        for (size_t j = 0; j < set.size(); ++j) {
            if (!reportProgress(job.progress, double(j + 1) * kCameraProgressShare / double(set.size()) + base))
                return QRLNUBO_ABORTED;
            const TImageRecord& record = set[j];
            QRLNUBO_DECODEDFILENAME name;
            const HRESULT decoded = nuboDecodePictureName(nuboUtf8ToUtf16(record.path.c_str()).c_str(), &name);
            if (decoded != S_OK)
                return decoded;
            TPictureCamera pictureCamera;
            if (!pictureCamera.Set(*calibration, record.cameraMatrix,
                                   colourPanDifference(name.PanPosition, referencePan)))
                return E_FAIL;
            if (record.picture)
                colourProjectGridIntoPicture(workers, *job.grid, pictureCamera, *record.picture,
                                             first + static_cast<uint32_t>(j), samples);
        }
    }
    return S_OK;
}

// The reference's position among all pictures of the sets; their count when it is none of them.
uint32_t pictureNumber(const TPictureSet* sets, const TImageRecord* reference)
{
    uint32_t number = 0;
    for (int camera = 0; camera < kColourCameraCount; ++camera)
        for (const TImageRecord& record : sets[camera]) {
            if (&record == reference)
                return number;
            ++number;
        }
    return number;
}

} // namespace

const TImageRecord* colourFindReferencePicture(const TPictureSet* sets, const std::string& reference)
{
    const bool namesFolder = fileName(reference).size() != reference.size();
    for (int camera = 0; camera < kColourCameraCount; ++camera)
        for (const TImageRecord& record : sets[camera]) {
            const std::string_view candidate = namesFolder ? std::string_view(record.path) : fileName(record.path);
            if (sameIgnoringCase(candidate, reference))
                return &record;
        }
    return nullptr;
}

HRESULT colouriseGrid(platform::Workers& workers, const TColourisation& job, TColouredGrid& out)
{
    // Samples name their point in 32 bits.
    if (job.grid->points.size() > UINT32_MAX)
        return E_FAIL;
    const std::vector<TSampledPicture> pictures = listPictures(job.sets);
    TColourSamples samples(job.grid->points.size(), pictures.size());
    const HRESULT projection = projectAll(workers, job, samples);
    colourComputeStatistics(workers, samples, pictures);
    const uint32_t reference = job.reference ? pictureNumber(job.sets, job.reference) : 0;
    if (!job.reference || reference >= pictures.size() || pictures[reference].statistics[kTotalWeight] == 0) {
        colourAverageSamples(workers, samples, out);
        return 1;
    }
    colourEqualiseSamples(workers, samples, pictures, reference, out);
    return projection;
}
