// LAZ against LAS export through the library: the size of the LAZ file as a share of the LAS
// file and the LAZ export's time as a ratio of the LAS export's, both measured in the same run on
// two threads, for the demo's station coloured from its pictures and for the 16 M-point
// benchmark station (grey from intensity, and without colour); and the LAZ bytes on one thread
// against two.
#include "bench/bench_station.h"
#include "grid/raw_to_grid.h"
#include "nubo/include/QrlNubo.h"
#include "platform/picture_files.h"
#include "tools/q4sim/lib/calibration_writer.h"
#include "tools/q4sim/lib/camera_model.h"
#include "tools/q4sim/lib/picture_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include "core/qls_file_stream.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr unsigned kConverterFlags = 0x88;  // equalized, gamma-corrected intensities
constexpr double kGamma = 2.2;

// Reads the whole file as bytes through stream iterators; a file that cannot be opened gives an
// empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo's station (scripts/demo.sh): its raw scan, calibration files and rendered pictures
// in folder, the grid converted; false when a file could not be made.
bool writeDemoStation(const bench::ScratchFolder& folder, q4sim::StationSettings& station)
{
    // Only the fields set here are changed; everything else, such as the scene, the serial number
    // and the picture size, keeps the value StationSettings already holds.
    station.name = "demo";
    station.scan.columns = 720;
    station.scan.pointsPerColumn = 400;
    station.scan.passes = 4;
    station.scan.invalid.noEcho = 0.02;
    station.scan.gps = {true, 46.5197, 6.6323, 372};
    station.scan.pose.tilted = true;
    // The tilt is given in degrees and turned into radians: 0.4 degrees about X and -0.25 degrees
    // about Y.
    station.scan.pose.aboutX = 0.4 * 3.14159265358979 / 180;
    station.scan.pose.aboutY = -0.25 * 3.14159265358979 / 180;
    station.pictures.perCamera = 6;
    station.pictures.cameras = "UD";
    station.pictures.checkerSize = 1;
    // Of the station's entries only the raw scan and the calibration files are written from here;
    // every other entry is skipped, and the pictures are rendered in the loop below instead.
    for (const q4sim::StationEntry& entry : q4sim::stationEntries(station)) {
        if (entry.name != "demo.q4r" && !entry.name.ends_with(".cal"))
            continue;
        QLSFileStream out;
        if (out.Open(folder.file(entry.name.c_str()).c_str(), QLSFileStream::ofCreateAlways | QLSFileStream::ofWrite) != 0)
            return false;
        const bool written = entry.write(out) == q4sim::kWritten;
        // Close is called even when the write failed, so the stream is closed before returning; a
        // failed close and a failed write both stop the station.
        if (out.Close() < 0 || !written)
            return false;
    }
    for (char letter : station.pictures.cameras)
        for (int32_t pan : q4sim::panPositions(station.pictures.perCamera)) {
            const q4sim::CameraModel camera =
                q4sim::CameraModel::standard(letter, station.pictures.width, station.pictures.height);
            const platform::RgbImage sampled = q4sim::renderPicture(camera, station.scan.scene, station.scan.pose, pan,
                                                                    station.pictures.checkerSize);
            const std::string path = folder.file((q4sim::pictureName("demo", letter, pan) + ".jpeg").c_str());
            // Cameras whose storesTurned is set get the rendered picture turned clockwise before
            // it is written.
            if (platform::writePicture(path, camera.storesTurned() ? q4sim::turnClockwise(sampled) : sampled) != 0)
                return false;
        }
    // The grid is converted last, after the raw scan, calibrations and pictures are on disk; the
    // converter's zero result is the only success.
    return convertRawFileToQrlFile(bench::workers(), folder.file("demo.q4r").c_str(), folder.file("demo.q4s").c_str(),
                                   kConverterFlags, 0, kGamma, nullptr, 0, nullptr, nullptr) == 0;
}

