// Defaults and field checks of a synthetic scan.
#include "tools/q4sim/lib/scan_spec.h"

#include "raw/raw_layout.h"
#include "raw/scan_tables.h"

#include <cmath>

namespace q4sim {

namespace {

// Upper bound checkScanSpec puts on the column record count: 1 << 20 is 1048576.
constexpr int32_t kMaxColumns = 1 << 20;
// Pulse widths beyond what a 32-bit distance can hold are kept away from the special marks.
constexpr int32_t kMaxRange = 0x7FFF0000;

// The pass count a scan mode implies, looked up through the mode's vertical resolution.
// effectivePasses falls back to it when passes is 0, and files before kRawVersionWithResolutions
// must match it.
int32_t modePasses(int32_t mode)
{
    return scanGetScansPerProfile(scanVerticalResolution(__QLSScanMode(mode)));
}

// Written as two comparisons so that a NaN share fails both and is rejected.
bool isShare(double share) { return share >= 0 && share <= 1; }

} // namespace

std::vector<int32_t> Calibration::standardCorrectionTable()
{
    // A slow ripple of a few tenths of a millimetre along the column, as mirror calibrations have.
    std::vector<int32_t> table(kRawCorrectionTableSize);
    // Entry i is lround(350 sin(0.0031 i) + 120 cos(0.017 i)). Entry 0 is 120, and no entry can
    // leave the range of −470 to 470.
    for (int i = 0; i < kRawCorrectionTableSize; ++i)
        table[i] = int32_t(std::lround(350 * std::sin(i * 0.0031) + 120 * std::cos(i * 0.017)));
    return table;
}

std::array<double, 5> Calibration::standardPulseWidthFunction()
{
    // The parabola k (w − top)² + 2 expanded into coefficients, highest power first, with k = 520
    // / top². At w = 0 it gives 520 + 2 = 522 and at w = 65535 it gives 2. The last two slots stay
    // zero for order 3.
    const double top = 65535, k = 520 / (top * top);
    return {k, -2 * k * top, k * top * top + 2, 0, 0};
}

int32_t ScanSpec::effectivePasses() const { return passes != 0 ? passes : modePasses(mode); }

int32_t ScanSpec::effectivePassStep() const
{
    if (passStep != 0)
        return passStep;
    // Examples: with passes 0 and a four-pass mode the step is 23; mode 5 gets 23 whatever its
    // pass count; any other one- or two-pass case gets 45.
    return effectivePasses() == 4 || mode == 5 ? 23 : 45;
}

// Checks run in order and the first failing one's message is returned. The column-multiple check
// comes after the mode and pass checks, so effectivePasses is only computed for a valid mode and
// pass count.
const char* checkScanSpec(const ScanSpec& spec)
{
    if (spec.version < kRawVersionMin || spec.version > kRawVersionMax)
        return "the file version must be 1 to 14";
    if (spec.mode < 0 || spec.mode >= kScanModeCount)
        return "the scan mode must be 0 to 7";
    if (spec.passes != 0 && spec.passes != 1 && spec.passes != 2 && spec.passes != 4)
        return "the pass count must be 1, 2 or 4";
    if (spec.version < kRawVersionWithResolutions && spec.passes != 0 && spec.passes != modePasses(spec.mode))
        return "files before version 7 take their pass count from the scan mode";
    if (spec.passStep != 0 && spec.passStep != 23 && spec.passStep != 45)
        return "the pass step must be 23 or 45 millidegrees";
    if (spec.columns < 1 || spec.columns > kMaxColumns)
        return "the column count must be 1 to 1048576";
    // Records form grid columns of effectivePasses each. For example, 64 records with 4 passes
    // make 16 grid columns, while 66 records are rejected.
    if (spec.columns % spec.effectivePasses() != 0)
        return "the column count must be a multiple of the pass count";
    if (spec.pointsPerColumn < 1 || spec.pointsPerColumn > kRawMaxPointsPerColumn)
        return "the points per column must be 1 to 1000";
    // The negated form also rejects a NaN span. The start may be any finite value.
    if (!(spec.horizontalSpanDeg > 0 && spec.horizontalSpanDeg <= 360) || !std::isfinite(spec.horizontalStartDeg))
        return "the horizontal span must be above 0 and at most 360 degrees";
    if (spec.version < kRawVersionWithFreeSpan && spec.verticalSpan != int32_t(kRawFullVerticalSpan))
        return "files before version 14 need a vertical span of 90000 millidegrees";
    // Widened to int64_t so that a start and span near the int32_t limit cannot overflow before
    // the comparison.
    if (spec.verticalStart < 1 || spec.verticalSpan < 1 || int64_t(spec.verticalStart) + spec.verticalSpan > 360000)
        return "the vertical start and span must lie within 1 to 360000 millidegrees";
    const Calibration& c = spec.instrument;
    // An empty table is accepted; any other size must match exactly.
    if (!c.distanceCorrection.empty() && c.distanceCorrection.size() != size_t(kRawCorrectionTableSize))
        return "the distance correction table must be empty or hold 4000 entries";
    if (c.pulseWidthOrder < 0 || c.pulseWidthOrder > kRawPulseWidthCoefficientCount)
        return "the pulse-width function order must be 0 to 5";
    // Example: 20000 and 3300000 pass. Equal limits fail, since the minimum must be strictly below
    // the maximum.
    if (c.minimumRange < 0 || c.minimumRange >= c.maximumRange || c.maximumRange > kMaxRange)
        return "the range limits must satisfy 0 <= minimum < maximum <= 2147418112";
    if (c.dataSize > kRawInstrumentDataSize)
        return "the instrument data size must be at most 16128";
    const InvalidShares& s = spec.invalid;
    // Each share is tested alone, then their sum, with 1e-12 of slack so rounding in shares meant
    // to add to 1 does not fail. A NaN total fails through the negation.
    if (!isShare(s.noEcho) || !isShare(s.weakEcho) || !isShare(s.invalidDistance) || !isShare(s.wrongPulse) ||
        !isShare(s.tooShort) || !isShare(s.tooLong) || !(s.total() <= 1 + 1e-12))
        return "the invalid shares must each be 0 to 1 and together at most 1";
    // The room test in isFree is strict and its obstacle test inclusive, so the position may touch
    // neither a wall nor any obstacle face.
    if (!spec.scene.isFree(spec.pose.position))
        return "the scanner must stand inside the room and outside every obstacle";
    if (spec.pose.tilted) {
        double sa = std::sin(spec.pose.aboutX), sb = std::sin(spec.pose.aboutY);
        // The negated conjunction also rejects NaN angles, since every comparison with NaN is
        // false.
        if (!(std::fabs(spec.pose.aboutX) < 0.5 && std::fabs(spec.pose.aboutY) < 0.5 && sa * sa + sb * sb < 1))
            return "the tilt angles must be below 0.5 radians";
    }
    // NaN latitude or longitude also fails here, since the comparisons are negated.
    if (spec.gps.present &&
        !(std::fabs(spec.gps.latitude) <= 90 && std::fabs(spec.gps.longitude) <= 180 && std::isfinite(spec.gps.altitude)))
        return "the GPS position must have a latitude within 90 and a longitude within 180 degrees";
    // Lengths are counted in bytes of the std::string.
    if (spec.serialNumber.size() > 15)
        return "the serial number must have at most 15 characters";
    if (spec.scanFirmware.size() > 8 || spec.edmFirmware.size() > 8)
        return "the firmware texts must have at most 8 characters";
    // Null tells the caller every check passed.
    return nullptr;
}

} // namespace q4sim
