// Colourisation of a realistic station through the library: a dozen camera pictures (U and D at
// six pans each) projected over the whole grid, as point-picture projections per second against
// reading the grid's bytes from memory once per picture, and the process's peak memory.
#include "QrlNubo.h"
#include "bench/bench_station.h"
#include "grid/raw_to_grid.h"
#include "platform/picture_files.h"
#include "tools/q4sim/lib/calibration_writer.h"
#include "tools/q4sim/lib/picture_writer.h"

#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr unsigned kConverterFlags = 0x88;  // equalized, gamma-corrected intensities
constexpr double kGamma = 2.2;
constexpr int kPansPerCamera = 6;
constexpr char kCameras[] = "UD";

std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// A "Vm..." line of /proc/self/status in MB, or -1.
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) / 1024;
    return -1;
}

// Starts the peak (VmHWM) again from the current use; false where the system does not allow it.
bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

void fail(const char* what, long code)
{
    std::fprintf(stderr, "%s failed (%ld)\n", what, code);
    std::exit(1);
}

// The pictures and calibration files of cameras U and D beside the grid, as the converter
// leaves them for the library.
void writePicturesAndCalibrations(const bench::Station& station, const std::string& name, int width, int height)
{
    const q4sim::ScanSettings& scan = station.settings;
    for (const char* letter = kCameras; *letter; ++letter) {
        const q4sim::CameraModel camera = q4sim::CameraModel::standard(*letter, width, height);
        const std::string reference = q4sim::pictureName(name, *letter, camera.referencePan) + ".jpeg";
        std::ofstream(station.scratch.file((std::string(1, *letter) + ".cal").c_str()))
            << q4sim::calibrationXml(camera, scan.pose, reference, {});
        for (int32_t pan : q4sim::panPositions(kPansPerCamera)) {
            const std::string path = station.scratch.file((q4sim::pictureName(name, *letter, pan) + ".jpeg").c_str());
            const int written = platform::writePicture(path, q4sim::renderPicture(camera, scan.scene, scan.pose, pan, 0));
            if (written != 0)
                fail("picture", written);
        }
    }
}

// Every byte of a grid-sized block read once per picture: what touching the grid costs with
// no work per point.
int64_t readGridBytes(const std::vector<int32_t>& grid, int pictures)
{
    int64_t sum = 0;
    for (int i = 0; i < pictures; ++i)
        sum += std::accumulate(grid.begin(), grid.end(), int64_t{0});
    return sum;
}

} // namespace

int main()
{
    const bench::Station station;
    const int width = static_cast<int>(bench::environmentNumber("QRL_BENCH_PICTURE_WIDTH", 2560));
    const int height = static_cast<int>(bench::environmentNumber("QRL_BENCH_PICTURE_HEIGHT", 1920));
    const std::string name = "station";
    const std::string gridPath = station.scratch.file("station.q4s");
    const int converted = convertRawFileToQrlFile(bench::workers(), station.rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma,
                                                  nullptr, 0, nullptr, nullptr);
    if (converted != 0)
        fail("raw to grid", converted);
    writePicturesAndCalibrations(station, name, width, height);
    const int pictures = kPansPerCamera * (sizeof kCameras - 1);

    const bool peakReset = resetPeakMemory();
    const double before = statusMegabytes("VmRSS:");
    void* out = nullptr;
    if (qrlNuboAllocIntf(&IID_IQrlPointCloud, &out) != S_OK)
        fail("library object", -1);
    IQrlPointCloud* cloud = static_cast<IQrlPointCloud*>(out);
    const std::u16string u = utf16(station.scratch.file("U.cal")), d = utf16(station.scratch.file("D.cal"));
    const QrlLoadCalFilesParams calibrations{u.c_str(), d.c_str(), nullptr, 0};
    HRESULT result = cloud->LoadCalibrationFiles(&calibrations);
    if (result == S_OK)
        result = cloud->OpenPointCloudFile(utf16(gridPath).c_str(), nullptr);
    if (result == S_OK)
        result = cloud->AutoLoadUnrectifiedImages(nullptr, nullptr);
    if (result != S_OK)
        fail("loading the station", result);
    const double loadedPeak = statusMegabytes("VmHWM:");

    // As the converter asks for it: plain averages; then brought to a reference picture.
    const QrlPointCloudColorizeFromImagesParams params{0, 0, nullptr};
    const double colourise = bench::bestSeconds(station.runs, [&] { result = cloud->ColorizeFromImages(&params); });
    if (result != 1)
        fail("colourisation", result);
    const std::u16string reference = utf16(q4sim::pictureName(name, 'U', 0) + ".jpeg");
    cloud->SetReferenceImageForColorCalibration(reference.c_str());
    const double equalise = bench::bestSeconds(station.runs, [&] { result = cloud->ColorizeFromImages(&params); });
    if (result != S_OK)
        fail("colourisation onto a reference picture", result);
    const double peak = statusMegabytes("VmHWM:");
    cloud->Release();

    const double points = station.measures();
    std::vector<int32_t> gridBytes(static_cast<size_t>(points) * 4, 1);
    int64_t checksum = 0;
    const double baseline = bench::bestSeconds(station.runs, [&] { checksum += readGridBytes(gridBytes, pictures); });

    const double projections = points * pictures;
    std::printf("station: %d columns x %d points, %d pictures of %d x %d (best of %d)\n", station.settings.columns,
                station.settings.pointsPerColumn, pictures, width, height, station.runs);
    std::printf("%-38s %8.3f s %10.2f M projections/s\n", "colourisation (projection and blending)", colourise,
                projections / colourise / 1e6);
    std::printf("%-38s %8.3f s %10.2f M projections/s\n", "the same onto a reference picture", equalise,
                projections / equalise / 1e6);
    std::printf("%-38s %8.3f s   ratio colourisation/baseline %.1f, onto a reference %.1f  (%lld)\n",
                "baseline: grid bytes read per picture", baseline, colourise / baseline, equalise / baseline,
                static_cast<long long>(checksum % 10));
    std::printf("peak memory%s: %.0f MB before loading, %.0f MB with grid and pictures loaded, %.0f MB after colourisation\n",
                peakReset ? "" : " (peak not reset: includes making the station)", before, loadedPeak, peak);
    return 0;
}