struct Comparison {
    double lasSeconds = 0, lazSeconds = 0;
    int64_t lasBytes = 0, lazBytes = 0;
    // True when the LAZ file written on one thread matches, byte for byte, the one written on two.
    bool sameOnOneThread = false;
};

// LAS and LAZ export of what cloud holds into its grid's folder, on two threads (the LAZ bytes
// also on one).
Comparison compare(IQrlPointCloud& cloud, IQrlStructuredExport& structured, const QrlPointCloudToLASParams& params,
                   const std::string& lasPath, const std::string& lazPath, int runs, HRESULT& result)
{
    Comparison figures;
    // The thread count is passed through QRL_THREADS, set before each export here and removed at
    // the end so the next comparison starts without it.
    setenv("QRL_THREADS", "2", 1);
    // Results are ORed together, so a failing HRESULT from any run of any export stays set for
    // main's check against S_OK.
    figures.lasSeconds = bench::bestSeconds(runs, [&] { result |= cloud.ExportPointCloudFile_Normal_AsLAS(&params); });
    figures.lazSeconds =
        bench::bestSeconds(runs, [&] { result |= structured.ExportPointCloudFile_Normal_AsLAZ(&params); });
    // Sizes are read after the timed runs; every run rewrites the same paths, so these are the
    // last run's files.
    figures.lasBytes = bench::fileSize(lasPath);
    figures.lazBytes = bench::fileSize(lazPath);
    // The two-thread LAZ bytes are kept in memory before the one-thread export, which is not
    // timed, overwrites the same path.
    const std::string twoThreads = readFile(lazPath);
    setenv("QRL_THREADS", "1", 1);
    result |= structured.ExportPointCloudFile_Normal_AsLAZ(&params);
    figures.sameOnOneThread = readFile(lazPath) == twoThreads;
    unsetenv("QRL_THREADS");
    // Both files are removed so that a later comparison reusing these paths starts from nothing.
    std::remove(lasPath.c_str());
    std::remove(lazPath.c_str());
    return figures;
}

// Ratios are LAZ over LAS; for example 18 MB of LAZ against 100 MB of LAS prints 0.180, under the
// 0.200 goal.
void report(const char* name, const Comparison& figures)
{
    std::printf("%s\n", name);
    std::printf("  LAS %8.3f s %9.1f MB   LAZ %8.3f s %9.1f MB\n", figures.lasSeconds, figures.lasBytes / 1e6,
                figures.lazSeconds, figures.lazBytes / 1e6);
    std::printf("  size LAZ/LAS %.3f (goal <= 0.200)   time LAZ/LAS %.2f (goal <= 2.00)   same bytes on 1 thread: %s\n",
                double(figures.lazBytes) / double(figures.lasBytes), figures.lazSeconds / figures.lasSeconds,
                figures.sameOnOneThread ? "yes" : "NO");
}

// Owns both interface pointers and releases them, the export interface first, when destroyed,
// including after an open that failed halfway.
struct Cloud {
    IQrlPointCloud* cloud = nullptr;
    IQrlStructuredExport* structured = nullptr;
    ~Cloud()
    {
        if (structured)
            structured->Release();
        if (cloud)
            cloud->Release();
    }
    // On failure the pointers obtained so far stay set, so the destructor still releases them.
    bool open(const std::string& gridPath)
    {
        void* object = nullptr;
        if (qrlNuboAllocIntf(&IID_IQrlPointCloud, &object) != S_OK)
            return false;
        cloud = static_cast<IQrlPointCloud*>(object);
        // Each char of the path is widened to one char16_t for the library's UTF-16 path argument.
        const std::u16string path(gridPath.begin(), gridPath.end());
        void* exportObject = nullptr;
        if (cloud->OpenPointCloudFile(path.c_str(), nullptr) != S_OK ||
            cloud->QueryInterface(IID_IQrlStructuredExport, &exportObject) != S_OK)
            return false;
        structured = static_cast<IQrlStructuredExport*>(exportObject);
        return true;
    }
};

} // namespace

