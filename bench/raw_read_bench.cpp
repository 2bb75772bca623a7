// Raw scan reading on a realistic station: callbacks only, and into X,Y,Z,I text, each as a
// ratio against moving the same bytes through the disk from memory in the same run.
#include "bench/bench_station.h"
#include "core/qls_file_stream.h"
#include "raw/raw_file_reader.h"
#include "raw/raw_text_export.h"

#include <cstdio>

namespace {

int readCallbacksOnly(const std::string& path)
{
    QLSFileStream stream;
    if (stream.Open(path.c_str(), QLSFileStream::ofRead) != 0)
        return -1;
    QLSRawFileReader reader(bench::workers(), &stream);
    return reader.Read(false);
}

void readAllBytes(const std::string& path)
{
    QLSFileStream stream;
    if (stream.Open(path.c_str(), QLSFileStream::ofRead) != 0)
        return;
    static std::vector<char> block(1 << 20);
    while (stream.Read(block.data(), static_cast<int64_t>(block.size())) > 0) {
    }
}

} // namespace

int main()
{
    const bench::Station station;
    const q4sim::ScanSettings& settings = station.settings;
    const std::string& rawPath = station.rawPath;
    const int runs = station.runs;
    const double measures = station.measures();
    const std::string textPath = station.scratch.file("station.txt");
    const int64_t rawBytes = bench::fileSize(rawPath);

    int result = 0;
    const double callbacks = bench::bestSeconds(runs, [&] { result |= readCallbacksOnly(rawPath); });
    const double rawRead = bench::bestSeconds(runs, [&] { readAllBytes(rawPath); });

    int64_t textBytes = 0;
    const double toText = bench::bestSeconds(runs, [&] {
        std::remove(textPath.c_str());
        result |= convertRawFileToAscFile(bench::workers(), rawPath.c_str(), textPath.c_str(), 0, 0, nullptr, 0, nullptr);
        textBytes = bench::fileSize(textPath);
    });
    std::remove(textPath.c_str());
    const double diskWrite = bench::bestSeconds(runs, [&] { bench::writeBytesToDisk(textPath, textBytes); });

    if (result != 0) {
        std::fprintf(stderr, "a read failed (%d)\n", result);
        return 1;
    }
    std::printf("station: %d columns x %d points, 4 passes, %.1f MB raw, %.1f MB text (best of %d)\n",
                settings.columns, settings.pointsPerColumn, rawBytes / 1e6, textBytes / 1e6, runs);
    std::printf("%-34s %8.3f s %10.2f M measures/s\n", "read, callbacks only", callbacks, measures / callbacks / 1e6);
    std::printf("%-34s %8.3f s   ratio read/baseline %.2f\n", "baseline: raw bytes from disk", rawRead,
                callbacks / rawRead);
    std::printf("%-34s %8.3f s %10.2f M measures/s\n", "read into X,Y,Z,I text", toText, measures / toText / 1e6);
    std::printf("%-34s %8.3f s   ratio text/baseline %.2f\n", "baseline: text bytes from memory", diskWrite,
                toText / diskWrite);
    return 0;
}
