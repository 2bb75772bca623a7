// Chooses the pulse width a surface's reflectance is recorded with: the inverse of the
// reader's pulse-width function at the measure's distance.
#pragma once

#include "raw/raw_layout.h"

#include <cstdint>
#include <vector>

namespace q4sim {

// Puts the function the reader will use for this instrument in force for its lifetime and
// then restores the one before, as the reader does around a read. An instrument without a
// function (order below 2) leaves none in force: the reader then uses the fixed formula,
// provided nothing else is in force when it runs.
class InstalledPulseWidth {
public:
    explicit InstalledPulseWidth(const __QLSRawFileInstrument& effectiveInstrument);
    ~InstalledPulseWidth();
    InstalledPulseWidth(const InstalledPulseWidth&) = delete;
    InstalledPulseWidth& operator=(const InstalledPulseWidth&) = delete;

private:
    int savedOrder_ = 0;
    double saved_[kRawPulseWidthCoefficientCount] = {};
    bool savedValid_ = false;
};

class PulseWidthEncoder {
public:
    // Pulse widths are kept to 16 bits, as grid files store them.
    static constexpr uint32_t kMaxPulseWidth = 65535;

    PulseWidthEncoder() = default;
    // Samples the function the reader will use for this instrument and keeps the longest run
    // of pulse widths over which it is monotonic; usable() is false when there is none.
    explicit PulseWidthEncoder(const __QLSRawFileInstrument& effectiveInstrument);
    bool usable() const { return last_ > first_; }

    // The pulse width within the run whose reflectance at the distance (0.1 mm) is nearest to
    // the wanted one, through the function in force (install the instrument's first).
    uint32_t encode(double reflectance, uint32_t distance) const;

private:
    // The calibration value P(W) behind reflectance = sqrt(distance in metres / P(W)); NaN
    // where no reflectance can be had.
    std::vector<double> p_;
    uint32_t first_ = 0, last_ = 0;
    bool increasing_ = false;
};

} // namespace q4sim