int main()
{
    const int runs = static_cast<int>(bench::environmentNumber("QRL_BENCH_RUNS", 3));
    HRESULT result = S_OK;

    // The demo's station, coloured from its pictures as the batch mode colours it.
    const bench::ScratchFolder demoFolder;
    q4sim::StationSettings demo;
    // Declared after demoFolder, so it is destroyed first: the library objects are released before
    // the folder and its files are removed.
    Cloud demoCloud;
    if (!writeDemoStation(demoFolder, demo) || !demoCloud.open(demoFolder.file("demo.q4s"))) {
        std::fprintf(stderr, "the demo station could not be made or opened\n");
        return 1;
    }
    const auto calibration = [&](char camera) {
        const std::string path = demoFolder.file(q4sim::calibrationFileName(camera, demo.scan.serialNumber).c_str());
        return std::u16string(path.begin(), path.end());
    };
    const std::u16string u = calibration('U'), d = calibration('D');
    const QrlLoadCalFilesParams calibrations{u.c_str(), d.c_str(), nullptr, 0};
    const QrlPointCloudColorizeFromImagesParams colourise{1, 0, nullptr};
    // The three steps run in order and stop at the first failure; ColorizeFromImages is checked
    // against 1, not S_OK.
    if (demoCloud.cloud->LoadCalibrationFiles(&calibrations) != S_OK ||
        demoCloud.cloud->AutoLoadUnrectifiedImages(nullptr, nullptr) != S_OK ||
        demoCloud.cloud->ColorizeFromImages(&colourise) != 1) {
        std::fprintf(stderr, "the demo station could not be coloured\n");
        return 1;
    }
    const QrlPointCloudToLASParams coloured{1, 0, 1, nullptr, nullptr};
    const Comparison demoFigures = compare(*demoCloud.cloud, *demoCloud.structured, coloured, demoFolder.file("demo.las"),
                                           demoFolder.file("demo.laz"), runs, result);

    // The benchmark station: grey from intensity (format 2), and without colour (format 0).
    const bench::Station station;
    const std::string gridPath = station.scratch.file("station.q4s");
    // Declared after station, so the cloud is released before the station's scratch folder is
    // removed.
    Cloud benchCloud;
    if (convertRawFileToQrlFile(bench::workers(), station.rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
                                nullptr, nullptr) != 0 ||
        !benchCloud.open(gridPath)) {
        std::fprintf(stderr, "the benchmark station's grid could not be written or opened\n");
        return 1;
    }
    const std::string lasPath = station.scratch.file("station.las"), lazPath = station.scratch.file("station.laz");
    const QrlPointCloudToLASParams grey{1, 1, 1, nullptr, nullptr}, plain{0, 0, 1, nullptr, nullptr};
    const Comparison greyFigures = compare(*benchCloud.cloud, *benchCloud.structured, grey, lasPath, lazPath, runs, result);
    // Both comparisons write to the same two paths; compare removes them at its end, so this one
    // starts without the grey files.
    const Comparison plainFigures =
        compare(*benchCloud.cloud, *benchCloud.structured, plain, lasPath, lazPath, runs, result);
    // Failures from all three comparisons are gathered in result and reported only here, after
    // every export has run.
    if (result != S_OK) {
        std::fprintf(stderr, "an export failed (%d)\n", int(result));
        return 1;
    }
    std::printf("LAZ against LAS export on 2 threads, best of %d\n", runs);
    report("demo station (720 x 400 x 4, pictures U and D, tilt), format 2", demoFigures);
    std::printf("benchmark station: %d columns x %d points, 4 passes\n", station.settings.columns,
                station.settings.pointsPerColumn);
    report("  grey from intensity, format 2", greyFigures);
    report("  no colour, format 0", plainFigures);
    return 0;
}
