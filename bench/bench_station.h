// The realistic station of the raw scan benchmarks: a synthetic scan of 16000 columns of 1000
// points in 4 passes (QRL_BENCH_COLUMNS / QRL_BENCH_POINTS lower it), written to a scratch file.
#pragma once

#include "bench/bench_support.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

struct Station {
    Station()
    {
        settings.columns = static_cast<int32_t>(environmentNumber("QRL_BENCH_COLUMNS", 16000));
        settings.pointsPerColumn = static_cast<int32_t>(environmentNumber("QRL_BENCH_POINTS", 1000));
        settings.passes = 4;
        if (q4sim::writeRawScanFile(settings, rawPath.c_str()) != q4sim::kWritten) {
            std::fprintf(stderr, "q4sim could not write the station\n");
            std::exit(1);
        }
    }

    q4sim::ScanSettings settings;
    const int runs = static_cast<int>(environmentNumber("QRL_BENCH_RUNS", 3));
    ScratchFolder scratch;
    const std::string rawPath = scratch.file("station.q4r");

    double measures() const { return double(settings.columns) * settings.pointsPerColumn; }
};

} // namespace bench
