// Raw scan to grid file on a realistic station, as the converter runs it (equalized, gamma), as a
// ratio against writing the grid's bytes from memory to the same disk in the same run.
#include "bench/bench_support.h"
#include "grid/raw_to_grid.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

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
    QLSRawFileReader reader(&stream);
    reader.SetFlags(kConverterFlags);
    reader.gammaExponent = 1 / kGamma;
    return reader.Read(false);
}

} // namespace

int main()
{
    q4sim::ScanSpec spec;
    spec.columns = static_cast<int32_t>(bench::environmentNumber("QRL_BENCH_COLUMNS", 16000));
    spec.pointsPerColumn = static_cast<int32_t>(bench::environmentNumber("QRL_BENCH_POINTS", 1000));
    spec.passes = 4;
    const int runs = static_cast<int>(bench::environmentNumber("QRL_BENCH_RUNS", 3));
    const double measures = double(spec.columns) * spec.pointsPerColumn;

    bench::ScratchFolder scratch;
    const std::string rawPath = scratch.file("station.q4r");
    const std::string gridPath = scratch.file("station.q4s");
    if (q4sim::writeRawScanFile(spec, rawPath.c_str()) != q4sim::kWritten) {
        std::fprintf(stderr, "q4sim could not write the station\n");
        return 1;
    }

    int result = 0;
    int64_t gridBytes = 0;
    const double toGrid = bench::bestSeconds(runs, [&] {
        std::remove(gridPath.c_str());
        result |= convertRawFileToQrlFile(rawPath.c_str(), gridPath.c_str(), kConverterFlags, 0, kGamma, nullptr, 0,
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
    std::printf("station: %d columns x %d points, 4 passes, %.1f MB raw, %.1f MB grid (best of %d)\n", spec.columns,
                spec.pointsPerColumn, bench::fileSize(rawPath) / 1e6, gridBytes / 1e6, runs);
    std::printf("%-34s %8.3f s %10.2f M measures/s\n", "raw scan to grid file", toGrid, measures / toGrid / 1e6);
    std::printf("%-34s %8.3f s   ratio grid/baseline %.2f\n", "baseline: grid bytes from memory", diskWrite,
                toGrid / diskWrite);
    std::printf("%-34s %8.3f s   share of the conversion %.2f\n", "of which: raw reader alone", reading,
                reading / toGrid);
    return 0;
}
