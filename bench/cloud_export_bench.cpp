// LAS, E57 and PTX export of a realistic station's grid through the library, in points per
// second, each as a ratio against writing the same number of bytes from memory to the same disk,
// and E57 against LAS.
#include "bench/bench_station.h"
#include "grid/raw_to_grid.h"
#include "nubo/include/QrlNubo.h"

#include "platform/little_endian.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr unsigned kConverterFlags = 0x88;  // equalized, gamma-corrected intensities
constexpr double kGamma = 2.2;
constexpr int32_t kPtxFormat = 32;

struct ExportFigures {
    double seconds = 0;
    int64_t bytes = 0;
    double baselineSeconds = 0;
};

// Little-endian 32-bit number at offset of a file; 0 when it cannot be read.
uint32_t numberInFile(const std::string& path, std::streamoff offset)
{
    char bytes[4] = {};
    std::ifstream file(path, std::ios::binary);
    file.seekg(offset);
    file.read(bytes, sizeof bytes);
    return file ? qlsCore::loadLE<uint32_t>(bytes) : 0;
}

void report(const char* name, const ExportFigures& figures, double points)
{
    std::printf("%-30s %8.3f s %10.2f M points/s %8.1f MB\n", name, figures.seconds, points / figures.seconds / 1e6,
                figures.bytes / 1e6);
    std::printf("%-30s %8.3f s   ratio export/baseline %.2f\n", "  baseline: same bytes to disk", figures.baselineSeconds,
                figures.seconds / figures.baselineSeconds);
}

} // namespace

int main()
{
    const bench::Station station;
    const int runs = station.runs;
    const std::string gridPath = station.scratch.file("station.q4s");
    if (convertRawFileToQrlFile(bench::workers(), station.rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
                                nullptr, nullptr) != 0) {
        std::fprintf(stderr, "the station's grid could not be written\n");
        return 1;
    }

    void* object = nullptr;
    if (qrlNuboAllocIntf(&IID_IQrlPointCloud, &object) != S_OK)
        return 1;
    IQrlPointCloud* cloud = static_cast<IQrlPointCloud*>(object);
    const std::u16string gridPath16(gridPath.begin(), gridPath.end());
    if (cloud->OpenPointCloudFile(gridPath16.c_str(), nullptr) != S_OK) {
        std::fprintf(stderr, "the library could not open the grid\n");
        cloud->Release();
        return 1;
    }

    HRESULT result = S_OK;
    // Colour for every point (format 2, the larger records) and levelled, as after colourisation.
    const QrlPointCloudToLASParams lasParams{1, 1, 1, nullptr, nullptr};
    const std::string lasPath = station.scratch.file("station.las");
    ExportFigures las;
    las.seconds = bench::bestSeconds(runs, [&] {
        result |= cloud->ExportPointCloudFile_Normal_AsLAS(&lasParams);
        las.bytes = bench::fileSize(lasPath);
    });
    const double lasPoints = numberInFile(lasPath, 107);  // point records in the LAS header
    std::remove(lasPath.c_str());
    las.baselineSeconds = bench::bestSeconds(runs, [&] { bench::writeBytesToDisk(lasPath, las.bytes); });

    // E57 of the same points: the tilt as the scan's pose, no pictures loaded, no colouring done.
    void* structuredObject = nullptr;
    if (cloud->QueryInterface(IID_IQrlStructuredExport, &structuredObject) != S_OK)
        return 1;
    auto* structured = static_cast<IQrlStructuredExport*>(structuredObject);
    const QrlPointCloudToE57Params e57Params{1, 1, 0, nullptr, nullptr};
    const std::string e57Path = station.scratch.file("station.e57");
    ExportFigures e57;
    e57.seconds = bench::bestSeconds(runs, [&] {
        result |= structured->ExportPointCloudFile_Normal_AsE57(&e57Params);
        e57.bytes = bench::fileSize(e57Path);
    });
    structured->Release();
    std::remove(e57Path.c_str());
    e57.baselineSeconds = bench::bestSeconds(runs, [&] { bench::writeBytesToDisk(e57Path, e57.bytes); });

    const std::string ptxPath = station.scratch.file("station.xyz");
    ExportFigures ptx;
    ptx.seconds = bench::bestSeconds(runs, [&] {
        result |= cloud->ExportPointCloudFile_Normal_AsXYZ(kPtxFormat, 1, nullptr, nullptr);
        ptx.bytes = bench::fileSize(ptxPath);
    });
    std::remove(ptxPath.c_str());
    ptx.baselineSeconds = bench::bestSeconds(runs, [&] { bench::writeBytesToDisk(ptxPath, ptx.bytes); });
    cloud->Release();

    if (result != S_OK) {
        std::fprintf(stderr, "an export failed (%d)\n", int(result));
        return 1;
    }
    // The grid's columns and rows, from its header.
    const double cells = double(numberInFile(gridPath, 808)) * numberInFile(gridPath, 812);
    std::printf("station: %d columns x %d points, 4 passes: grid of %.0f cells, %.0f valid (best of %d)\n",
                station.settings.columns, station.settings.pointsPerColumn, cells, lasPoints, runs);
    report("LAS export (format 2, tilt)", las, lasPoints);
    report("E57 export (tilt as pose)", e57, lasPoints);
    std::printf("%-30s %8.2f\n", "  ratio E57/LAS export time", e57.seconds / las.seconds);
    report("PTX export (tilt)", ptx, cells);
    return 0;
}
