// The interface object's camera pictures: finding them next to the grid file by name, loading
// them into one set per camera, and writing and keeping their rectified copies.
#include "nubo/point_cloud.h"

#include "colour/rectify.h"
#include "nubo/operation_support.h"
#include "platform/file_system.h"
#include "station/utf16_text.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace {

constexpr char kCameraLetters[] = {'U', 'D', 'E'};
// Each camera's share of an operation's progress starts at this fraction.
constexpr double kCameraBase[] = {0.0, 0.333, 0.666};
constexpr double kCameraShare = 0.333;
constexpr HRESULT kStopped = -1;

// RangeStart + floor(range x fraction); false when the callback asks to stop. A record without
// a callback reports nothing.
bool report(const NuboProgressCBDef* progress, double fraction)
{
    if (!progress || !progress->Callback)
        return true;
    const double range = double(progress->RangeEnd) - double(progress->RangeStart);
    const auto value = int32_t(progress->RangeStart + std::floor(range * fraction));
    return progress->Callback(value, progress->Context) != 0;
}

std::string_view folderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view fileNameOf(std::string_view path) { return path.substr(folderOf(path).size()); }

std::string_view withoutExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The folder the caller names, else the grid file's; with its trailing delimiter. A grid path
// without a folder stands for the current one.
std::string searchFolder(const char16_t* folder, const std::string& gridPath)
{
    std::string chosen = hasText(folder) ? nuboUtf16ToUtf8(folder) : std::string(folderOf(gridPath));
    if (chosen.empty())
        chosen = ".";
    if (chosen.back() != '/')
        chosen += '/';
    return chosen;
}

// The grid name taken literally inside a wildcard pattern.
std::string escapedForPattern(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The names in folder that match the pattern without regard to case and are neither folders
// nor links, in name order without regard to case (the order the scanner's own platform lists
// them in), so that a set's pictures follow their pan positions.
std::vector<std::string> matchingFiles(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> files;
    for (std::string& name : platform::findFiles(folder, pattern, false).names) {
        std::error_code ignored;
        const auto status = std::filesystem::symlink_status(platform::utf8Path(folder + name), ignored);
        if (!std::filesystem::is_directory(status) && !std::filesystem::is_symlink(status))
            files.push_back(std::move(name));
    }
    const auto folded = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
            return uint8_t(upper(x)) < uint8_t(upper(y));
        });
    };
    std::sort(files.begin(), files.end(), folded);
    return files;
}

// "<prefix><grid name>-<camera>*<extension>".
std::string picturePattern(std::string_view prefix, const std::string& gridPath, char camera, std::string_view extension)
{
    return std::string(prefix) + escapedForPattern(withoutExtension(fileNameOf(gridPath))) + '-' + camera + '*' +
           std::string(extension);
}

// The source picture's folder, "Rectified-" and its name with the extension ".bmp"; the
// rectified loader looks for ".tif", so written copies are never loaded back by it.
std::string rectifiedPath(const std::string& sourcePath)
{
    return std::string(folderOf(sourcePath)) + "Rectified-" + std::string(withoutExtension(fileNameOf(sourcePath))) +
           ".bmp";
}

int cameraIndex(char16_t camera)
{
    for (int i = 0; i < 3; ++i)
        if (camera == char16_t(kCameraLetters[i]))
            return i;
    return -1;
}

// The picture decoded as its camera keeps it: E pictures are stored turned a quarter clockwise.
// Null when it cannot be read.
std::unique_ptr<ImageIO::TOLEImage> decodeUnrectified(char16_t camera, const std::string& path)
{
    return ImageIO::TOLEImage::LoadPicture(path, camera == u'E' ? 90 : 0);
}

// Appends the decoded picture, with a copy of the camera's matrix A, to the camera's set of sets
// (one per camera U, D, E); a picture of another letter is dropped. E_FAIL for a picture that
// could not be decoded.
HRESULT keepPicture(TPictureSet* sets, const std::unique_ptr<TQrlCalibrationFile>* calibrations, char16_t camera,
                    const std::string& path, std::unique_ptr<ImageIO::TOLEImage> picture)
{
    if (!picture)
        return E_FAIL;
    const int i = cameraIndex(camera);
    if (i < 0)
        return 0;
    TImageRecord record{path, std::move(picture), {}, {}};
    if (calibrations[i])
        calibrations[i]->Get_A_Mtx(record.cameraMatrix);
    sets[i].push_back(std::move(record));
    return 0;
}

} // namespace

