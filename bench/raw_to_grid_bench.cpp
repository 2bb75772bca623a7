// Raw scan to grid file on a realistic station, as the converter runs it (equalized, gamma), as a
// ratio against writing the grid's bytes from memory to the same disk in the same run.
#include "bench/bench_station.h"
#include "grid/raw_to_grid.h"

#include <cstdio>

namespace {

constexpr unsigned kConverterFlags = 0x88;  // equalized, gamma-corrected intensities
constexpr double kGamma = 2.2;

// The raw reader alone with the converter's settings: the part of the conversion that is reading.
int readOnly(const std::string& path)
{
    QLSFileStream stream;
    if (stream.Open(path.c_str(), QLSFileStream::ofRead) != 0)
        return -1;
    QLSRawFileReader reader(bench::workers(), &stream);
    reader.SetFlags(kConverterFlags);
    reader.gammaExponent = 1 / kGamma;
    return reader.Read(false);
}

} // namespace

int main()
{
    const bench::Station station;
    const q4sim::ScanSettings& settings = station.settings;
    const std::string& rawPath = station.rawPath;
    const int runs = station.runs;
    const double measures = station.measures();
    const std::string gridPath = station.scratch.file("station.q4s");

    int result = 0;
    int64_t gridBytes = 0;
    const double toGrid = bench::bestSeconds(runs, [&] {
        std::remove(gridPath.c_str());
        result |= convertRawFileToQrlFile(bench::workers(), rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
                                          nullptr, nullptr);
        gridBytes = bench::fileSize(gridPath);
    });
    std::remove(gridPath.c_str());
    const double diskWrite = bench::bestSeconds(runs, [&] { bench::writeBytesToDisk(gridPath, gridBytes); });
    const double reading = bench::bestSeconds(runs, [&] { result |= readOnly(rawPath); });

    if (result != 0) {
        std::fprintf(stderr, "a conversion failed (%d)\n", result);
        return 1;
    }
    std::printf("station: %d columns x %d points, 4 passes, %.1f MB raw, %.1f MB grid (best of %d)\n", settings.columns,
                settings.pointsPerColumn, bench::fileSize(rawPath) / 1e6, gridBytes / 1e6, runs);
    std::printf("%-34s %8.3f s %10.2f M measures/s\n", "raw scan to grid file", toGrid, measures / toGrid / 1e6);
    std::printf("%-34s %8.3f s   ratio grid/baseline %.2f\n", "baseline: grid bytes from memory", diskWrite,
                toGrid / diskWrite);
    std::printf("%-34s %8.3f s   share of the conversion %.2f\n", "of which: raw reader alone", reading,
                reading / toGrid);
    return 0;
}
