// Inverting the pulse-width function over a sampled monotonic run.
#include "tools/q4sim/lib/pulse_width_encoder.h"

#include "raw/pulse_width.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace q4sim {

// Saves whatever function is in force, or that none is valid, before installing this instrument's.
// The destructor puts it back.
InstalledPulseWidth::InstalledPulseWidth(const __QLSRawFileInstrument& instrument)
{
    savedValid_ = psPulseWidthGetParameters(savedOrder_, saved_);
    // The record is packed: its coefficients need not be aligned for a double pointer.
    double coefficients[kRawPulseWidthCoefficientCount];
    std::memcpy(coefficients, instrument.pulseWidthCoefficients, sizeof coefficients);
    if (instrument.pulseWidthOrder >= 2)
        psPulseWidthSetParameters(instrument.pulseWidthOrder, coefficients);
    else
        psPulseWidthResetParameters();
}

InstalledPulseWidth::~InstalledPulseWidth()
{
    if (savedValid_)
        psPulseWidthSetParameters(savedOrder_, saved_);
    else
        psPulseWidthResetParameters();
}

PulseWidthEncoder::PulseWidthEncoder(const __QLSRawFileInstrument& effectiveInstrument) : p_(kMaxPulseWidth + 1)
{
    // Installed only while sampling; encode uses whatever function is in force when it is called.
    InstalledPulseWidth installed(effectiveInstrument);
    // At a distance of 0.1 mm every calibration value above 0.0001 gives a reflectance below 1,
    // so nothing usable is cut off by the 1.1 mark; P follows from the reflectance exactly.
    for (uint32_t w = 0; w <= kMaxPulseWidth; ++w) {
        // Reflectance at distance 1 (0.1 mm, or 1e-4 m), inverted as P = 1e-4 / r²: r = 0.5 gives
        // 4e-4.
        double r = psPulseWidthToUnit(w, 1);
        double p = 1e-4 / (r * r);
        p_[w] = r > 0 && r < kPsReflectanceOutOfRange && p > 1e-4 && std::isfinite(p)
                    ? p
                    : std::numeric_limits<double>::quiet_NaN();
    }
    // A run is a stretch of non-NaN samples that never changes direction; equal neighbours
    // continue it. When the direction reverses, the run restarts at the turning sample.
    uint32_t runStart = 0;
    int runDirection = 0;
    bool inRun = false;
    for (uint32_t w = 0; w <= kMaxPulseWidth; ++w) {
        if (std::isnan(p_[w])) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            runStart = w;
            runDirection = 0;
            inRun = true;
            continue;
        }
        int step = (p_[w] > p_[w - 1]) - (p_[w] < p_[w - 1]);
        if (step != 0 && runDirection != 0 && step != runDirection)
            runStart = w - 1;
        if (step != 0)
            runDirection = step;
        // Only a strictly longer run replaces the kept one, so of equal runs the first is kept.
        if (runDirection != 0 && w - runStart > last_ - first_) {
            first_ = runStart;
            last_ = w;
            increasing_ = runDirection > 0;
        }
    }
}

uint32_t PulseWidthEncoder::encode(double reflectance, uint32_t distance) const
{
    // P wanted at this distance: 100000 (10 m) with reflectance 0.5 gives 10 / 0.25 = 40.
    double wanted = distance / 1e4 / (reflectance * reflectance);
    auto begin = p_.begin() + first_, end = p_.begin() + last_ + 1;
    auto found = increasing_ ? std::lower_bound(begin, end, wanted)
                             : std::lower_bound(begin, end, wanted, [](double a, double b) { return a > b; });
    // Clamped to the run's last width when the wanted value lies beyond it.
    uint32_t w = uint32_t(std::min(found, end - 1) - p_.begin());
    uint32_t best = w;
    double bestError = std::numeric_limits<double>::infinity();
    // lower_bound gives the first sample not past the wanted one, so its neighbours are checked
    // too, comparing reflectance at the real distance.
    for (uint32_t candidate = (w > first_ ? w - 1 : w); candidate <= std::min(w + 1, last_); ++candidate) {
        double error = std::fabs(psPulseWidthToUnit(candidate, distance) - reflectance);
        if (error < bestError) {
            bestError = error;
            best = candidate;
        }
    }
    return best;
}

} // namespace q4sim
