// The tilt a scan measured: the inclinometer readings of its columns averaged as the grid
// records them, and the rotation that levels its points as the exports level the grid's.
#pragma once

#include "raw/raw_layout.h"
#include "raw/raw_text_export.h"

#include <cstdint>

class QLSStream;

class TiltAverage {
public:
    // Adds a column's reading; readings of files before version 14 turn with the head and are
    // turned back by its angle, and one far from unit length counts without adding.
    void add(const __QLSRawFileColumnHeader& header, uint32_t version);
    // The mean reading; false when no column carried one.
    bool mean(double (&tilt)[3]) const;

private:
    double sum_[3] = {};
    int count_ = 0;
};

// The rotation the exports level a grid by, from the mean reading as the grid file stores it.
// False when the reading cannot be stored (the grid then records no tilt and nothing is levelled).
bool levellingFromTilt(const double (&tilt)[3], RawLevelling& levelling);

// Reads the raw scan at the source's position for its mean tilt: the reader's result (negative
// on failure); measured is false when no column carried a reading.
int readScanTilt(platform::Workers& workers, QLSStream* source, double (&tilt)[3], bool& measured);