HRESULT IQrlPointCloudImp::AutoLoadUnrectifiedImages(const char16_t* folder, const NuboProgressCBDef* progress)
{
    return answerWithoutThrowing([&]() -> HRESULT {
        releasePictureSets();
        if (!grid_.IsOpen())
            return E_FAIL;
        if (!report(progress, 0.0))
            return kStopped;
        const std::string searched = searchFolder(folder, grid_.Path());
        const auto threads = static_cast<size_t>(workers_.threads());
        HRESULT result = 0;
        for (int i = 0; i < kCameraCount && result == 0; ++i) {
            if (!report(progress, kCameraBase[i])) {
                result = kStopped;
                break;
            }
            if (!calibration_[i])
                continue;
            const char16_t camera = char16_t(kCameraLetters[i]);
            const std::vector<std::string> files =
                matchingFiles(searched, picturePattern("", grid_.Path(), kCameraLetters[i], ".jpeg"));
            const double n = double(files.size());
            // As many pictures as threads are decoded at once; each is then reported and kept in
            // turn, so the progress and the first failure are those of one picture at a time.
            std::vector<std::unique_ptr<ImageIO::TOLEImage>> decoded(std::min(threads, files.size()));
            for (size_t first = 0; first < files.size() && result == 0; first += decoded.size()) {
                const size_t batch = std::min(decoded.size(), files.size() - first);
                workers_.parallelFor(static_cast<int>(batch), [&](int part) {
                    decoded[size_t(part)] = decodeUnrectified(camera, searched + files[first + size_t(part)]);
                });
                for (size_t k = first; k < first + batch && result == 0; ++k) {
                    if (!report(progress, double(k + 1) * kCameraShare / n + kCameraBase[i]))
                        result = kStopped;
                    else
                        result = keepPicture(unrectified_, calibration_, camera, searched + files[k],
                                             std::move(decoded[k - first]));
                }
                for (std::unique_ptr<ImageIO::TOLEImage>& picture : decoded)
                    picture.reset();
            }
        }
        if (result != 0)
            releasePictureSets();
        return result;
    });
}

HRESULT IQrlPointCloudImp::LoadUnrectifiedImage(char16_t camera, const std::string& path)
{
    return answerWithoutThrowing(
        [&] { return keepPicture(unrectified_, calibration_, camera, path, decodeUnrectified(camera, path)); });
}

HRESULT IQrlPointCloudImp::AutoLoadRectifiedImages(const char16_t* folder, const NuboProgressCBDef*)
{
    return answerWithoutThrowing([&]() -> HRESULT {
        for (TPictureSet& set : rectified_)
            TPictureSet().swap(set);
        if (!grid_.IsOpen())
            return E_FAIL;
        const std::string searched = searchFolder(folder, grid_.Path());
        // Stays E_FAIL when no camera has a calibration; the first failed picture ends the load.
        HRESULT result = E_FAIL;
        for (int i = 0; i < kCameraCount; ++i) {
            if (!calibration_[i])
                continue;
            result = 0;
            for (const std::string& name :
                 matchingFiles(searched, picturePattern("Rectified-", grid_.Path(), kCameraLetters[i], ".tif")))
                if ((result = LoadRectifiedImage(char16_t(kCameraLetters[i]), searched + name)) != 0)
                    break;
            if (result != 0)
                break;
        }
        if (result != 0)
            releasePictureSets();
        return result;
    });
}

HRESULT IQrlPointCloudImp::LoadRectifiedImage(char16_t camera, const std::string& path)
{
    // Rectified copies are kept as the colourisation samples them, E pictures too.
    return answerWithoutThrowing([&] {
        return keepPicture(rectified_, calibration_, camera, path, ImageIO::TOLEImage::LoadPicture(path, 0));
    });
}

HRESULT IQrlPointCloudImp::RectifyImages(const NuboProgressCBDef* progress)
{
    return answerWithoutThrowing([&]() -> HRESULT {
        for (TPictureSet& set : rectified_)
            TPictureSet().swap(set);
        if (!report(progress, 0.0))
            return kStopped;
        int rectifiedCount = 0;
        for (int i = 0; i < kCameraCount; ++i) {
            if (!report(progress, kCameraBase[i]))
                return kStopped;
            if (!calibration_[i])
                continue;
            const TPictureSet& sources = unrectified_[i];
            const double n = double(sources.size());
            for (size_t k = 0; k < sources.size(); ++k) {
                if (!report(progress, double(k + 1) * kCameraShare / n + kCameraBase[i]))
                    return kStopped;
                TImageRecord record;
                if (RectifyImage(*calibration_[i], *sources[k].picture, record.picture, record.cameraMatrix) != 0)
                    continue;
                record.path = rectifiedPath(sources[k].path);
                // The copy is kept even when its file cannot be written (one left by an earlier run).
                record.picture->SavePictureAsWindowsBMP(record.path);
                rectified_[i].push_back(std::move(record));
                ++rectifiedCount;
            }
        }
        return rectifiedCount == 0 ? E_FAIL : 0;
    });
}
